// Turns the console bitmap font (PSF, gzip-compressed) and two Hershey fonts (JHF), the gothic
// and the plain roman one, into the C++ data declared in screen/font_data.h.
//
//   make_fonts PSF GOTHIC_JHF ROMAN_JHF OUT.cpp
//
// Character codes 32..127 are taken. From the PSF font each code is looked up through the
// font's Unicode table (or by position when it has none); from a JHF font the glyphs are
// taken in file order, the first being the space. Any malformed input stops the build.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int first_char = 32;
constexpr int char_count = 96;
constexpr int pen_up = -128;

struct failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::vector<std::uint8_t> read_gzip(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) throw failure("cannot open " + path);
    std::vector<std::uint8_t> data;
    std::array<std::uint8_t, 4096> chunk{};
    int n = 0;
    while ((n = gzread(file, chunk.data(), chunk.size())) > 0)
        data.insert(data.end(), chunk.begin(), chunk.begin() + n);
    const bool failed = n < 0;
    gzclose(file);
    if (failed) throw failure("cannot decompress " + path);
    return data;
}

std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) |
           (static_cast<std::uint32_t>(d[at + 3]) << 24);
}

// UTF-8 decoding of one code point for PSF2 Unicode tables; returns false at a malformed byte.
bool next_utf8(const std::vector<std::uint8_t>& d, std::size_t& at, std::size_t end,
               std::uint32_t* code) {
    const std::uint8_t b = d[at++];
    int extra = 0;
    if (b < 0x80) {
        *code = b;
    } else if ((b & 0xE0) == 0xC0) {
        *code = b & 0x1F, extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
        *code = b & 0x0F, extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
        *code = b & 0x07, extra = 3;
    } else {
        return false;
    }
    for (int i = 0; i < extra; ++i) {
        if (at >= end || (d[at] & 0xC0) != 0x80) return false;
        *code = (*code << 6) | (d[at++] & 0x3F);
    }
    return true;
}

using bitmap_table = std::array<std::array<std::uint8_t, 8>, char_count>;

// Which glyph of the font shows each wanted code; -1 where the font has none.
using glyph_map = std::array<int, char_count>;

// Code 127 has no character of its own; console fonts usually draw it as a small house.
constexpr std::uint32_t house_code = 0x2302;

void note_mapping(glyph_map& map, int* house, std::uint32_t code, int glyph) {
    if (code >= first_char && code < first_char + char_count && map[code - first_char] < 0)
        map[code - first_char] = glyph;
    if (code == house_code && *house < 0) *house = glyph;
}

bitmap_table read_psf(const std::string& path) {
    const std::vector<std::uint8_t> d = read_gzip(path);
    std::size_t glyph_start = 0, glyph_count = 0, height = 0, bytes_per_glyph = 0;
    glyph_map map;
    map.fill(-1);
    int house = -1;
    bool has_table = false;
    std::size_t table_start = 0;
    bool psf2 = false;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        const std::uint8_t mode = d[2];
        glyph_count = (mode & 1) ? 512 : 256;
        height = d[3];
        bytes_per_glyph = height;
        glyph_start = 4;
        has_table = (mode & 6) != 0;
    } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572u) {
        psf2 = true;
        glyph_start = le32(d, 8);
        has_table = le32(d, 12) & 1;
        glyph_count = le32(d, 16);
        bytes_per_glyph = le32(d, 20);
        height = le32(d, 24);
        if (le32(d, 28) != 8) throw failure(path + ": only 8-pixel-wide fonts are supported");
    } else {
        throw failure(path + ": not a PSF font");
    }
    if (height != 8 || bytes_per_glyph != 8) throw failure(path + ": glyphs are not 8 x 8");
    if (glyph_start + glyph_count * bytes_per_glyph > d.size())
        throw failure(path + ": truncated glyph data");
    table_start = glyph_start + glyph_count * bytes_per_glyph;

    if (!has_table) {
        for (int c = 0; c < char_count; ++c)
            if (first_char + c < static_cast<int>(glyph_count)) map[c] = first_char + c;
    } else if (!psf2) {
        // Per glyph: 16-bit codes, 0xFFFE starts combining sequences, 0xFFFF ends the glyph.
        std::size_t at = table_start;
        for (std::size_t g = 0; g < glyph_count; ++g) {
            bool in_sequence = false;
            for (;;) {
                if (at + 2 > d.size()) throw failure(path + ": truncated Unicode table");
                const unsigned code = d[at] | (d[at + 1] << 8);
                at += 2;
                if (code == 0xFFFF) break;
                if (code == 0xFFFE) in_sequence = true;
                if (!in_sequence) note_mapping(map, &house, code, static_cast<int>(g));
            }
        }
    } else {
        // Per glyph: UTF-8 code points, 0xFE starts sequences, 0xFF ends the glyph.
        std::size_t at = table_start;
        for (std::size_t g = 0; g < glyph_count; ++g) {
            bool in_sequence = false;
            for (;;) {
                if (at >= d.size()) throw failure(path + ": truncated Unicode table");
                if (d[at] == 0xFF) {
                    ++at;
                    break;
                }
                if (d[at] == 0xFE) {
                    in_sequence = true;
                    ++at;
                    continue;
                }
                std::uint32_t code = 0;
                if (!next_utf8(d, at, d.size(), &code))
                    throw failure(path + ": malformed Unicode table");
                if (!in_sequence) note_mapping(map, &house, code, static_cast<int>(g));
            }
        }
    }

    if (map[127 - first_char] < 0) map[127 - first_char] = house;

    bitmap_table out{};
    for (int c = 0; c < char_count; ++c) {
        if (map[c] < 0) {
            if (first_char + c != 127)
                throw failure(path + ": no glyph for character code " +
                              std::to_string(first_char + c));
            continue;
        }
        const std::size_t at = glyph_start + static_cast<std::size_t>(map[c]) * bytes_per_glyph;
        for (int row = 0; row < 8; ++row) out[c][row] = d[at + row];
    }
    return out;
}

