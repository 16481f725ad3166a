// What passes between tumbo-server and its verifier processes over a stream socket: a replay as
// its length and its bytes, and back a verdict, every field of it, as its length and then
// fixed-size numbers and strings that are each a length and their bytes. Nothing in a frame is
// text to be parsed: it reads whole, exactly, or it is refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/verify.h"

// A frame's length: four bytes in the machine's own order (both ends are one program on one
// machine).
using frame_length = std::uint32_t;

// The longest verdict body a verifier may send. Its strings come from a replay of at most
// max_body_bytes, so a real one is far shorter; a longer length means a broken verifier.
constexpr frame_length max_verdict_bytes = 1024 * 1024;

// The replay's length, then its bytes.
std::string replay_frame(std::string_view replay);

// The verdict's body's length, then the body.
std::string verdict_frame(const replay_verdict& verdict);

// Reads a verdict's body (what follows its length); false, with `verdict` undefined, when the
// bytes are not exactly one body that verdict_frame wrote.
bool read_verdict_body(std::string_view body, replay_verdict& verdict);
