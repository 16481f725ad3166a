// The front page, every name in it escaped.
#include "server/front_page.h"

#include <ctime>

// Builds the page as one string: a fixed head, a section for each of the eight difficulties, and a
// fixed foot. The texts taken from an entry pass through html_escaped on their way in, while ranks
// and levels are numbers and go in directly. Escaping is a single pass over the input, so the
// ampersands it writes are not escaped again: "<&" becomes "&lt;&amp;". utc_date stands apart, as
// the page itself shows no dates.
std::string html_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        // name_is_acceptable lets code 127 through, so a name can hold this control character; it
        // is written as a reference instead of a raw byte.
        case '\x7f':
            out += "&#127;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string utc_date(std::int64_t unix_ms) {
    // The division drops the milliseconds: 1500 gives 1970-01-01T00:00:01Z.
    std::time_t seconds = static_cast<std::time_t>(unix_ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

namespace {

// The classes rank, time and none styled here are the ones front_page_html writes. The cells use
// white-space: pre so that runs of spaces in a name are shown as they are.
constexpr std::string_view page_head = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Tumbo: the world table</title>
<style>
body { font-family: sans-serif; background: #10104a; color: #f0f0f0; margin: 1em auto;
       max-width: 56em; padding: 0 1em; }
h1 { font-size: 1.6em; }
section { display: inline-block; vertical-align: top; margin: 0 1.5em 1.5em 0;
          min-width: 15em; }
h2 { font-size: 1.1em; margin: 0 0 0.3em; color: #ffd94a; }
table { border-collapse: collapse; }
td { padding: 0.1em 0.6em 0.1em 0; white-space: pre; font-family: monospace; font-size: 1.05em; }
td.rank, td.time { text-align: right; }
p.none { color: #a0a0c0; margin: 0; }
footer { color: #a0a0c0; font-size: 0.9em; }
</style>
</head>
<body>
<h1>Tumbo: the world table</h1>
<p>Every time here was proved: the server played the game again from its keys before listing it.</p>
)";

// Closes the body and html elements that page_head leaves open.
constexpr std::string_view page_foot = R"(<footer>
<p>The tables as JSON: <code>/api/v1/tables/1</code> to <code>/api/v1/tables/8</code>;
a replay: <code>/api/v1/replays/ID</code>.</p>
</footer>
</body>
</html>
)";

} // namespace

std::string front_page_html(const std::array<std::vector<listed_entry>, 8>& tables) {
    std::string html(page_head);
    for (std::size_t level = 1; level <= tables.size(); ++level) {
        html += "<section>\n<h2>Difficulty " + std::to_string(level) + "</h2>\n";
        // Levels count from 1 and the array from 0, so difficulty 1 is tables[0].
        const auto& entries = tables[level - 1];
        if (entries.empty())
            html += "<p class=\"none\">No time yet.</p>\n";
        else
            html += "<table>\n";
        // Rows come out in the order given, with the rank each entry carries, and are not cut to a
        // number here: the caller decides both.
        for (const listed_entry& e : entries) {
            html += "<tr><td class=\"rank\">" + std::to_string(e.rank) + ".</td><td>" +
                    html_escaped(e.name) + "</td><td class=\"time\">" + html_escaped(e.time_text) +
                    "</td></tr>\n";
        }
        // Must match the condition under which the table was opened above.
        if (!entries.empty()) html += "</table>\n";
        html += "</section>\n";
    }
    html += page_foot;
    return html;
}
