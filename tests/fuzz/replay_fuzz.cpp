// The replay reader and the proof on arbitrary bytes. Neither may crash or hang; a fault names a
// line of the text; a replay that reads is written back as the same tokens; and the proof ends,
// proved, refused or unreadable, within its bounds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/replay.h"
#include "shell/verify.h"

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "replay_fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const replay_reading reading = read_replay(text);
    if (!reading.ok) {
        if (reading.problem.empty() || reading.line < 0) fail("a fault with nothing said");
    } else {
        const replay_reading again = read_replay(write_replay(reading.replay));
        if (!again.ok || write_replay(again.replay) != write_replay(reading.replay))
            fail("a replay that reads does not read the same written back");
        if (replay_keys(reading.replay) > replay_max_keys) fail("more keys than the limit");
    }
    const replay_verdict verdict = verify_replay(text);
    if ((verdict.outcome == replay_outcome::unreadable) == reading.ok)
        fail("the proof reads otherwise than the reader");
    if (verdict.outcome == replay_outcome::proved && verdict.played_time != verdict.claimed_time)
        fail("proved, but another time");
    return 0;
}
