// The game for players: the program on the SDL2 host. Before the program starts, the command
// line is read and the places of the pictures and of the score file are chosen.
//
//   tumbo [OPTION]... [FOLDER]
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"
#include "host/file_places.h"
#include "host/language.h"
#include "host/printable.h"
#include "host/sdl/present.h"
#include "host/sdl/sdl_host.h"
#include "shell/program.h"

#ifndef TUMBO_VERSION
#define TUMBO_VERSION "unknown"
#endif

namespace {

constexpr int status_bad_command_line = 2;
// The picture every screen after the intro shows: a directory without it holds no pictures.
constexpr const char* probe_picture = "pozadie.tmb";

struct command_line {
    bool help = false;
    bool version = false;
    bool language_given = false;
    bool language_known = true;
    language spoken = language::slovak;
    bool scale_known = true;
    picture_scale scale = picture_scale::sharp;
    std::string folder; // play from this folder, as on DOS
};

// One option: a switch, or (with value_name) an option taking a value as `--name VALUE` or
// `--name=VALUE`.
struct option_entry {
    const char* long_name;
    char short_name; // 0 for none
    const char* value_name;
    const char* help;
    void (*apply)(command_line& line, const char* value);
};

constexpr option_entry options[] = {
    {"help", 'h', nullptr, "display this help and exit",
     [](command_line& line, const char*) { line.help = true; }},
    {"version", 'V', nullptr, "output version information and exit",
     [](command_line& line, const char*) { line.version = true; }},
    {"lang", 0, "LANG", "words and pictures in en (English) or sk (Slovak, the game's own)",
     [](command_line& line, const char* value) {
         line.language_given = true;
         line.language_known = language_named(value, &line.spoken);
     }},
    {"scale", 0, "MODE",
     "fill the window with crisp pixels (sharp, the default) or keep a whole-number scale "
     "(integer)",
     [](command_line& line, const char* value) {
         const std::string mode = value;
         line.scale_known = mode == "sharp" || mode == "integer";
         line.scale = mode == "integer" ? picture_scale::integer : picture_scale::sharp;
     }},
};

[[noreturn]] void bad_command_line(const std::string& problem) {
    std::fprintf(stderr, "tumbo: %s\nTry 'tumbo --help' for more information.\n",
                 printable(problem).c_str());
    std::exit(status_bad_command_line);
}

const option_entry* find_long(const std::string& name) {
    for (const option_entry& option : options)
        if (name == option.long_name) return &option;
    return nullptr;
}

const option_entry* find_short(char name) {
    for (const option_entry& option : options)
        if (option.short_name != 0 && name == option.short_name) return &option;
    return nullptr;
}

// Applies the option at argv[*i]; one taking a value may consume the next argument.
void apply_option(int argc, char** argv, int* i, command_line& line) {
    const std::string arg = argv[*i];
    const bool is_long = arg.rfind("--", 0) == 0;
    const std::size_t equals = arg.find('=');
    const std::string name =
        is_long ? arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2)
                : arg.substr(1);
    const option_entry* option = is_long            ? find_long(name)
                                 : name.size() == 1 ? find_short(name[0])
                                                    : nullptr;
    if (option == nullptr) {
        bad_command_line(is_long ? "unrecognized option '" + arg + "'"
                                 : "invalid option -- '" + name + "'");
    }
    if (option->value_name == nullptr) {
        if (is_long && equals != std::string::npos)
            bad_command_line("option '--" + name + "' doesn't allow an argument");
        option->apply(line, nullptr);
        return;
    }
    if (is_long && equals != std::string::npos) {
        option->apply(line, argv[*i] + equals + 1);
        return;
    }
    if (*i + 1 >= argc)
        bad_command_line("option '" + arg + "' requires an argument " + option->value_name);
    option->apply(line, argv[++*i]);
}

command_line read_command_line(int argc, char** argv) {
    command_line line;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!options_end && arg == "--") {
            options_end = true;
        } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
            apply_option(argc, argv, &i, line);
        } else if (line.folder.empty() && !arg.empty()) {
            line.folder = arg;
        } else {
            bad_command_line("extra operand '" + arg + "'");
        }
    }
    return line;
}

std::string shown_dir(const std::string& dir, const place_clues& clues) {
    return dir.empty() ? clues.current_dir : dir;
}

void print_help(const file_places& places, const place_clues& clues) {
    std::printf("Usage: tumbo [OPTION]... [FOLDER]\n"
                "Move the stack of discs from the left peg to one of the two others, one disc at\n"
                "a time and never onto a smaller one, against the clock.\n\n");
    for (const option_entry& option : options) {
        std::string names = option.short_name != 0 ? std::string("-") + option.short_name + ", "
                                                   : std::string("    ");
        names += std::string("--") + option.long_name;
        if (option.value_name != nullptr) names += std::string("=") + option.value_name;
        std::printf("  %-22s %s\n", names.c_str(), option.help);
    }
    std::printf(
        "\nWith FOLDER, or from a directory that holds the game's pictures, the game plays\n"
        "as on DOS: the pictures are read from that folder and the score file tumbo.tab\n"
        "is kept in it. Otherwise the pictures come from the game's data directory and\n"
        "the scores from ${XDG_DATA_HOME:-~/.local/share}/tumbo/.\n\n"
        "This run would read its pictures from %s\n"
        "and keep its scores in %s\n\n",
        shown_dir(places.picture_dir, clues).c_str(),
        (shown_dir(places.score_dir, clues) + "/tumbo.tab").c_str());
    std::printf("Keys and exit statuses: see the tumbo(6) manual page.\n");
}

void print_version() {
    std::printf("tumbo %s\n"
                "Copyright (C) 2026 The Tumbo project.\n"
                "The gothic letters are the Hershey Fonts of Dr. A. V. Hershey, U. S. National\n"
                "Bureau of Standards, in the data format of James Hurt, Cognition, Inc.\n"
                "There is NO WARRANTY, to the extent permitted by law.\n",
                TUMBO_VERSION);
}

bool is_directory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

int main(int argc, char** argv) {
    const command_line line = read_command_line(argc, argv);
    if (line.version) {
        print_version();
        return 0;
    }
    if (!line.language_known) bad_command_line("--lang takes en or sk");
    if (!line.scale_known) bad_command_line("--scale takes sharp or integer");
    choose_picture_scale(line.scale);
    // Without --lang: TUMBO_LANG, then the locale.
    dos::set_language(line.language_given ? line.spoken : language_from_environment());
    const place_clues clues = clues_from_process();
    const file_places places = choose_file_places(clues, line.folder, probe_picture);
    if (line.help) {
        print_help(places, clues);
        return 0;
    }
    if (!line.folder.empty() && !is_directory(line.folder))
        bad_command_line("'" + line.folder + "' is not a directory");
    if (!places.from_one_folder) {
        const std::string problem = make_private_dir(places.score_dir);
        if (!problem.empty())
            std::fprintf(stderr, "tumbo: %s; the scores cannot be kept\n",
                         printable(problem).c_str());
    }
    dos::set_file_places(places.picture_dir.c_str(), places.score_dir.c_str());
    sdl_host_run(program_main);
}
