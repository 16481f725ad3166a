// The game in a web page: the program on the browser host, in the page's language, with the
// pictures that come with the page in one directory and the score file alone in the one the
// page keeps in IndexedDB. A page opened to watch a replay watches it instead, as the window's
// --replay does; the page then goes back to the game.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/replay.h"
#include "host/host.h"
#include "host/plain_files.h"
#include "host/web/web_host.h"
#include "shell/program.h"
#include "shell/watch.h"

namespace {

// The page shows this run's text when it ends otherwise than normally.
constexpr int status_no_replay = 2;

// The replay the page was opened to watch, read as tumbo-headless reads its files; false with
// *problem (the line named) when there is none to watch.
bool the_watched_replay(web_watch chosen, const std::string& what, replay_record* replay,
                        std::string* problem) {
    if (chosen == web_watch::entry) {
        int level = 0, rank = 0;
        char rest = 0;
        if (std::sscanf(what.c_str(), "%d:%d%c", &level, &rank, &rest) != 2) {
            *problem = "no entry of the table is named " + what;
            return false;
        }
        return find_replay_of_entry(level, rank, replay, problem);
    }
    std::string text;
    if (!read_regular_file(web_watched_replay_path, replay_max_bytes + 1, &text, problem)) {
        *problem = what + ": " + *problem;
        return false;
    }
    replay_reading reading = read_replay(text);
    if (!reading.ok) {
        *problem = what + ", line " + std::to_string(reading.line) + ": " + reading.problem;
        return false;
    }
    *replay = std::move(reading.replay);
    return true;
}

} // namespace

int main() {
    dos::set_language(web_page_language());
    dos::set_file_places("/pictures", "/scores");
    std::string what;
    const web_watch chosen = web_replay_chosen(&what);
    if (chosen == web_watch::none) host_exit(program_main());
    replay_record replay;
    std::string problem;
    if (!the_watched_replay(chosen, what, &replay, &problem)) {
        dos::puts(problem.c_str());
        host_exit(status_no_replay);
    }
    host_exit(program_watch(replay));
}
