// The game for players: the program on the SDL2 host. Before the program starts, the command
// line is read and the places of the pictures and of the score file are chosen.
//
//   tumbo [OPTION]... [FOLDER]
#include <getopt.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"
#include "host/file_places.h"
#include "host/language.h"
#include "host/plain_files.h"
#include "host/posix_files.h"
#include "host/printable.h"
#include "host/sdl/present.h"
#include "host/sdl/sdl_host.h"
#include "host/sdl/world.h"
#include "shell/program.h"
#include "shell/watch.h"

#ifndef TUMBO_VERSION
// Only a build that defines no TUMBO_VERSION itself gets this text, and --version then prints
// "tumbo unknown".
#define TUMBO_VERSION "unknown"
#endif

namespace {

// Kept apart from the 1 that main returns when the world table cannot be read, so a script can
// tell a mistyped command from a failed one.
constexpr int status_bad_command_line = 2;
// The picture every screen after the intro shows: a directory without it holds no pictures.
constexpr const char* probe_picture = "pozadie.tmb";

// The option handlers only fill this in and never fail: a bad value is noted in a *_known flag or
// as world_table -1, and main refuses it later. That is why --lang xx --version still prints the
// version, while --lang xx --help is refused.
struct command_line {
    bool help = false;
    bool version = false;
    bool language_given = false;
    bool language_known = true;
    language spoken = language::slovak;
    bool scale_known = true;
    picture_scale scale = picture_scale::sharp;
    std::string replay;  // --replay: a file, or LEVEL:RANK of the player's own table
    std::string world;   // --world: the world table's server
    // 0 means not asked for, 1 to 8 is a difficulty, and -1 marks a value outside that range.
    int world_table = 0; // --world-table: print that difficulty's world table
    std::string folder;  // play from this folder, as on DOS
};

// One option: a switch, or (with value_name) an option taking a value as `--name VALUE` or
// `--name=VALUE` (getopt_long's forms).
struct option_entry {
    const char* long_name;
    char short_name; // 0 for none
    const char* value_name;
    const char* help;
    // A plain function pointer, so the lambdas in the table must capture nothing. value is
    // getopt_long's optarg, which is null for a switch; handlers of switches must not read it.
    void (*apply)(command_line& line, const char* value);
};

// An entry's index is its identity: read_command_line gives entry i the code 256 + i, and
// print_help lists the entries in this order. A new option needs only a new entry here, with
// value_name set if it takes a value.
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
         // Copied into a string so that == compares the text and not the pointers. An unknown mode
         // falls to sharp here, but main stops on scale_known before the scale is used.
         const std::string mode = value;
         line.scale_known = mode == "sharp" || mode == "integer";
         line.scale = mode == "integer" ? picture_scale::integer : picture_scale::sharp;
     }},
    {"replay", 0, "REPLAY",
     "watch a won game again: a replay file, or LEVEL:RANK of your own score table (Esc "
     "stops, p pauses, + and - change the speed)",
     [](command_line& line, const char* value) { line.replay = value; }},
    {"world", 0, "URL",
     "send every won game's replay to the world table at URL, in the background (or set "
     "world = URL in ~/.config/tumbo/tumbo.conf)",
     [](command_line& line, const char* value) { line.world = value; }},
    {"world-table", 0, "LEVEL", "print the world table of difficulty LEVEL (1..8) and exit",
     [](command_line& line, const char* value) {
         // atoi gives 0 for text without a number, which would look like an option never given, so
         // everything outside 1..8 becomes -1: both "abc" and "9" end up there.
         line.world_table = std::atoi(value);
         if (line.world_table < 1 || line.world_table > 8) line.world_table = -1;
     }},
};
constexpr int option_count = sizeof options / sizeof options[0];

// Does not return, so callers need no error path of their own. The problem may quote an argument
// or a file name, hence the pass through printable before it reaches the terminal. Every call is
// made before sdl_host_run, while no window is open.
[[noreturn]] void bad_command_line(const std::string& problem) {
    std::fprintf(stderr, "tumbo: %s\nTry 'tumbo --help' for more information.\n",
                 printable(problem).c_str());
    std::exit(status_bad_command_line);
}

