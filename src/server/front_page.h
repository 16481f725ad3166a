// The server's own page: the best ten of each difficulty as plain HTML, for a person who opens
// the server's address in a browser.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/store.h"

std::string html_escaped(std::string_view text);
// "2026-12-25T21:03:09Z" for a Unix time in milliseconds.
std::string utc_date(std::int64_t unix_ms);
std::string front_page_html(const std::array<std::vector<listed_entry>, 8>& tables);
