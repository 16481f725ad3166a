// tumbo-headless [--log FILE] [--lang en|sk] SCRIPT: the whole program on the virtual clock, with
// keys, and screenshots from the script.
// tumbo-headless [--log FILE] [--lang en|sk] --replay REPLAY [SCRIPT]: the replay's game watched
// on the virtual clock, the script's keys the watcher's and its shots taken as usual.
// tumbo-headless --verify REPLAY: proves the replay and prints one line; status 0 when it gives
// the time it claims, 1 when it does not, 2 when it cannot be read. The language is Slovak unless
// --lang names another; the environment and the locale are never looked at, so a script draws the
// same everywhere. Status 2 for a bad command line or script, 3 when the script runs out of keys
// while the program waits for one, otherwise the program's own.
#include <getopt.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "host/language.h"
#include "host/printable.h"
#include "host/plain_files.h"
#include "host/script/script.h"
#include "host/script/script_host.h"
#include "shell/program.h"
#include "shell/verify.h"
#include "shell/watch.h"

namespace {

constexpr int status_bad_script = 2;
// A script is a few lines a second of play; this is hours of them.
constexpr std::size_t script_size_limit = 16u * 1024 * 1024;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "tumbo-headless: %s\n", printable(message).c_str());
    std::exit(status_bad_script);
}

// The first line is the one the runner has always given; the forms added since follow it.
[[noreturn]] void usage() {
    std::fputs("tumbo-headless: usage: tumbo-headless [--log FILE] [--lang en|sk] SCRIPT\n"
               "       tumbo-headless [--log FILE] [--lang en|sk] --replay REPLAY [SCRIPT]\n"
               "       tumbo-headless --verify REPLAY\n",
               stderr);
    std::exit(status_bad_script);
}

// A replay is at most a megabyte; the runner reads a little more to tell one that is larger.
constexpr std::size_t replay_read_limit = replay_max_bytes + 1;

struct command_line {
    std::string log_file;
    std::string script_file;
    std::string replay_file; // --replay
    std::string verify_file; // --verify
    language spoken = language::slovak;
};

// The options as `--name VALUE` or `--name=VALUE`, anywhere on the line; one operand.
command_line read_command_line(int argc, char** argv) {
    static const option long_options[] = {
        {"log", required_argument, nullptr, 'l'},
        {"lang", required_argument, nullptr, 'L'},
        {"replay", required_argument, nullptr, 'r'},
        {"verify", required_argument, nullptr, 'v'},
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
        } else if (option == 'r') {
            line.replay_file = optarg;
        } else if (option == 'v') {
            line.verify_file = optarg;
        } else {
            usage();
        }
    }
    const int operands = argc - optind;
    if (!line.verify_file.empty()) {
        if (operands != 0 || !line.replay_file.empty() || !line.log_file.empty()) usage();
        return line;
    }
    if (operands > 1 || (operands == 0 && line.replay_file.empty())) usage();
    if (operands == 1) line.script_file = argv[optind];
    return line;
}

// One line on stdout: the time the game gives, the moves, whether the stack was moved, and
// whether that proves the claim (and if not, why).
[[noreturn]] void verify(const std::string& file) {
    std::string bytes;
    std::string problem;
    if (!read_regular_file(file, replay_read_limit, &bytes, &problem))
        fail("cannot read the replay " + file + ": " + problem);
    const replay_verdict verdict = verify_replay(bytes);
    if (verdict.outcome == replay_outcome::unreadable) fail(file + ", " + verdict.reason);
    std::printf("%s: level %d, %s, %d moves, %s: %s\n", printable(file).c_str(), verdict.level,
                verdict.played_time.empty() ? "no time" : verdict.played_time.c_str(),
                verdict.moves, verdict.stack_moved ? "the stack moved" : "the stack not moved",
                verdict.outcome == replay_outcome::proved
                    ? ("proves " + verdict.claimed_time).c_str()
                    : ("refused: " + verdict.reason).c_str());
    std::exit(verdict.outcome == replay_outcome::proved ? 0 : 1);
}

replay_record read_replay_file(const std::string& file) {
    std::string bytes;
    std::string problem;
    if (!read_regular_file(file, replay_read_limit, &bytes, &problem))
        fail("cannot read the replay " + file + ": " + problem);
    const replay_reading reading = read_replay(bytes);
    if (!reading.ok) fail(file + ", line " + std::to_string(reading.line) + ": " + reading.problem);
    return reading.replay;
}

} // namespace

int main(int argc, char** argv) {
    // A write beyond the file size limit fails as a write instead of ending the process.
    signal(SIGXFSZ, SIG_IGN);
    const command_line line = read_command_line(argc, argv);
    if (!line.verify_file.empty()) verify(line.verify_file);
    replay_record watched;
    if (!line.replay_file.empty()) watched = read_replay_file(line.replay_file);

    std::string text;
    std::string problem;
    if (!line.script_file.empty() &&
        !read_regular_file(line.script_file, script_size_limit, &text, &problem))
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
    host_exit(line.replay_file.empty() ? program_main() : program_watch(watched));
}