// The options through getopt_long, whose own messages are turned off so that they start with
// the program's name however it was called.
command_line read_command_line(int argc, char** argv) {
    // One element more than there are options: getopt_long finds the end of the table by an entry
    // of zeros, which the braces provide.
    std::array<option, option_count + 1> long_options{};
    std::string short_options = ":"; // a missing value is told as ':', not '?'
    for (int i = 0; i < option_count; ++i) {
        const bool takes_value = options[i].value_name != nullptr;
        // Codes from 256 up cannot collide with a short option's letter. --help comes back as 256
        // and -h as 'h', and both lead to entry 0; --lang, with no letter, is only 258.
        long_options[static_cast<std::size_t>(i)] = {
            options[i].long_name, takes_value ? required_argument : no_argument, nullptr, 256 + i};
        if (options[i].short_name != 0) {
            short_options += options[i].short_name;
            if (takes_value) short_options += ':';
        }
    }
    command_line line;
    opterr = 0;
    for (;;) {
        const int found =
            getopt_long(argc, argv, short_options.c_str(), long_options.data(), nullptr);
        if (found == -1) break;
        // getopt_long has already moved optind past the word it took, so the word to quote in a
        // message is the one before.
        const std::string arg = argv[optind - 1] != nullptr ? argv[optind - 1] : "";
        // For an unknown letter optopt holds that letter, so -x is told as 'x'; for an unknown
        // long name it is 0, and the whole word is quoted instead.
        if (found == '?') {
            bad_command_line(optopt != 0 ? std::string("invalid option -- '") +
                                               static_cast<char>(optopt) + "'"
                                         : "unrecognized option '" + arg + "'");
        }
        if (found == ':') bad_command_line("option '" + arg + "' requires an argument");
        for (int i = 0; i < option_count; ++i)
            if (found == 256 + i || (options[i].short_name != 0 && found == options[i].short_name))
                options[i].apply(line, optarg);
    }
    // What remains from optind on are operands. The first becomes the folder and a second is
    // refused. An empty one is refused too, since an empty folder means that none was given.
    for (int i = optind; i < argc; ++i) {
        if (line.folder.empty() && argv[i][0] != '\0') {
            line.folder = argv[i];
        } else {
            bad_command_line(std::string("extra operand '") + argv[i] + "'");
        }
    }
    return line;
}

// An empty directory stands for the current one; the help shows its real path instead of a blank.
std::string shown_dir(const std::string& dir, const place_clues& clues) {
    return dir.empty() ? clues.current_dir : dir;
}

// Takes the places already chosen, so the paths it prints are those this same command line and
// environment would use without --help.
void print_help(const file_places& places, const place_clues& clues) {
    std::printf("Usage: tumbo [OPTION]... [FOLDER]\n"
                "Move the stack of discs from the left peg to one of the two others, one disc at\n"
                "a time and never onto a smaller one, against the clock.\n\n");
    for (const option_entry& option : options) {
        std::string names = option.short_name != 0 ? std::string("-") + option.short_name + ", "
                                                   : std::string("    ");
        names += std::string("--") + option.long_name;
        if (option.value_name != nullptr) names += std::string("=") + option.value_name;
        // The help, wrapped at the 80th column under its first line.
        std::string help = option.help;
        // Two spaces, 22 columns of names and one more space make 25, which gives both the 80 - 25
        // = 55 columns left for the help and the %25s indent of its further lines.
        std::printf("  %-22s ", names.c_str());
        constexpr std::size_t width = 80 - 25;
        while (help.size() > width) {
            // Searching back from index 55 keeps a line to 55 characters at most, and the space
            // itself is dropped by cut + 1. A longer text must have a space within its next 56
            // characters: with npos, erase(0, 0) would remove nothing and the loop would not end.
            const std::size_t cut = help.rfind(' ', width);
            std::printf("%s\n%25s", help.substr(0, cut).c_str(), "");
            help.erase(0, cut + 1);
        }
        std::printf("%s\n", help.c_str());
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
    std::printf("Keys, files and exit statuses: see the tumbo(6) manual page; tumbo-headless(6)\n"
                "plays the game from a script, with no display.\n"
                "Tumbo is free software under the MIT licence (tumbo --version).\n");
}

void print_version() {
    std::printf("tumbo %s\n"
                "Copyright (C) 2026 The Tumbo project.\n"
                "License: MIT. This is free software: you may use, copy, change and pass it on,\n"
                "with this notice; the whole licence is in the file LICENSE of the source (and\n"
                "/usr/share/doc/tumbo/copyright in the Debian package).\n"
                "The gothic letters are the Hershey Fonts of Dr. A. V. Hershey, U. S. National\n"
                "Bureau of Standards, in the data format of James Hurt, Cognition, Inc.\n"
                "There is NO WARRANTY, to the extent permitted by law.\n",
                TUMBO_VERSION);
}

bool is_directory(const std::string& path) {
    // The word struct is needed because the function stat has the same name. stat follows symbolic
    // links, so a link to a directory counts as one.
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The world table's address: --world, else `world = URL` in the player's tumbo.conf
// (${XDG_CONFIG_HOME:-~/.config}/tumbo/tumbo.conf, lines of `key = value`, # for comments).
std::string world_address(const command_line& line, const place_clues& clues) {
    if (!line.world.empty()) return line.world;
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME counts; unset, empty or relative, it gives way to .config
    // in the home directory.
    const std::string config_dir = config_home != nullptr && config_home[0] == '/'
                                       ? std::string(config_home)
                                       : clues.home + "/.config";
    std::FILE* in = std::fopen((config_dir + "/tumbo/tumbo.conf").c_str(), "r");
    // Having no configuration file is normal: the empty address means that no world table is used.
    if (in == nullptr) return "";
    std::string url;
    char text[1024];
    while (std::fgets(text, sizeof text, in) != nullptr) {
        std::string entry = text;
        entry = entry.substr(0, entry.find('#'));
        // Splits at the first '=' only, so an address may contain more of them: "world = a?b=c"
        // gives "a?b=c".
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos) continue;
        // Also takes off the newline fgets leaves at the end. Text of nothing but blanks has no
        // first character to keep and becomes empty.
        const auto trimmed = [](std::string t) {
            const std::size_t first = t.find_first_not_of(" \t\r\n");
            const std::size_t last = t.find_last_not_of(" \t\r\n");
            return first == std::string::npos ? std::string() : t.substr(first, last - first + 1);
        };
        // The last world line wins, and one with nothing after the '=' clears an earlier address.
        if (trimmed(entry.substr(0, equals)) == "world") url = trimmed(entry.substr(equals + 1));
    }
    std::fclose(in);
    return url;
}

void world_notice(const char* text) {
    host_write_notice(text);
}

// The replay to watch, read before the window opens.
replay_record watched;

// sdl_host_run takes a function without arguments, so the replay reaches the program thread
// through watched, which choose_the_replay must have filled before that thread starts.
int watch_the_replay() {
    return program_watch(watched);
}

// LEVEL:RANK names an entry of the player's table; anything else is a file.
void choose_the_replay(const std::string& named) {
    int level = 0, rank = 0;
    char rest = 0;
    std::string problem;
    // The %c catches anything after the second number, so exactly 2 means the whole text was a
    // pair: "3:1" is an entry, while "3:1.txt" gives 3 and "3:" gives 1, and both are taken as
    // file names.
    if (std::sscanf(named.c_str(), "%d:%d%c", &level, &rank, &rest) == 2) {
        if (!find_replay_of_entry(level, rank, &watched, &problem)) bad_command_line(problem);
        return;
    }
    std::string text;
    if (!read_regular_file(named, replay_max_bytes + 1, &text, &problem))
        bad_command_line("cannot read the replay " + named + ": " + problem);
    const replay_reading reading = read_replay(text);
    if (!reading.ok)
        bad_command_line(named + ", line " + std::to_string(reading.line) + ": " + reading.problem);
    watched = reading.replay;
}

} // namespace

