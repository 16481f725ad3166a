// The game for players: the program on the SDL2 host.
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "host/language.h"
#include "host/sdl/sdl_host.h"
#include "shell/program.h"

namespace {

// --lang en|sk, else TUMBO_LANG, else the locale. False for a --lang without a language.
bool choose_language(int argc, char** argv, language* spoken) {
    *spoken = language_from_environment();
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--lang") == 0 && !language_named(argv[++i], spoken)) return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    language spoken = language::slovak;
    if (!choose_language(argc, argv, &spoken)) {
        std::fprintf(stderr, "tumbo: --lang takes en or sk\n");
        return 2;
    }
    dos::set_language(spoken);
    sdl_host_run(program_main);
}
