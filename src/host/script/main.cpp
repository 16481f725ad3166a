// tumbo-headless [--log FILE] [--lang en|sk] SCRIPT: the whole program on the virtual clock, with
// keys, and screenshots from the script. The language is Slovak unless --lang names another;
// the environment and the locale are never looked at, so a script draws the same everywhere. Status
// 2 for a bad command line or script, 3 when the script runs out of keys while the program waits
// for one, otherwise the program's own.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "console/console.h"
#include "host/language.h"
#include "host/script/script.h"
#include "host/script/script_host.h"
#include "shell/program.h"

namespace {

constexpr int status_bad_script = 2;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "tumbo-headless: %s\n", message.c_str());
    std::exit(status_bad_script);
}

[[noreturn]] void usage() {
    fail("usage: tumbo-headless [--log FILE] [--lang en|sk] SCRIPT");
}

// The whole script, or status 2 when it cannot be read to its end (a directory opens but does
// not read, and must not pass for an empty script).
std::string read_whole_file(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) fail("cannot read the script " + path);
    std::string text;
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) text.append(chunk, n);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) fail("cannot read the script " + path);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    std::string log_file;
    std::string script_file;
    language spoken = language::slovak;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--log") {
            if (i + 1 >= argc) usage();
            log_file = argv[++i];
        } else if (arg == "--lang") {
            if (i + 1 >= argc || !language_named(argv[++i], &spoken)) usage();
        } else if (script_file.empty() && !(arg.size() > 1 && arg[0] == '-')) {
            script_file = arg;
        } else {
            usage();
        }
    }
    if (script_file.empty()) usage();

    const script_parse_result result = parse_script(read_whole_file(script_file));
    if (result.error) {
        fail(script_file + ", line " + std::to_string(result.error->line) + ": " +
             result.error->message);
    }

    dos::set_language(spoken);
    scripted_set_end(scripted_end::exiting);
    scripted_keep_log(false); // only a --log file keeps the events, line by line
    scripted_load(result.parsed);
    if (!log_file.empty()) {
        if (!std::ofstream(log_file)) fail("cannot write the log " + log_file);
        scripted_log_to(log_file);
    }
    host_exit(program_main());
}
