// Proving a replay: the game played again from its keys, on the console's virtual clock with
// nothing drawn and nothing reaching the host, and what it gives held against what the replay
// claims. One proof at a time: the game keeps its state in one place.
#include "shell/verify.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string>

#include "console/console.h"
#include "console/replay.h"
#include "game/play.h"
#include "screen/graphics.h"
#include "screen/palette.h"

namespace {

std::mutex one_at_a_time;

// The most keys that came within any one second of the game's timeline.
int busiest_second(const replay_record& replay) {
    int most = 0;
    std::size_t first = 0;
    std::vector<std::int64_t> times;
    for (const replay_token& token : replay.tokens)
        if (token.event == replay_event::key) times.push_back(token.at);
    for (std::size_t last = 0; last < times.size(); ++last) {
        while (times[last] - times[first] >= 100) ++first;
        most = std::max(most, static_cast<int>(last - first + 1));
    }
    return most;
}

// Plays the game of the replay; false with the reason when it goes where the replay does not.
bool play_it(const replay_record& replay, replay_verdict* verdict) {
    std::array<char, 10> time_text = {'9', ':', '5', '9', ':', '5', '9', '.', '9', '\0'};
    dos::play_back(replay, dos::playback::verify);
    discard_drawing(true);
    rgb_paleta.fill(0);
    nastav_farby(rgb_paleta.data());
    bool played = true;
    try {
        const std::int16_t result = hra(static_cast<std::int16_t>(replay.level), time_text.data());
        verdict->stack_moved = result == game_solved;
        verdict->played_time = time_text.data();
        if (!dos::replay_fully_played()) {
            verdict->reason = "keys are left over when the game ends";
            played = false;
        }
    } catch (const dos::replay_diverged& diverged) {
        verdict->reason = diverged.reason;
        played = false;
    }
    verdict->moves = moves_of_last_game();
    dos::release_heap_blocks();
    discard_drawing(false);
    dos::stop_playing_back();
    dos::reset_clock_and_keys();
    return played;
}

} // namespace

replay_verdict verify_replay(std::string_view bytes) {
    replay_verdict verdict;
    const replay_reading reading = read_replay(bytes);
    if (!reading.ok) {
        verdict.outcome = replay_outcome::unreadable;
        verdict.reason = "line " + std::to_string(reading.line) + ": " + reading.problem;
        return verdict;
    }
    const replay_record& replay = reading.replay;
    verdict.level = replay.level;
    verdict.claimed_time = replay.time;
    verdict.name = replay.name;
    verdict.program = replay.program;
    verdict.keys = static_cast<int>(replay_keys(replay));
    verdict.busiest_second = busiest_second(replay);
    verdict.outcome = replay_outcome::refused;

    const std::lock_guard lock(one_at_a_time);
    if (!play_it(replay, &verdict)) return verdict;
    if (!verdict.stack_moved) {
        verdict.reason = "the game is given up, not won";
    } else if (verdict.played_time != verdict.claimed_time) {
        verdict.reason =
            "the game gives " + verdict.played_time + ", the replay claims " + verdict.claimed_time;
    } else {
        verdict.outcome = replay_outcome::proved;
    }
    return verdict;
}
