// The routes of API v1: submitting a replay, reading a table, fetching a replay, the health
// check, the front page, and CORS for the configured origins.
#include "server/api.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>

#include "server/entry_rules.h"
#include "server/front_page.h"

using json = nlohmann::json;

namespace {

constexpr std::string_view replays_path = "/api/v1/replays";
constexpr std::string_view tables_path = "/api/v1/tables/";
constexpr int around = 3; // the table around a new entry: three above, three below
constexpr int max_limit = 100;
constexpr int max_offset = 100'000;

// Without the replace handler, dumping a string that is not valid UTF-8 would throw; here the bad
// bytes become U+FFFD and the answer still goes out. The indent of -1 keeps it all on one line.
std::string dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

api_response json_response(int status, const json& value) {
    api_response response;
    response.status = status;
    response.body = dump(value);
    return response;
}

// A string_view need not end in a zero byte, so the length is passed along through %.*s.
void log_storage_failure(std::string_view error) {
    std::fprintf(stderr, "tumbo-server: storage failed: %.*s\n", static_cast<int>(error.size()),
                 error.data());
}

// The store's own error text goes to stderr only; the client gets a fixed sentence with status
// 503.
api_response storage_failure(std::string_view error) {
    log_storage_failure(error);
    return refusal(503, "storage", "the table cannot be reached just now; try again later");
}

// Calendar time, for the date stored with an entry. It may jump when the system clock is set, so
// intervals are measured with steady_ms instead.
std::int64_t wall_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// This clock never runs backwards, which is what the rate limiter needs; its value has no meaning
// as a date.
std::int64_t steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

json entry_json(const listed_entry& e) {
    return {{"rank", e.rank},
            {"id", e.id},
            {"name", e.name},
            {"time", e.time_text},
            {"date", utc_date(e.submitted_ms)}};
}

json entries_json(const std::vector<listed_entry>& entries) {
    json list = json::array();
    for (const listed_entry& e : entries) list.push_back(entry_json(e));
    return list;
}

// The value of `key` in a query such as "limit=10&offset=20".
std::optional<std::string_view> query_value(std::string_view query, std::string_view key) {
    // For "offset" in "limit=10&offset=20" the first pair does not match, nine characters are
    // dropped and "20" is returned. The first match wins and nothing is percent-decoded. A key
    // without a value gives an empty view, which differs from the nullopt of a missing key. The
    // result points into `query` and must not outlive it.
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        auto equals = pair.find('=');
        if (pair.substr(0, equals) == key)
            return equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

bool read_number(std::string_view text, int low, int high, int& out) {
    int value = 0;
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be one number: "10x" stops early, an empty text or a leading plus does
    // not parse, and a value too big for int reports an error. `out` is written only on success,
    // so a refused number leaves it as it was.
    if (failure != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return false;
    out = value;
    return true;
}

// The verifier's verdict on `replay`, from a verifier process or, without them, from this one;
// false when no verdict came.
bool prove(api_context& context, std::string_view replay, replay_verdict& verdict) {
    if (context.pool) return pool_verify(*context.pool, replay, verdict);
    verdict = context.verify(replay);
    return true;
}

api_response submit(api_context& context, const api_request& request) {
    // The limiter is asked before the body is looked at, so malformed submissions pass through it
    // too. The checks then run from cheap to costly, and the verifier sees only a non-empty UTF-8
    // body within the size limit.
    int wait = rate_take(*context.limiter, request.client, steady_ms());
    if (wait > 0) {
        api_response response = refusal(429, "rate_limited", "too many submissions; wait a while");
        response.headers.emplace_back("Retry-After", std::to_string(wait));
        return response;
    }
    if (request.body.size() > max_body_bytes)
        return refusal(413, "too_large", "a replay is at most 65536 bytes");
    if (request.body.empty()) return refusal(422, "unreadable", "the body is empty");
    // A zero byte is valid UTF-8, so it needs a test of its own.
    if (!is_utf8(request.body) || request.body.find('\0') != std::string_view::npos)
        return refusal(422, "unreadable", "the replay is not UTF-8 text");

    replay_verdict verdict;
    // Failing to get a verdict is the server's trouble and answers 500, telling the client to send
    // the replay later; a verdict against the replay answers 422.
    if (!prove(context, request.body, verdict))
        return refusal(500, "verifier", "the replay could not be proved just now; send it later");
    if (verdict.outcome == replay_outcome::unreadable)
        return refusal(422, "unreadable", verdict.reason);
    if (verdict.outcome == replay_outcome::refused) return refusal(422, "refused", verdict.reason);
    // The level, time and name all come from the verdict, not from fields the client states.
    // `tenths` may be empty, and this check must stay ahead of the place where it is dereferenced
    // below.
    auto tenths = time_in_tenths(verdict.played_time);
    if (verdict.level < 1 || verdict.level > 8 || !tenths)
        return refusal(422, "refused", "the game proved no time of a difficulty 1 to 8");
    if (!name_is_acceptable(verdict.name))
        return refusal(422, "name", "a name is at most 15 characters of the codes 32 to 127");

    new_entry entry;
    entry.replay = stored_replay_bytes(request.body);
    // The id is computed from the bytes as stored, not from the body as received, so it matches
    // what a later fetch of the replay returns.
    entry.id = replay_id(entry.replay);
    entry.level = verdict.level;
    entry.tenths = *tenths;
    entry.time_text = verdict.played_time;
    entry.name = verdict.name;
    entry.busiest_second = verdict.busiest_second;
    entry.assisted = verdict.busiest_second >= assisted_keys_in_a_second;
    entry.program = verdict.program;
    entry.submitted_ms = wall_ms();

    std::string error;
    placed_entry placed;
    if (!store_add(*context.db, entry, around, placed, error)) return storage_failure(error);
    json body = entry_json(placed.entry);
    body["new"] = placed.added;
    body["difficulty"] = placed.entry.level;
    body["assisted"] = placed.entry.assisted;
    body["around"] = entries_json(placed.around);
    // A replay that added nothing new answers 200 instead of 201, with "new" false and the entry
    // the store gave back.
    api_response response = json_response(placed.added ? 201 : 200, body);
    response.headers.emplace_back("Location", std::string(replays_path) + "/" + entry.id);
    return response;
}

api_response table(api_context& context, std::string_view which, std::string_view query) {
    table_query q;
    // `which` is everything after the prefix, so "3/" or "3x" is no difficulty and gets 404, while
    // a bad query value gets 400.
    if (!read_number(which, 1, 8, q.level))
        return refusal(404, "not_found", "the difficulties are 1 to 8");
    auto limit = query_value(query, "limit");
    auto offset = query_value(query, "offset");
    auto assisted = query_value(query, "assisted");
    // A missing parameter keeps the default of table_query, but one given without a value, as in
    // "limit=", is refused.
    if (limit && !read_number(*limit, 1, max_limit, q.limit))
        return refusal(400, "bad_query", "limit is 1 to 100");
    if (offset && !read_number(*offset, 0, max_offset, q.offset))
        return refusal(400, "bad_query", "offset is 0 to 100000");
    if (assisted && *assisted != "true" && *assisted != "false")
        return refusal(400, "bad_query", "assisted is true or false");
    q.assisted = assisted && *assisted == "true";

    // One entry more than asked tells whether the table goes on.
    int wanted = q.limit;
    ++q.limit;
    std::vector<listed_entry> entries;
    std::string error;
    if (!store_table(*context.db, q, entries, error)) return storage_failure(error);
    // With limit=10 the store is asked for 11: eleven rows mean `more` is true and the last is
    // dropped, ten or fewer mean the table ends here. The answer reports `wanted`, not the raised
    // limit.
    bool more = static_cast<int>(entries.size()) > wanted;
    if (more) entries.pop_back();
    json body = {{"difficulty", q.level}, {"assisted", q.assisted},           {"offset", q.offset},
                 {"limit", wanted},       {"entries", entries_json(entries)}, {"more", more}};
    api_response response = json_response(200, body);
    response.headers.emplace_back("Cache-Control", "no-cache");
    return response;
}

api_response replay(api_context& context, std::string_view id) {
    // The id later goes unescaped into a quoted header value, so its form is checked before
    // anything uses it.
    if (!looks_like_replay_id(id)) return refusal(404, "not_found", "no replay has this id");
    std::optional<std::string> bytes;
    std::string error;
    if (!store_replay(*context.db, id, bytes, error)) return storage_failure(error);
    // The store reports two things apart: a false return is a failure (503), while success with no
    // bytes means that the id is unknown.
    if (!bytes) return refusal(404, "not_found", "no replay has this id");
    api_response response;
    response.content_type = "text/plain; charset=utf-8";
    response.body = std::move(*bytes);
    // An id is the hash of the bytes: what it names never changes.
    response.headers.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
    response.headers.emplace_back("Content-Disposition",
                                  "inline; filename=\"" + std::string(id) + ".tumbo-replay\"");
    return response;
}

api_response health(api_context& context) {
    std::string error;
    // Only storage decides the health: a failed ping is logged and answered with 503, so a monitor
    // can go by the status alone.
    if (!store_ping(*context.db, error)) {
        log_storage_failure(error);
        return json_response(503, {{"status", "failing"}});
    }
    return json_response(
        200, {{"status", "ok"}, {"storage", store_kind(*context.db)}, {"schema", store_schema}});
}

api_response front(api_context& context) {
    std::array<std::vector<listed_entry>, 8> tables;
    std::string error;
    // Level 1 fills tables[0] and level 8 tables[7]. One failed read fails the whole page, so a
    // table that could not be read never appears as an empty one.
    for (int level = 1; level <= 8; ++level)
        if (!store_table(*context.db, {level, false, 0, 10}, tables[level - 1], error))
            return storage_failure(error);
    api_response response;
    response.content_type = "text/html; charset=utf-8";
    response.body = front_page_html(tables);
    response.headers.emplace_back("Cache-Control", "no-cache");
    // The policy lets the page use inline styles and nothing else: a script, image or outside
    // stylesheet added to the page would be blocked until this line allows it.
    response.headers.emplace_back("Content-Security-Policy",
                                  "default-src 'none'; style-src 'unsafe-inline'");
    return response;
}

api_response method_not_allowed(std::string_view allowed) {
    api_response response =
        refusal(405, "method_not_allowed", "this address takes " + std::string(allowed));
    response.headers.emplace_back("Allow", std::string(allowed));
    return response;
}

api_response route(api_context& context, const api_request& request) {
    std::string_view target = request.target;
    auto question = target.find('?');
    // The query is cut off first, so "/healthz?x=1" still reaches its route. When there is no
    // question mark, substr with npos keeps the whole target.
    std::string_view path = target.substr(0, question);
    std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    bool get = request.method == "GET";
    if (path == replays_path)
        return request.method == "POST" ? submit(context, request) : method_not_allowed("POST");
    // The exact path was handled above, so a path with this prefix is longer here and the index is
    // in range. "/api/v1/replaysX" fails the slash test and ends as 404.
    if (path.starts_with(replays_path) && path[replays_path.size()] == '/')
        return get ? replay(context, path.substr(replays_path.size() + 1))
                   : method_not_allowed("GET");
    if (path.starts_with(tables_path))
        return get ? table(context, path.substr(tables_path.size()), query)
                   : method_not_allowed("GET");
    if (path == "/healthz") return get ? health(context) : method_not_allowed("GET");
    if (path == "/") return get ? front(context) : method_not_allowed("GET");
    return refusal(404, "not_found", "no such address");
}

bool origin_allowed(const api_context& context, std::string_view origin) {
    const auto& allowed = context.config->allowed_origins;
    // Origins are compared as whole strings, so scheme and port must match the configuration
    // exactly. A request without an origin never matches, even if the list holds an empty string.
    return !origin.empty() && std::find(allowed.begin(), allowed.end(), origin) != allowed.end();
}

// A browser asking before a cross-origin call: only the configured pages are answered.
api_response preflight(const api_context& context, const api_request& request) {
    if (!origin_allowed(context, request.origin))
        return refusal(403, "origin", "this page may not call the world table");
    api_response response;
    response.status = 204;
    // A 204 answer carries no body, so it names no content type either.
    response.content_type.clear();
    response.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST");
    response.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
    // The browser may reuse this answer for 86400 seconds, which is one day, so a change to the
    // allowed methods or headers can take that long to be noticed.
    response.headers.emplace_back("Access-Control-Max-Age", "86400");
    return response;
}

} // namespace

api_response refusal(int status, std::string_view error, std::string_view reason) {
    return json_response(status, {{"error", error}, {"reason", reason}});
}

api_response handle_request(api_context& context, const api_request& request) {
    bool api = request.target.starts_with("/api/");
    // OPTIONS under /api/ is answered as a preflight whether or not the address exists; elsewhere
    // it goes through the routes and ends as 405 or 404.
    api_response response =
        request.method == "OPTIONS" && api ? preflight(context, request) : route(context, request);
    if (api && !context.config->allowed_origins.empty()) {
        // Vary is sent even when the origin is not allowed, since a shared cache could otherwise
        // hand an answer made for one origin to another.
        response.headers.emplace_back("Vary", "Origin");
        if (origin_allowed(context, request.origin)) {
            response.headers.emplace_back("Access-Control-Allow-Origin",
                                          std::string(request.origin));
            // Scripts on another origin can read only a few basic headers unless the rest are
            // named here; submissions use these two.
            response.headers.emplace_back("Access-Control-Expose-Headers", "Retry-After, Location");
        }
    }
    // Headers are appended, not replaced. The routes set Cache-Control only on answers to GET, so
    // a POST answer ends up with just this one.
    if (request.method == "POST") response.headers.emplace_back("Cache-Control", "no-store");
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    return response;
}
