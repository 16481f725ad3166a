// Picking the program's language from a name, a locale and the environment.
#include "host/language.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

bool language_named(const char* name, language* chosen) {
    if (name == nullptr) return false;
    if (std::strcmp(name, "sk") == 0) {
        *chosen = language::slovak;
        return true;
    }
    if (std::strcmp(name, "en") == 0) {
        *chosen = language::english;
        return true;
    }
    return false;
}

language language_of_locale(const char* locale) {
    if (locale == nullptr || std::strncmp(locale, "en", 2) != 0) return language::slovak;
    const char after = locale[2];
    const bool english = after == '\0' || after == '_' || after == '.' || after == '@';
    return english ? language::english : language::slovak;
}

namespace {

// The first of the variables that is set and not empty, as setlocale(LC_MESSAGES, "") looks.
const char* messages_locale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return nullptr;
}

} // namespace

language language_from_environment() {
    language chosen = language::slovak;
    if (language_named(std::getenv("TUMBO_LANG"), &chosen)) return chosen;
    return language_of_locale(messages_locale());
}
