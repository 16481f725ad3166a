// The program's texts: each has both languages, in the letters the fonts draw, and fits its box;
// the language is picked from the command line, TUMBO_LANG and the locale in that order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/language.h"
#include "program_state.h"
#include "screen/texts.h"

namespace {

// Printable ASCII only: the fonts hold the codes 32..127, and the texts are written without
// diacritics in both languages.
bool drawable(const char* text) {
    if (text == nullptr || *text == '\0') return false;
    for (const char* p = text; *p; ++p)
        if ((*p < 32 || *p > 126) && *p != '\n') return false;
    return true;
}

std::vector<placed_words> every_placed_text() {
    std::vector<placed_words> all(texts::menu_initials.begin(), texts::menu_initials.end());
    all.insert(all.end(), texts::menu_labels.begin(), texts::menu_labels.end());
    all.push_back(texts::menu_level);
    all.push_back(texts::pause);
    all.push_back(texts::name_on_keyboard);
    return all;
}

int width_of(const placed_words& p) {
    settextstyle(p.font, horizontal_text, p.size);
    return textwidth(dos::say(p.text));
}

TEST(Texts, EachHasBothLanguagesAndFitsItsBox) {
    fresh_program_state();
    for (const dos::words& w :
         {texts::table_unusable, texts::table_unreadable, texts::out_of_memory}) {
        EXPECT_TRUE(drawable(w.slovak)) << w.slovak;
        EXPECT_TRUE(drawable(w.english)) << w.english;
    }
    for (language spoken : {language::slovak, language::english}) {
        dos::set_language(spoken);
        for (const placed_words& p : every_placed_text()) {
            const char* text = dos::say(p.text);
            SCOPED_TRACE(text);
            EXPECT_TRUE(drawable(p.text.slovak) && drawable(p.text.english));
            EXPECT_GE(placed_x(p), p.box_left);
            EXPECT_LE(placed_x(p) + width_of(p), p.box_right);
        }
        // Each menu item reads as one word: the rest starts where its initial ends.
        for (std::size_t k = 0; k < texts::menu_initials.size(); ++k) {
            const placed_words& initial = texts::menu_initials[k];
            const placed_words& rest = texts::menu_labels[k];
            SCOPED_TRACE(dos::say(rest.text));
            EXPECT_NEAR(placed_x(rest), placed_x(initial) + width_of(initial), 1);
            EXPECT_EQ(rest.y, initial.y + 8);
        }
    }
    test_seam::reset_console();
}

// The Slovak menu keeps its own initials; English ones are its own keys.
TEST(Texts, MenuInitialsAreTheKeys) {
    std::string slovak, english;
    for (const placed_words& p : texts::menu_initials) {
        slovak += p.text.slovak;
        english += p.text.english;
    }
    EXPECT_EQ(slovak, "STZK");
    EXPECT_EQ(english, "STCQ");
}

struct environment_case {
    const char* tumbo_lang;
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    language expected;
};

void set_or_clear(const char* name, const char* value) {
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

TEST(Language, ComesFromTumboLangThenTheLocale) {
    const environment_case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, language::slovak},
        {nullptr, nullptr, nullptr, "C", language::slovak},
        {nullptr, nullptr, nullptr, "POSIX", language::slovak},
        {nullptr, nullptr, nullptr, "C.UTF-8", language::slovak},
        {nullptr, nullptr, nullptr, "sk_SK.UTF-8", language::slovak},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", language::slovak},
        {nullptr, nullptr, nullptr, "en_GB.UTF-8", language::english},
        {nullptr, nullptr, nullptr, "en_US", language::english},
        {nullptr, nullptr, nullptr, "en", language::english},
        {nullptr, nullptr, nullptr, "eno_XX", language::slovak},
        {nullptr, nullptr, "en_IE.UTF-8", "sk_SK.UTF-8", language::english},
        {nullptr, "C", "en_IE.UTF-8", "en_US.UTF-8", language::slovak},
        {nullptr, "", "", "en_US.UTF-8", language::english}, // empty ones are not set
        {"sk", nullptr, nullptr, "en_US.UTF-8", language::slovak},
        {"en", "C", nullptr, nullptr, language::english},
        {"de", nullptr, nullptr, "en_US.UTF-8", language::english}, // not a language: ignored
    };
    for (const environment_case& c : cases) {
        set_or_clear("TUMBO_LANG", c.tumbo_lang);
        set_or_clear("LC_ALL", c.lc_all);
        set_or_clear("LC_MESSAGES", c.lc_messages);
        set_or_clear("LANG", c.lang);
        EXPECT_EQ(language_from_environment(), c.expected)
            << (c.tumbo_lang ? c.tumbo_lang : "-") << " " << (c.lc_all ? c.lc_all : "-") << " "
            << (c.lc_messages ? c.lc_messages : "-") << " " << (c.lang ? c.lang : "-");
    }
    language chosen = language::slovak;
    EXPECT_TRUE(language_named("en", &chosen) && chosen == language::english);
    EXPECT_TRUE(language_named("sk", &chosen) && chosen == language::slovak);
    EXPECT_FALSE(language_named("EN", &chosen) || language_named("", &chosen) ||
                 language_named(nullptr, &chosen));
}

// English pictures come from the subdirectory en of the picture directory; the score file
// stays where it is.
TEST(Language, EnglishPicturesHaveTheirOwnDirectory) {
    test_seam::reset_console();
    dos::set_language(language::english);
    EXPECT_EQ(dos::file_path("pozadie.tmb"), "en/pozadie.tmb");
    EXPECT_EQ(dos::file_path("tumbo.tab"), "tumbo.tab");
    dos::set_file_places("/usr/share/tumbo", "/var/games");
    EXPECT_EQ(dos::file_path("napoved.tmb"), "/usr/share/tumbo/en/napoved.tmb");
    EXPECT_EQ(dos::file_path("tumbo.tab"), "/var/games/tumbo.tab");
    test_seam::reset_console();
    EXPECT_EQ(dos::file_path("napoved.tmb"), "napoved.tmb");
}

} // namespace