int main(int argc, char** argv) {
    const command_line line = read_command_line(argc, argv);
    // Answered before the other values are checked and before any directory is looked for or made.
    if (line.version) {
        print_version();
        return 0;
    }
    if (!line.language_known) bad_command_line("--lang takes en or sk");
    if (!line.scale_known) bad_command_line("--scale takes sharp or integer");
    // Set before the window exists. presented_layout still uses a whole-number scale, whatever was
    // chosen, when SDL draws through a renderer.
    choose_picture_scale(line.scale);
    // Without --lang: TUMBO_LANG, then the locale.
    dos::set_language(line.language_given ? line.spoken : language_from_environment());
    const place_clues clues = clues_from_process();
    const file_places places = choose_file_places(clues, line.folder, probe_picture);
    // Has to wait for the places, which it prints, but comes before the folder check and
    // make_private_dir, so asking for help creates no score directory.
    if (line.help) {
        print_help(places, clues);
        return 0;
    }
    if (!line.folder.empty() && !is_directory(line.folder))
        bad_command_line("'" + line.folder + "' is not a directory");
    // With one folder for everything the scores go into it and no directory is made. A failure
    // here is only a warning: the game can be played without keeping scores.
    if (!places.from_one_folder) {
        const std::string problem = make_private_dir(places.score_dir);
        if (!problem.empty())
            std::fprintf(stderr, "tumbo: %s; the scores cannot be kept\n",
                         printable(problem).c_str());
    }
    dos::set_file_places(places.picture_dir.c_str(), places.score_dir.c_str());
    const std::string world = world_address(line, clues);
    if (line.world_table != 0) {
        if (line.world_table < 0) bad_command_line("--world-table takes a difficulty from 1 to 8");
        if (world.empty()) bad_command_line("--world-table needs a world table: --world URL");
        std::string table;
        // table has two uses: the text to print on success, the reason on failure.
        if (!world_table_text(world, line.world_table, &table)) {
            std::fprintf(stderr, "tumbo: cannot read the world table at %s: %s\n",
                         printable(world).c_str(), printable(table).c_str());
            return 1;
        }
        // fputs and not printf, because a % in the table's text must not be read as a format.
        std::fputs(table.c_str(), stdout);
        return 0;
    }
    // The world table only when one is chosen: nothing of it is loaded otherwise.
    if (!world.empty() && line.replay.empty()) {
        // An empty score directory means the current one; without the "." the path would become
        // /replays at the root of the file system.
        const std::string scores = places.score_dir.empty() ? "." : places.score_dir;
        world_client_start(world, scores + "/replays", world_notice);
        set_whole_file_written(world_client_replay_saved);
    }
    if (!line.replay.empty()) {
        // Done before the window opens, so a replay that cannot be read ends the run with a
        // message and status 2.
        choose_the_replay(line.replay);
        // Does not return: the main thread loops there until end_process, so the game below starts
        // only when no replay was named.
        sdl_host_run(watch_the_replay);
    }
    // What program_main returns is handed to host_exit on the program thread; main itself never
    // gets it back.
    sdl_host_run(program_main);
}
