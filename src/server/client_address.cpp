// Finding the client's address, believing X-Forwarded-For only from the configured proxies.
#include "server/client_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <optional>

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The address in its usual text form (IPv4-mapped IPv6 addresses as IPv4), or nothing for a
// text that is no address.
std::optional<std::string> canonical(std::string_view text, bool cut_to_network) {
    std::string address(trimmed(text));
    if (address.size() > 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    std::array<unsigned char, 16> bytes{};
    std::array<char, INET6_ADDRSTRLEN> out{};
    if (inet_pton(AF_INET, address.c_str(), bytes.data()) == 1) {
        inet_ntop(AF_INET, bytes.data(), out.data(), out.size());
        return std::string(out.data());
    }
    if (inet_pton(AF_INET6, address.c_str(), bytes.data()) != 1) return std::nullopt;
    constexpr std::array<unsigned char, 12> mapped = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(mapped.begin(), mapped.end(), bytes.begin())) {
        inet_ntop(AF_INET, bytes.data() + 12, out.data(), out.size());
        return std::string(out.data());
    }
    if (cut_to_network) std::fill(bytes.begin() + 8, bytes.end(), 0);
    inet_ntop(AF_INET6, bytes.data(), out.data(), out.size());
    return std::string(out.data());
}

bool is_trusted(const std::string& address, const std::vector<std::string>& trusted) {
    return std::any_of(trusted.begin(), trusted.end(), [&](const std::string& proxy) {
        auto c = canonical(proxy, false);
        return c && *c == address;
    });
}

} // namespace

std::string client_address(std::string_view peer, std::string_view forwarded_for,
                           const std::vector<std::string>& trusted) {
    std::string hop = canonical(peer, false).value_or(std::string(peer));
    // Each proxy appends the address it was reached from: walk back from the last one while
    // the hop that wrote it is trusted.
    while (is_trusted(hop, trusted) && !trimmed(forwarded_for).empty()) {
        auto comma = forwarded_for.rfind(',');
        std::string_view last =
            comma == std::string_view::npos ? forwarded_for : forwarded_for.substr(comma + 1);
        forwarded_for =
            comma == std::string_view::npos ? std::string_view() : forwarded_for.substr(0, comma);
        auto named = canonical(last, false);
        if (!named) break; // a garbled header: the trusted hop is the client
        hop = *named;
    }
    return canonical(hop, true).value_or(hop);
}
