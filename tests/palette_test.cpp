// The palette copy, the interface colours and the two fades, watched through the DAC: directly
// after a fade, and step by step through screenshots that the scripted host takes during the
// delay that follows each step.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/script/script_host.h"
#include "program_state.h"
#include "screen/graphics.h"
#include "screen/palette.h"

namespace {

using palette_bytes = std::array<std::uint8_t, 768>;

// The components the fades must treat right: below one DAC unit, exactly one, just above,
// middle and full.
constexpr std::array<std::uint8_t, 6> probe_components = {0, 3, 4, 5, 128, 255};

// Entry i holds three of the probe components, so every probe appears in every channel;
// entries 6 and 7 stay below one DAC unit in all three, so a fade must write them although
// their DAC values never change; the rest of the palette is an arbitrary spread of values.
palette_bytes probe_palette() {
    palette_bytes p{};
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            p[3 * i + k] = i < 6    ? probe_components[(i + k) % 6]
                           : i == 6 ? static_cast<std::uint8_t>(k + 1)
                           : i == 7 ? 0
                                    : static_cast<std::uint8_t>((i * 37 + k * 101) % 256);
    return p;
}

void fill_dac(std::uint8_t value) {
    for (int i = 0; i < 256; ++i) set_RGB(static_cast<std::uint8_t>(i), value, value, value);
}

std::vector<std::uint8_t> dac_copy() {
    return {dac_entries(), dac_entries() + 768};
}

// After `steps` steps of a fade down, a component c shows c's DAC value less one per step.
std::uint8_t dole_dac(std::uint8_t c, int steps) {
    return static_cast<std::uint8_t>(std::max((c >> 2) - steps, 0));
}
// After `steps` steps of a fade up, a component rises one DAC unit per step to its own.
std::uint8_t hore_dac(std::uint8_t c, int steps) {
    return static_cast<std::uint8_t>(std::min(c >> 2, steps));
}

// Row 0 of a screenshot, columns 0..255, as red, green, blue.
std::vector<std::uint8_t> read_png_row0(const std::string& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    return {pixels.begin(), pixels.begin() + 256 * 3};
}

class Palette : public ::testing::Test {
  protected:
    void SetUp() override {
        test_seam::reset_graphics();
        fresh_scripted_run();
        open_scripted_display();
    }
};

TEST_F(Palette, SetRgbSendsTheSixHighBits) {
    const std::array<std::pair<std::uint8_t, std::uint8_t>, 5> cases = {
        {{255, 63}, {3, 0}, {4, 1}, {128, 32}, {0, 0}}};
    for (auto [component, dac] : cases) {
        set_RGB(17, component, static_cast<std::uint8_t>(255 - component), component);
        EXPECT_EQ(dac_entries()[51], dac) << int(component);
        EXPECT_EQ(dac_entries()[52], (255 - component) >> 2) << int(component);
        EXPECT_EQ(dac_entries()[53], dac) << int(component);
    }
}

TEST_F(Palette, InterfaceColoursFillOnlyTheLastSixEntries) {
    palette_bytes p;
    p.fill(0xAA);
    nastav_farby(p.data());
    for (int i = 0; i < 750; ++i) ASSERT_EQ(p[i], 0xAA) << i;
    const std::array<std::uint8_t, 18> expected = {232, 224, 170, 0,  0,  0,  115, 100, 69,
                                                   252, 244, 190, 63, 57, 40, 255, 0,   0};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), p.begin() + 750));
}

TEST_F(Palette, FadeDownAfterEachNumberOfSteps) {
    const palette_bytes p = probe_palette();
    for (int steps : {1, 2, 31, 32, 63, 64, 70}) {
        fill_dac(0xFF); // whatever the DAC showed must be replaced by the first step
        const std::uint64_t start = scripted_now();
        paleta_dole(p.data(), 15, static_cast<std::int16_t>(steps));
        EXPECT_EQ(scripted_now() - start, 15u * steps) << "one delay per step, steps " << steps;
        for (int i = 0; i < 768; ++i)
            ASSERT_EQ(dac_entries()[i], dole_dac(p[i], steps))
                << "byte " << i << " steps " << steps;
    }
    EXPECT_EQ(p, probe_palette());
}

TEST_F(Palette, FadeDownWithoutStepsWritesAndWaitsNothing) {
    const palette_bytes p = probe_palette();
    for (int steps : {0, -1, -32768}) {
        fill_dac(0x84);
        const auto before = dac_copy();
        paleta_dole(p.data(), 15, static_cast<std::int16_t>(steps));
        EXPECT_EQ(dac_copy(), before) << steps;
        EXPECT_EQ(scripted_now(), 0u) << steps;
    }
}

TEST_F(Palette, FadeUpStepByStep) {
    // Index i at column i of row 0, so a screenshot shows all 256 DAC entries.
    for (int i = 0; i < 256; ++i) putpixel(i, 0, i);
    const palette_bytes p = probe_palette();
    const auto dir =
        std::filesystem::temp_directory_path() / ("tumbo_palette_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::string> shots;
    for (int step = 1; step <= 64; ++step) {
        shots.push_back((dir / ("step" + std::to_string(step) + ".png")).string());
        scripted_shot_at(15u * (step - 1) + 7, shots.back()); // inside the wait after the step
    }
    fill_dac(0xFF);
    paleta_hore(p.data(), 15);

    EXPECT_EQ(scripted_now(), 64u * 15);
    for (int step = 1; step <= 64; ++step) {
        const auto row = read_png_row0(shots[step - 1]);
        ASSERT_EQ(row.size(), 768u) << shots[step - 1];
        for (int i = 0; i < 768; ++i)
            ASSERT_EQ(row[i], dac_to_rgb(hore_dac(p[i], step))) << "byte " << i << " step " << step;
    }
    for (int i = 0; i < 768; ++i) ASSERT_EQ(dac_entries()[i], p[i] >> 2) << i;
    EXPECT_EQ(p, probe_palette());
    std::filesystem::remove_all(dir);
}

TEST_F(Palette, FadeUpAfterDimmingStartsFromBlack) {
    const palette_bytes p = probe_palette();
    paleta_hore(p.data(), 0);
    paleta_dole(p.data(), 0, 32);
    paleta_dole(p.data(), 0, 0);
    // A fade up never looks at the DAC: its first step shows 1 unit (or 0) everywhere.
    for (int i = 0; i < 256; ++i) putpixel(i, 0, i);
    const auto shot = (std::filesystem::temp_directory_path() /
                       ("tumbo_palette_dim_" + std::to_string(getpid()) + ".png"))
                          .string();
    scripted_shot_at(scripted_now() + 5, shot);
    paleta_hore(p.data(), 10);
    const auto row = read_png_row0(shot);
    ASSERT_EQ(row.size(), 768u);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(row[i], dac_to_rgb(p[i] > 3 ? 1 : 0)) << i;
    std::remove(shot.c_str());
}

} // namespace
