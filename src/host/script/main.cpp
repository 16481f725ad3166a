// tumbo-headless [--log FILE] [--lang en|sk] SCRIPT: the whole program on the virtual clock, with
// keys, and screenshots from the script. The language is Slovak unless --lang names another;
// the environment and the locale are never looked at, so a script draws the same everywhere. Status
// 2 for a bad command line or script, 3 when the script runs out of keys while the program waits
// for one, otherwise the program's own.
#include <getopt.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "host/language.h"
#include "host/printable.h"
#include "host/script/plain_files.h"
#include "host/script/script.h"
#include "host/script/script_host.h"
#include "shell/program.h"

namespace {

constexpr int status_bad_script = 2;
// A script is a few lines a second of play; this is hours of them.
constexpr std::size_t script_size_limit = 16u * 1024 * 1024;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "tumbo-headless: %s\n", printable(message).c_str());
    std::exit(status_bad_script);
}

[[noreturn]] void usage() {
    fail("usage: tumbo-headless [--log FILE] [--lang en|sk] SCRIPT");
}

struct command_line {
    std::string log_file;
    std::string script_file;
    language spoken = language::slovak;
};

// The options as `--name VALUE` or `--name=VALUE`, anywhere on the line; one operand.
command_line read_command_line(int argc, char** argv) {
    static const option long_options[] = {
        {"log", required_argument, nullptr, 'l'},
        {"lang", required_argument, nullptr, 'L'},
        {nullptr, 0, nullptr, 0},
    };
    command_line line;
    opterr = 0; // the usage line says it all
    for (;;) {
        const int option = getopt_long(argc, argv, "", long_options, nullptr);
        if (option == -1) break;
        if (option == 'l') {
            line.log_file = optarg;
        } else if (option == 'L') {
            if (!language_named(optarg, &line.spoken)) usage();
        } else {
            usage();
        }
    }
    if (argc - optind != 1) usage();
    line.script_file = argv[optind];
    return line;
}

} // namespace

int main(int argc, char** argv) {
    // A write beyond the file size limit fails as a write instead of ending the process.
    signal(SIGXFSZ, SIG_IGN);
    const command_line line = read_command_line(argc, argv);

    std::string text;
    std::string problem;
    if (!read_regular_file(line.script_file, script_size_limit, &text, &problem))
        fail("cannot read the script " + line.script_file + ": " + problem);
    const script_parse_result result = parse_script(text);
    if (result.error) {
        fail(line.script_file + ", line " + std::to_string(result.error->line) + ": " +
             result.error->message);
    }

    dos::set_language(line.spoken);
    scripted_set_end(scripted_end::exiting);
    scripted_keep_log(false); // only a --log file keeps the events, line by line
    scripted_load(result.parsed);
    if (!line.log_file.empty()) {
        std::FILE* log = open_regular_for_writing(line.log_file, &problem);
        if (log == nullptr) fail("cannot write the log " + line.log_file + ": " + problem);
        scripted_log_to(log);
    }
    host_exit(program_main());
}
