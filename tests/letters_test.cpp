// One folding of typed letters for every host: the letters of the languages Tumbo's players
// write in, as the plain letters a name is stored in, and what has no plain letter dropped. The
// page's key names go through the same table.
#include <gtest/gtest.h>

#include <string>

#include "host/letters.h"
#include "host/web/web_host.h"

namespace {

// The text as the keys the program gets: each code point's plain letter, none for the rest.
std::string typed(const char* utf8) {
    std::string keys;
    while (*utf8 != '\0') {
        const char c = plain_letter(next_code_point(&utf8));
        if (c != 0) keys += c;
    }
    return keys;
}

TEST(Letters, EveryLanguagesLettersFoldToTheirPlainLetters) {
    struct language_case {
        const char* language;
        const char* text;
        const char* keys;
    };
    const language_case cases[] = {
        {"Slovak", "áäčďéíĺľňóôŕšťúýž ÁÄČĎÉÍĹĽŇÓÔŔŠŤÚÝŽ", "aacdeillnoorstuyz AACDEILLNOORSTUYZ"},
        {"Czech", "ěřůĚŘŮ", "eruERU"},
        {"Polish", "ąćęłńóśźż Łukasz", "acelnoszz Lukasz"},
        {"German", "äöüÄÖÜ Jürgen", "aouAOU Jurgen"},
        {"Nordic", "åøÅØ Bjørn đĐ", "aoAO Bjorn dD"},
        {"French", "àâçèéêëîïôùûüÿ Hélène", "aaceeeeiiouuuy Helene"},
        {"no plain letter", "ßæÆœŒþ€😀", ""},
        {"plain", " !~Anna_01", " !~Anna_01"},
    };
    for (const language_case& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(typed(c.text), c.keys);
    }
}

// Malformed UTF-8 gives no key and does not swallow the text after it.
TEST(Letters, MalformedBytesArePassedOverOneByOne) {
    EXPECT_EQ(typed("A\x80"
                    "B\xC3"
                    "C\xE2\x82"
                    "D\xF0\x9F"),
              "ABCD");
    EXPECT_EQ(typed("\xFF\xFE"
                    "ok"),
              "ok");
}

// The page names a typed character as the browser gives it; the program folds it.
TEST(Letters, ThePagesKeyNamesFoldAsTheWindowsTextDoes) {
    for (const char* name : {"Ł", "ø", "Đ", "ł", "é", "a"}) {
        SCOPED_TRACE(name);
        host_key key{};
        ASSERT_TRUE(web_key_from_name(name, &key));
        EXPECT_EQ(std::string(1, static_cast<char>(key.code)), typed(name));
    }
    host_key key{};
    EXPECT_FALSE(web_key_from_name("ß", &key));
    EXPECT_FALSE(web_key_from_name("ab", &key)) << "one character a key";
    EXPECT_TRUE(web_key_from_name("Enter", &key));
    EXPECT_EQ(key.code, keycode::enter);
}

} // namespace