struct stroke_glyph {
    int left = 0;
    int right = 0;
    std::vector<std::array<int, 2>> points; // {pen_up, 0} lifts the pen
};

int hershey_coordinate(char c) {
    return static_cast<unsigned char>(c) - 'R';
}

std::vector<stroke_glyph> read_jhf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw failure("cannot open " + path);
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = all.str();

    // Records: a 5-column glyph number, a 3-column count of coordinate pairs (the side
    // bearings included), then the pairs; long records may continue on the next line.
    std::vector<stroke_glyph> glyphs;
    std::size_t at = 0;
    auto skip_line_breaks = [&] {
        while (at < text.size() && (text[at] == '\n' || text[at] == '\r')) ++at;
    };
    skip_line_breaks();
    while (at < text.size() && static_cast<int>(glyphs.size()) < char_count) {
        const std::string where = path + ": glyph " + std::to_string(glyphs.size() + 1);
        if (at + 8 > text.size()) throw failure(where + ": truncated header");
        int pairs = 0;
        try {
            pairs = std::stoi(text.substr(at + 5, 3));
        } catch (const std::exception&) {
            throw failure(where + ": bad coordinate count");
        }
        if (pairs < 1) throw failure(where + ": bad coordinate count");
        at += 8;
        std::string body;
        while (static_cast<int>(body.size()) < 2 * pairs) {
            if (at >= text.size()) throw failure(where + ": truncated coordinates");
            if (text[at] != '\n' && text[at] != '\r') body += text[at];
            ++at;
        }
        stroke_glyph g;
        g.left = hershey_coordinate(body[0]);
        g.right = hershey_coordinate(body[1]);
        if (g.right < g.left) throw failure(where + ": bearings out of order");
        for (std::size_t k = 2; k + 1 < body.size(); k += 2) {
            if (body[k] == ' ' && body[k + 1] == 'R') {
                g.points.push_back({pen_up, 0});
                continue;
            }
            const int x = hershey_coordinate(body[k]), y = hershey_coordinate(body[k + 1]);
            if (x < -60 || x > 60 || y < -60 || y > 60)
                throw failure(where + ": coordinate out of range");
            g.points.push_back({x, y});
        }
        glyphs.push_back(std::move(g));
        skip_line_breaks();
    }
    if (static_cast<int>(glyphs.size()) < char_count - 1)
        throw failure(path + ": fewer glyphs than the characters 32..126");
    while (static_cast<int>(glyphs.size()) < char_count) glyphs.push_back(glyphs[0]);
    return glyphs;
}

void generate_strokes(std::ostringstream& out, const std::string& name,
                      const std::vector<stroke_glyph>& font) {
    out << "\n\nconst stroke_glyph " << name << "_glyphs[font_char_count] = {\n";
    std::size_t first = 0;
    for (const stroke_glyph& g : font) {
        out << "    {" << g.left << ", " << g.right << ", " << first << ", " << g.points.size()
            << "},\n";
        first += g.points.size();
    }
    if (first > 0xFFFF) throw failure("too many stroke points");
    out << "};\n\nconst stroke_point " << name << "_points[] = {\n";
    for (const stroke_glyph& g : font) {
        out << "   ";
        for (const auto& p : g.points) out << " {" << p[0] << ", " << p[1] << "},";
        out << "\n";
    }
    if (first == 0) out << "    {0, 0},\n";
    out << "};";
}

std::string generate(const bitmap_table& bitmap, const std::vector<stroke_glyph>& gothic,
                     const std::vector<stroke_glyph>& roman) {
    std::ostringstream out;
    out << "// Generated by make_fonts from the system's font files; do not edit.\n"
           "#include \"screen/font_data.h\"\n\n"
           "const std::uint8_t bitmap_glyphs[font_char_count][8] = {\n";
    for (int c = 0; c < char_count; ++c) {
        out << "    {";
        for (int row = 0; row < 8; ++row)
            out << (row ? ", " : "") << static_cast<int>(bitmap[c][row]);
        out << "}, // " << (first_char + c) << "\n";
    }
    out << "};";
    generate_strokes(out, "gothic", gothic);
    generate_strokes(out, "roman", roman);
    out << "\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_fonts PSF GOTHIC_JHF ROMAN_JHF OUT.cpp\n");
        return 2;
    }
    try {
        const std::string text = generate(read_psf(argv[1]), read_jhf(argv[2]), read_jhf(argv[3]));
        const std::string temporary = std::string(argv[4]) + ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << text;
            if (!out.flush()) throw failure(std::string("cannot write ") + temporary);
        }
        if (std::rename(temporary.c_str(), argv[4]) != 0)
            throw failure(std::string("cannot write ") + argv[4]);
    } catch (const failure& e) {
        std::fprintf(stderr, "make_fonts: %s\n", e.what());
        return 1;
    }
    return 0;
}
