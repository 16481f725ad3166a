// The name and time checks, the UTF-8 check and the content id of a replay.
#include "server/entry_rules.h"

#include <openssl/evp.h>

#include <array>

// Checks the texts of a submitted game and derives the bytes and the id it is kept under. The
// functions share no state and each works only on the text it is given. The order matters for the
// id: the body goes through stored_replay_bytes first and replay_id hashes the result, or the same
// replay with and without its final line break would get two ids.
bool name_is_acceptable(std::string_view name) {
    // Only the upper length is limited, so an empty name passes.
    if (name.size() > 15) return false;
    for (unsigned char c : name)
        if (c < 32 || c > 127) return false;
    return true;
}

namespace {

// Does no bounds check of its own: the caller must know that from + count lies within the text, as
// time_in_tenths does after testing for 9 characters.
bool digits(std::string_view text, std::size_t from, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

std::optional<int> time_in_tenths(std::string_view text) {
    // H:MM:SS.T, the hours a single digit as the game shows them.
    if (text.size() != 9 || text[1] != ':' || text[4] != ':' || text[7] != '.') return std::nullopt;
    int hours, minutes, seconds, tenths;
    if (!digits(text, 0, 1, hours) || !digits(text, 2, 2, minutes) ||
        !digits(text, 5, 2, seconds) || !digits(text, 8, 1, tenths))
        return std::nullopt;
    if (minutes > 59 || seconds > 59) return std::nullopt;
    // For "1:02:03.4" this is ((1 * 60 + 2) * 60 + 3) * 10 + 4 = 37234; the largest, "9:59:59.9",
    // gives 359999.
    return ((hours * 60 + minutes) * 60 + seconds) * 10 + tenths;
}

// The lead byte tells how many bytes follow and gives the top bits of the code; each following
// byte adds six more. C3 A9, for instance, gives 3, then 3 * 64 + 41 = 233.
bool is_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t more;
        unsigned int code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, code = c & 0x07;
        } else {
            return false;
        }
        if (i + more >= bytes.size()) return false; // cut short
        for (std::size_t k = 1; k <= more; ++k) {
            auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and codes past Unicode's last are not UTF-8.
        constexpr std::array<unsigned int, 4> smallest = {0, 0x80, 0x800, 0x10000};
        // `smallest` is indexed by the number of following bytes: C0 80 decodes to 0, below the
        // 0x80 that a two-byte form must reach, and is refused.
        if (code < smallest[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

std::string stored_replay_bytes(std::string_view body) {
    std::string bytes(body);
    // An empty body becomes a single line break; a body already ending in one is left alone, even
    // if it ends in several.
    if (bytes.empty() || bytes.back() != '\n') bytes.push_back('\n');
    return bytes;
}

std::string replay_id(std::string_view stored_bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(stored_bytes.data(), stored_bytes.size(), digest.data(), &length, EVP_sha256(),
               nullptr);
    constexpr char hex[] = "0123456789abcdef";
    std::string id;
    // Sixteen bytes at two digits each make the 32 characters that looks_like_replay_id requires.
    for (int i = 0; i < 16; ++i) {
        id.push_back(hex[digest[i] >> 4]);
        id.push_back(hex[digest[i] & 15]);
    }
    return id;
}

bool looks_like_replay_id(std::string_view text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}
