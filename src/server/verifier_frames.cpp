// The frames between the server and its verifier processes. A verdict's body:
//   outcome (1 byte: proved, refused, unreadable), stack_moved (1 byte: 0 or 1),
//   level, moves, keys, busiest_second (4 bytes each, signed),
//   reason, claimed_time, name, program, played_time (each a 4-byte length and its bytes).
#include "server/verifier_frames.h"

#include <array>
#include <cstring>

namespace {

// An outcome's byte is its place in this table.
constexpr std::array<replay_outcome, 3> outcomes = {replay_outcome::proved, replay_outcome::refused,
                                                    replay_outcome::unreadable};

char outcome_byte(replay_outcome outcome) {
    std::size_t at = 0;
    while (at < outcomes.size() && outcomes[at] != outcome) ++at;
    return static_cast<char>(at); // past the table for no outcome: the reader refuses it
}

void put_number(std::string& out, std::uint32_t value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

void put_string(std::string& out, const std::string& text) {
    put_number(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// Takes what a body holds from its front, each call false once the body has run short.
struct body_reader {
    std::string_view rest;

    bool byte(std::uint8_t& value) {
        if (rest.empty()) return false;
        value = static_cast<std::uint8_t>(rest.front());
        rest.remove_prefix(1);
        return true;
    }
    bool number(std::uint32_t& value) {
        if (rest.size() < sizeof value) return false;
        std::memcpy(&value, rest.data(), sizeof value);
        rest.remove_prefix(sizeof value);
        return true;
    }
    bool signed_number(int& value) {
        std::uint32_t bits = 0;
        if (!number(bits)) return false;
        value = static_cast<int>(static_cast<std::int32_t>(bits));
        return true;
    }
    bool text(std::string& value) {
        std::uint32_t length = 0;
        if (!number(length) || length > rest.size()) return false;
        value.assign(rest.data(), length);
        rest.remove_prefix(length);
        return true;
    }
};

} // namespace

std::string replay_frame(std::string_view replay) {
    std::string frame;
    frame.reserve(sizeof(frame_length) + replay.size());
    put_number(frame, static_cast<frame_length>(replay.size()));
    frame += replay;
    return frame;
}

std::string verdict_frame(const replay_verdict& verdict) {
    std::string body;
    body += outcome_byte(verdict.outcome);
    body += static_cast<char>(verdict.stack_moved ? 1 : 0);
    for (int value : {verdict.level, verdict.moves, verdict.keys, verdict.busiest_second})
        put_number(body, static_cast<std::uint32_t>(value));
    for (const std::string* text : {&verdict.reason, &verdict.claimed_time, &verdict.name,
                                    &verdict.program, &verdict.played_time})
        put_string(body, *text);
    std::string frame;
    put_number(frame, static_cast<frame_length>(body.size()));
    return frame + body;
}

bool read_verdict_body(std::string_view body, replay_verdict& verdict) {
    body_reader in{body};
    std::uint8_t outcome = 0, stack_moved = 0;
    if (!in.byte(outcome) || outcome >= outcomes.size()) return false;
    if (!in.byte(stack_moved) || stack_moved > 1) return false;
    verdict.outcome = outcomes[outcome];
    verdict.stack_moved = stack_moved == 1;
    for (int* value : {&verdict.level, &verdict.moves, &verdict.keys, &verdict.busiest_second})
        if (!in.signed_number(*value)) return false;
    for (std::string* text : {&verdict.reason, &verdict.claimed_time, &verdict.name,
                              &verdict.program, &verdict.played_time})
        if (!in.text(*text)) return false;
    return in.rest.empty();
}
