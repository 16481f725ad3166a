// The languages the program speaks, and how a process entry picks one from its command line,
// the TUMBO_LANG variable and the locale.
#pragma once

#include <cstdint>

enum class language : std::uint8_t {
    slovak,  // the program's own words, and what every choice not English gives
    english, // the same texts and pictures in English
};

// "sk" or "en" (the value of --lang and TUMBO_LANG): true and *chosen; false for anything else.
bool language_named(const char* name, language* chosen);

// The language of a locale name as the C library spells it ("en_GB.UTF-8"): English for "en"
// and every "en_*" (with or without a code set or modifier), Slovak for C, POSIX and all other.
language language_of_locale(const char* locale);

// What a player's process picks when its command line named none: TUMBO_LANG when it names a
// language, otherwise the locale of messages (LC_ALL, then LC_MESSAGES, then LANG, as the C
// library reads them); Slovak when none of them is set.
language language_from_environment();
