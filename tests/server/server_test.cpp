// tumbo-server from the outside: the double-verifier build started as a process on a free port,
// once over SQLite and once over a real PostgreSQL cluster, and spoken to over HTTP.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <poll.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>

#include "replay_maker.h"
#include "server_harness.h"

using json = nlohmann::json;

namespace {

// The macro and the path are joined as adjacent string literals, so TUMBO_BUILD_DIR must itself be
// a string literal and not a variable. Most tests here run the double; the real_server tests need
// the game's own verifier.
const std::string double_server = TUMBO_BUILD_DIR "/tumbo-server-double";
const std::string real_server = TUMBO_BUILD_DIR "/tumbo-server";

// The cluster starts at the first call and is stopped by the static's destructor when the test
// program exits. A run that touches only the SQLite cases never calls this and so starts no
// cluster.
pg_cluster& cluster() {
    static pg_cluster shared(TUMBO_SOURCE_DIR "/tests/server/pg-cluster");
    return shared;
}

// Runs one statement on a connection of its own. Only PGRES_COMMAND_OK counts as success, so this
// suits statements that return no rows; a SELECT would give PGRES_TUPLES_OK and be reported as a
// failure. A connection that could not be made also ends here, since libpq gives a failed status
// for it, and PQclear accepts a null result.
bool sql(const std::string& url, const std::string& statement) {
    PGconn* pg = PQconnectdb(url.c_str());
    PGresult* r = PQexec(pg, statement.c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) ADD_FAILURE() << PQerrorMessage(pg);
    PQclear(r);
    PQfinish(pg);
    return ok;
}

// A database of its own for each test, in the cluster all the tests share.
std::string fresh_postgres_database() {
    // The counter makes names unique within this process, which is enough because the cluster
    // belongs to this process alone: world_1, world_2 and so on.
    static int made = 0;
    std::string name = "world_" + std::to_string(++made);
    // An empty url means the start script printed no address. The empty string is handed on for
    // the caller's ASSERT to report, instead of trying to connect.
    if (cluster().url.empty()) return "";
    sql(cluster().url, "CREATE DATABASE " + name);
    // Keeps the url up to and including its last slash and puts the new name there, so .../tumbo
    // becomes .../world_1.
    return cluster().url.substr(0, cluster().url.rfind('/') + 1) + name;
}

// Reads fixed columns of "H:MM:SS.T": the hour at 0, minutes at 2, seconds at 5, the tenth at 8.
// "0:01:02.3" gives (60 + 2) * 10 + 3 = 623. The hour must be a single digit, or the columns
// shift.
int tenths_of(const std::string& time) {
    return ((time[0] - '0') * 3600 + std::stoi(time.substr(2, 2)) * 60 +
            std::stoi(time.substr(5, 2))) *
               10 +
           (time[8] - '0');
}

// Parses without exceptions: a body that is no JSON comes back as a discarded value. The status is
// checked with EXPECT because ASSERT can only be used in functions returning void.
json table(int port, int level, const std::string& query = "") {
    http_reply r = http_call(port, "GET", "/api/v1/tables/" + std::to_string(level) + query);
    EXPECT_EQ(r.status, 200) << r.body;
    return json::parse(r.body, nullptr, false);
}

// Every entry of a difficulty's list, page by page.
std::vector<json> whole_table(int port, int level) {
    std::vector<json> all;
    // Steps by 100, the largest limit the server takes (101 is answered 400), and stops at the
    // first page that says there is no more. An entry arriving between two pages could shift the
    // others, so callers use this once their submitting threads have been joined.
    for (int offset = 0;; offset += 100) {
        json page = table(port, level, "?limit=100&offset=" + std::to_string(offset));
        for (auto& e : page["entries"]) all.push_back(e);
        if (!page["more"].get<bool>()) return all;
    }
}

// Each test of this fixture runs once per storage, chosen by the parameter. GoogleTest builds a
// new fixture object for each run, so the directory and the database start empty each time.
class world_table : public ::testing::TestWithParam<std::string> {
  protected:
    std::string dir = scratch_directory("tumbo-world");
    std::string database;

    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a cluster that did not
        // start fails the test here with a clear message instead of at the first request.
        database = GetParam() == "sqlite" ? dir + "/world.sqlite" : fresh_postgres_database();
        ASSERT_FALSE(database.empty()) << "the PostgreSQL cluster did not start";
    }
    // Runs after the test body has returned, when its local server_process objects have already
    // killed their servers, so no server still uses the files being removed.
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The test's options go after the defaults. A test of the limit therefore passes
    // --submissions-per-minute a second time and relies on the later value winning over "0". Two
    // servers may be started in one test: they share the database and append to one log, and
    // start_server looks only at the text added since its own start to find the right port.
    void start(server_process& server, std::vector<std::string> options = {}) {
        std::vector<std::string> args = {"--database", database, "--submissions-per-minute", "0"};
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_TRUE(start_server(server, double_server, args, dir + "/server.log"))
            << file_text(dir + "/server.log");
    }
};

// Posts a replay and returns the parsed answer, checking the status on the way. A wrong status
// does not stop the test; a body that is no JSON comes back as a discarded value, and indexing
// that throws, which GoogleTest reports as a failure.
json submit(int port, const std::string& replay, int expected_status) {
    http_reply r = http_call(port, "POST", "/api/v1/replays", replay);
    EXPECT_EQ(r.status, expected_status) << r.body;
    return json::parse(r.body, nullptr, false);
}

TEST_P(world_table, a_proved_replay_is_listed_once_and_can_be_fetched_again) {
    server_process server;
    start(server);
    made_replay anna = make_replay(3, "Anna");
    // Boris is sent first but is slower, so Anna's rank 1 must come from the time and not from the
    // order of arrival. Difficulty 3 takes 7 moves and 27 keys: at 20 hundredths a key Anna needs
    // 5.4 s, at 30 Boris needs 8.1 s.
    submit(server.port, make_replay(3, "Boris", 30).text, 201);
    json first = submit(server.port, anna.text, 201);
    EXPECT_EQ(first["rank"], 1);
    EXPECT_EQ(first["time"], anna.time);
    EXPECT_EQ(first["name"], "Anna");
    EXPECT_EQ(first["difficulty"], 3);
    EXPECT_EQ(first["new"], true);
    // The neighbourhood includes the new entry itself: Anna at index 0, Boris at index 1.
    EXPECT_EQ(first["around"].size(), 2u);
    EXPECT_EQ(first["around"][1]["name"], "Boris");

    // Sent again, with or without its last line break, it is the same entry.
    json again = submit(server.port, anna.text, 200);
    // Cuts the final line break only. The id must not change, because it is taken from the bytes
    // in their stored form, where "end" and "end\n" are the same.
    json trimmed = submit(server.port, anna.text.substr(0, anna.text.size() - 1), 200);
    EXPECT_EQ(again["id"], first["id"]);
    EXPECT_EQ(trimmed["id"], first["id"]);
    EXPECT_EQ(again["new"], false);
    json listed = table(server.port, 3);
    ASSERT_EQ(listed["entries"].size(), 2u);
    EXPECT_EQ(listed["entries"][0]["id"], first["id"]);
    EXPECT_EQ(listed["entries"][0]["rank"], 1);
    EXPECT_EQ(listed["entries"][1]["rank"], 2);
    EXPECT_EQ(listed["more"], false);
    // Only the length of the date is checked, since its value depends on when the test runs.
    EXPECT_EQ(listed["entries"][0]["date"].get<std::string>().size(), 20u);

    http_reply replay =
        http_call(server.port, "GET", "/api/v1/replays/" + first["id"].get<std::string>());
    EXPECT_EQ(replay.status, 200);
    // The replay is served back byte for byte as first sent, which lets anyone prove it again.
    EXPECT_EQ(replay.body, anna.text);
    EXPECT_EQ(replay.header("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(
        http_call(server.port, "GET", "/api/v1/replays/0123456789abcdef0123456789abcdef").status,
        404);
    // %2f is an encoded slash, so this asks for a path that climbs out of the replays; it must be
    // answered as an unknown replay.
    EXPECT_EQ(http_call(server.port, "GET", "/api/v1/replays/..%2fetc").status, 404);

    http_reply health = http_call(server.port, "GET", "/healthz");
    EXPECT_EQ(health.status, 200);
    // The server names its storage with the same words as the test parameters, so the parameter
    // strings cannot be changed freely.
    EXPECT_EQ(json::parse(health.body)["storage"], GetParam());
    EXPECT_EQ(stop_server(server), 0);
}

TEST_P(world_table, forged_and_malformed_replays_are_refused_and_nothing_is_listed) {
    server_process server;
    start(server);
    made_replay genuine = make_replay(3, "Forger");
    // Changes the first place where `from` occurs. `from` must be in the text, as
    // std::string::replace throws when find gives npos. "keys " becoming "keys 1" puts a digit
    // before the count, so "keys 27" turns into "keys 127".
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = genuine.text;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct forged {
        const char* what;
        std::string body;
        int status;
        const char* error;
    };
    // The error word tells the stages apart: "unreadable" for text that is no replay, "refused"
    // for a readable one that does not prove its claim, "name" for a name outside the rules,
    // "too_large" for a body over the limit. "Sixteen letters!" is one character over the 15
    // accepted. The string with a NUL is built with an explicit length, since otherwise it would
    // end at the NUL.
    const forged cases[] = {
        {"a faster time", replaced("time " + genuine.time, "time 0:00:01.0"), 422, "refused"},
        {"a harder difficulty", replaced("level 3", "level 4"), 422, "refused"},
        {"a key more counted", replaced("keys ", "keys 1"), 422, "refused"},
        {"cut short", genuine.text.substr(0, genuine.text.size() / 2), 422, "unreadable"},
        {"invalid UTF-8", replaced("Forger", "\xff\xfe\xc0\xaf"), 422, "unreadable"},
        {"a NUL byte", replaced("Forger", std::string("For\0ger", 7)), 422, "unreadable"},
        {"empty", "", 422, "unreadable"},
        {"no replay", "GET / HTTP/1.1\r\n\r\n", 422, "unreadable"},
        {"a name too long", replaced("Forger", "Sixteen letters!"), 422, "name"},
        {"1 MB", std::string(1024 * 1024, 'a'), 413, "too_large"},
    };
    for (const forged& f : cases) {
        SCOPED_TRACE(f.what);
        http_reply r = http_call(server.port, "POST", "/api/v1/replays", f.body);
        EXPECT_EQ(r.status, f.status);
        EXPECT_EQ(json::parse(r.body, nullptr, false)["error"], f.error) << r.body;
    }
    // Looks at all eight difficulties, not just the one played, because one forgery claims
    // difficulty 4 and would be listed there if it were accepted.
    for (int level = 1; level <= 8; ++level)
        EXPECT_TRUE(table(server.port, level)["entries"].empty());
}

TEST_P(world_table, names_with_sql_or_html_are_kept_as_typed_and_escaped_where_shown) {
    server_process server;
    start(server);
    // These cover a quote that would end an SQL string, the characters HTML treats specially, a
    // backslash and a DEL byte (both escaped in the replay text), and a name of spaces only, which
    // must not be trimmed.
    const std::string names[] = {"'); DROP TABLE", "<b>x</b>&\"'", "back\\slash\x7f", "  "};
    for (const std::string& name : names) submit(server.port, make_replay(2, name).text, 201);
    // The four games take equal time, and their order is not the matter here, so the names are
    // compared as a set.
    std::set<std::string> listed;
    json entries = table(server.port, 2)["entries"];
    for (auto& e : entries) listed.insert(e["name"].get<std::string>());
    EXPECT_EQ(listed, std::set<std::string>(std::begin(names), std::end(names)));

    http_reply page = http_call(server.port, "GET", "/");
    EXPECT_EQ(page.status, 200);
    // The tag must be absent in raw form as well as present in escaped form; checking just the
    // escaped one would miss a second place on the page that prints the name unescaped.
    EXPECT_EQ(page.body.find("<b>x</b>"), std::string::npos);
    EXPECT_NE(page.body.find("&lt;b&gt;x&lt;/b&gt;&amp;&quot;&#39;"), std::string::npos);
    EXPECT_NE(page.body.find("&#39;); DROP TABLE"), std::string::npos);
    // A find result of 0 means that the policy begins with this directive.
    EXPECT_EQ(page.header("content-security-policy").find("default-src 'none'"), 0u);
}

TEST_P(world_table, ties_go_to_the_earlier_submission_and_pages_follow_on) {
    server_process server;
    start(server);
    // Equal times in the order sent, one slower and one faster.
    for (const char* name : {"first", "second", "third"})
        submit(server.port, make_replay(1, name, 40).text, 201);
    // Difficulty 1 takes 3 keys, so a gap of 40 gives 1.2 s, 60 gives 1.8 s and 20 gives 0.6 s.
    // Each submission is answered before the next is sent, which fixes the order of the ties.
    submit(server.port, make_replay(1, "slower", 60).text, 201);
    json fastest = submit(server.port, make_replay(1, "fastest", 20).text, 201);
    EXPECT_EQ(fastest["rank"], 1);
    json tied = submit(server.port, make_replay(1, "fourth", 40).text, 201);
    // Rank 5 comes after "fastest" and the three equal times sent earlier, and before "slower".
    EXPECT_EQ(tied["rank"], 5);

    std::vector<std::string> order;
    json entries = table(server.port, 1)["entries"];
    for (auto& e : entries) order.push_back(e["name"]);
    EXPECT_EQ(order, (std::vector<std::string>{"fastest", "first", "second", "third", "fourth",
                                               "slower"}));
    // Offset 2 skips "fastest" and "first", so the page starts at rank 3. Ranks count from the top
    // of the whole list, not of the page.
    json page = table(server.port, 1, "?limit=2&offset=2");
    ASSERT_EQ(page["entries"].size(), 2u);
    EXPECT_EQ(page["entries"][0]["name"], "second");
    EXPECT_EQ(page["entries"][0]["rank"], 3);
    EXPECT_EQ(page["more"], true);
    // Offset 4 with limit 2 ends exactly at the sixth and last entry. A full page alone must not
    // be taken as a sign that more follows.
    EXPECT_EQ(table(server.port, 1, "?limit=2&offset=4")["more"], false);
}

TEST_P(world_table, games_faster_than_hands_are_listed_apart_as_assisted) {
    server_process server;
    start(server);
    // The gap decides the speed: 6 hundredths between keys is about 16 keys a second, 4 is 25. The
    // threshold lies somewhere between the two, so both gaps must stay on their own side of it.
    json by_hand = submit(server.port, make_replay(4, "hands", 6).text, 201);    // 16 a second
    json assisted = submit(server.port, make_replay(4, "machine", 4).text, 201); // 25 a second
    EXPECT_EQ(by_hand["assisted"], false);
    EXPECT_EQ(assisted["assisted"], true);
    // Rank 1 is the place in the assisted list, which is counted separately from the plain one.
    EXPECT_EQ(assisted["rank"], 1);
    json plain = table(server.port, 4);
    ASSERT_EQ(plain["entries"].size(), 1u);
    EXPECT_EQ(plain["entries"][0]["name"], "hands");
    json apart = table(server.port, 4, "?assisted=true");
    ASSERT_EQ(apart["entries"].size(), 1u);
    EXPECT_EQ(apart["entries"][0]["name"], "machine");
}

TEST_P(world_table, requests_outside_the_interface_are_answered_plainly) {
    server_process server;
    start(server);
    // A difficulty or path that does not exist is a 404, while a bad value in the query of a good
    // path is a 400. An offset beyond the end is no error: it gives an empty page.
    const std::pair<std::string, int> cases[] = {
        {"/api/v1/tables/0", 404},
        {"/api/v1/tables/9", 404},
        {"/api/v1/tables/x", 404},
        {"/api/v1/tables/1?limit=0", 400},
        {"/api/v1/tables/1?limit=101", 400},
        {"/api/v1/tables/1?offset=-1", 400},
        {"/api/v1/tables/1?assisted=yes", 400},
        {"/api/v2/tables/1", 404},
        {"/api/v1/tables/1?limit=100&offset=100000", 200},
    };
    for (const auto& [target, status] : cases)
        EXPECT_EQ(http_call(server.port, "GET", target).status, status) << target;
    http_reply wrong = http_call(server.port, "DELETE", "/api/v1/replays");
    EXPECT_EQ(wrong.status, 405);
    EXPECT_EQ(wrong.header("allow"), "POST");
    EXPECT_EQ(http_call(server.port, "GET", "/api/v1/replays").status, 405);
    // http_call builds well-formed requests, so malformed text has to go over a plain socket.
    int fd = connect_to(server.port);
    send_all(fd, "NOT HTTP AT ALL\r\n\r\n");
    EXPECT_EQ(parse_reply(read_to_end(fd)).status, 400);
    close(fd);
}

TEST_P(world_table, bodies_over_the_limit_are_refused_from_their_headers) {
    server_process server;
    start(server);
    // The length alone is refused: no byte of the body is ever sent.
    for (const char* expect : {"", "Expect: 100-continue\r\n"}) {
        int fd = connect_to(server.port);
        send_all(fd, std::string("POST /api/v1/replays HTTP/1.1\r\nHost: x\r\n") + expect +
                         "Content-Length: 1048576\r\n\r\n");
        // If the server waited for the body, this read would give up after `patience` and the
        // status would be 0. With the Expect header the first answer must be the 413 itself, not a
        // 100 that invites the body.
        http_reply r = parse_reply(read_to_end(fd));
        close(fd);
        EXPECT_EQ(r.status, 413) << expect;
    }
    // A chunked body is counted as it comes.
    int fd = connect_to(server.port);
    // 8192 bytes is hexadecimal 2000, the size written before each chunk. Eight chunks would make
    // 65536, exactly the limit, so the ninth is the one that goes over it: 73728 bytes with no
    // Content-Length to warn of it.
    std::string chunk(8192, 'a');
    std::string request =
        "POST /api/v1/replays HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 9; ++i) request += "2000\r\n" + chunk + "\r\n";
    send_all(fd, request + "0\r\n\r\n");
    EXPECT_EQ(parse_reply(read_to_end(fd)).status, 413);
    close(fd);
    // At the limit a body is read (and is no replay).
    EXPECT_EQ(http_call(server.port, "POST", "/api/v1/replays", std::string(65536, 'a')).status,
              422);
    // After the refusals the server must still answer others.
    EXPECT_EQ(http_call(server.port, "GET", "/healthz").status, 200);
}

// Waits until the server closes `fd`, sending one more byte of `trickle` (if any) between
// looks; true when it closed, false when it kept the connection past `patience`.
bool closed_by_server(int fd, const std::string& trickle = "") {
    auto give_up = std::chrono::steady_clock::now() + patience;
    std::size_t sent = 0;
    while (std::chrono::steady_clock::now() < give_up) {
        // Each pass sends at most one byte. A failed send means that the other side has gone;
        // MSG_NOSIGNAL turns what would be a SIGPIPE into that failure.
        if (sent < trickle.size() && send(fd, &trickle[sent++], 1, MSG_NOSIGNAL) != 1) return true;
        pollfd look{fd, POLLIN, 0};
        // The 100 ms wait paces the trickle at about ten bytes a second while the server is
        // silent. Bytes of an answer are read and dropped one at a time until recv reports the end
        // or an error. Polling first keeps recv from blocking.
        if (poll(&look, 1, 100) == 1) {
            char byte;
            ssize_t got = recv(fd, &byte, 1, 0);
            if (got <= 0) return true;
        }
    }
    return false;
}

TEST_P(world_table, slow_and_idle_clients_are_cut_off_and_hold_no_thread) {
    server_process server;
    // With one thread, a single client that held it would block the rest, so the health check
    // further down shows that waiting connections do not occupy it.
    start(server, {"--threads", "1", "--request-timeout", "1", "--idle-timeout", "2"});
    int half_sent = connect_to(server.port);
    // The blank line that ends the headers is left out, so this request never becomes complete.
    send_all(half_sent, "GET /healthz HTTP/1.1\r\nHost: x\r\n");
    int idle = connect_to(server.port);
    int trickling = connect_to(server.port);
    // The one thread serves others while those wait.
    EXPECT_EQ(http_call(server.port, "GET", "/healthz").status, 200);
    EXPECT_TRUE(closed_by_server(half_sent));
    EXPECT_TRUE(closed_by_server(idle));
    // A byte every tenth of a second keeps no request alive past its timeout.
    std::string slow_header = "GET /healthz HTTP/1.1\r\nX-Slow: " + std::string(7000, 'a');
    EXPECT_TRUE(closed_by_server(trickling, slow_header));
    for (int fd : {half_sent, idle, trickling}) close(fd);
    EXPECT_EQ(http_call(server.port, "GET", "/healthz").status, 200);
}

TEST_P(world_table, submissions_are_limited_per_client_address) {
    server_process direct, behind_proxy;
    start(direct, {"--submissions-per-minute", "2"});
    start(behind_proxy, {"--submissions-per-minute", "2", "--trusted-proxy", "127.0.0.1"});
    // The body is no replay, so an admitted call is answered 422 and one over the limit 429.
    // Refused replays count against the allowance too: with 2 a minute the third call is limited.
    auto post = [](int port, const std::string& forwarded) {
        std::vector<std::string> headers;
        if (!forwarded.empty()) headers.push_back("X-Forwarded-For: " + forwarded);
        return http_call(port, "POST", "/api/v1/replays", "no replay", headers);
    };
    // From an untrusted peer the header is not believed: each call counts for 127.0.0.1.
    EXPECT_EQ(post(direct.port, "198.51.100.1").status, 422);
    EXPECT_EQ(post(direct.port, "198.51.100.2").status, 422);
    http_reply limited = post(direct.port, "198.51.100.3");
    EXPECT_EQ(limited.status, 429);
    EXPECT_GE(std::stoi(limited.header("retry-after")), 1);
    EXPECT_EQ(json::parse(limited.body)["error"], "rate_limited");
    // Only submissions are limited; reading a table still works for the same address.
    EXPECT_EQ(http_call(direct.port, "GET", "/api/v1/tables/1").status, 200);

    // Behind a trusted proxy each client named by it has an allowance of its own.
    EXPECT_EQ(post(behind_proxy.port, "198.51.100.1, 127.0.0.1").status, 422);
    EXPECT_EQ(post(behind_proxy.port, "203.0.113.9, 198.51.100.1").status, 422);
    EXPECT_EQ(post(behind_proxy.port, "198.51.100.1").status, 429);
    EXPECT_EQ(post(behind_proxy.port, "198.51.100.2").status, 422);
}

TEST_P(world_table, cors_answers_only_the_configured_origins) {
    server_process server;
    start(server, {"--allow-origin", "https://tumbo.example"});
    http_reply allowed =
        http_call(server.port, "GET", "/api/v1/tables/1", "", {"Origin: https://tumbo.example"});
    EXPECT_EQ(allowed.header("access-control-allow-origin"), "https://tumbo.example");
    // Vary tells caches that the answer depends on the origin, so one made for an allowed origin
    // is not reused for another.
    EXPECT_EQ(allowed.header("vary"), "Origin");
    http_reply other = http_call(server.port, "GET", "/api/v1/tables/1", "",
                                 {"Origin: https://elsewhere.example"});
    // A request from another origin is still answered; it only lacks the header without which a
    // browser withholds the answer from the page. The preflight for such an origin is refused with
    // 403.
    EXPECT_EQ(other.status, 200);
    EXPECT_EQ(other.header("access-control-allow-origin"), "");
    http_reply asked =
        http_call(server.port, "OPTIONS", "/api/v1/replays", "",
                  {"Origin: https://tumbo.example", "Access-Control-Request-Method: POST"});
    EXPECT_EQ(asked.status, 204);
    EXPECT_EQ(asked.header("access-control-allow-methods"), "GET, POST");
    EXPECT_EQ(http_call(server.port, "OPTIONS", "/api/v1/replays", "",
                        {"Origin: https://elsewhere.example"})
                  .status,
              403);
}

TEST_P(world_table, two_hundred_concurrent_submissions_lose_nothing_and_rank_right) {
    server_process server;
    start(server, {"--threads", "4"});
    constexpr int count = 200;
    // Sized before the threads start, so each thread writes its own element without a lock and the
    // vector never moves. The joins come before anything is read.
    std::vector<json> answers(count);
    std::vector<std::thread> clients;
    for (int i = 0; i < count; ++i)
        clients.emplace_back([&, i] {
            // Fifty different times, four games at each.
            std::string text =
                make_replay(2, std::string("p").append(std::to_string(i)), 10 + i % 50).text;
            http_reply r = http_call(server.port, "POST", "/api/v1/replays", text);
            // An answer other than 201 leaves a null value, which the main thread later finds with
            // is_object. Parsing happens only for accepted replays, because an exception leaving a
            // thread would end the whole program.
            answers[i] = r.status == 201 ? json::parse(r.body) : json();
        });
    for (std::thread& t : clients) t.join();

    std::vector<json> listed = whole_table(server.port, 2);
    ASSERT_EQ(listed.size(), std::size_t(count));
    std::map<std::string, int> final_rank;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i]["rank"], int(i) + 1);
        final_rank[listed[i]["id"]] = int(i) + 1;
        if (i > 0) {
            // Neighbours may be equal, as four games share each time. A difficulty 2 game has 11
            // keys, so gaps 10 to 59 give fifty distinct times from 1.1 s to 6.4 s.
            EXPECT_LE(tenths_of(listed[i - 1]["time"]), tenths_of(listed[i]["time"]));
        }
    }
    for (int i = 0; i < count; ++i) {
        const json& answer = answers[i];
        ASSERT_TRUE(answer.is_object()) << "a submission was not accepted";
        ASSERT_EQ(final_rank.count(answer["id"]), 1u);
        // A rank can only fall as later games come in; sent again, the game is found at its
        // place in the table.
        EXPECT_LE(answer["rank"].get<int>(), final_rank[answer["id"]]);
        std::string text =
            make_replay(2, std::string("p").append(std::to_string(i)), 10 + i % 50).text;
        EXPECT_EQ(submit(server.port, text, 200)["rank"], final_rank[answer["id"]]);
    }
}

TEST_P(world_table, a_killed_server_loses_no_accepted_entry_and_starts_again) {
    server_process server;
    start(server);
    std::mutex lock;
    // Holds only ids whose 201 reached a client. The server may have stored further entries whose
    // answers were lost with it, so the test later asks that these ids are listed, not that
    // nothing else is.
    std::vector<std::string> accepted;
    std::atomic<bool> server_gone{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c)
        clients.emplace_back([&, c] {
            for (int n = 0; !server_gone; ++n) {
                // The client number times 100000 keeps the names of the eight clients apart, so
                // that each replay is new and is answered 201, not 200.
                std::string name = std::string("k").append(std::to_string(c * 100000 + n));
                http_reply r = http_call(server.port, "POST", "/api/v1/replays",
                                         make_replay(2, name, 10 + n % 40).text);
                // Once the server is killed a call gets no reply and status 0, which ends this
                // client. The flag covers a client that is between two calls at that moment.
                if (r.status != 201) return;
                std::lock_guard guard(lock);
                accepted.push_back(json::parse(r.body)["id"]);
            }
        });
    auto give_up = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < give_up) {
        {
            std::lock_guard guard(lock);
            if (accepted.size() >= 300) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The kill comes before the flag is set, so that clients are still sending when it strikes. It
    // changes only server.pid; the port the threads are reading stays as it is.
    kill_server(server); // with submissions in flight
    server_gone = true;
    for (std::thread& t : clients) t.join();
    // Checked only after the joins: an ASSERT returning earlier would destroy threads still
    // running, which terminates the program.
    ASSERT_GE(accepted.size(), 300u);

    server_process again;
    start(again);
    std::set<std::string> listed;
    for (const json& e : whole_table(again.port, 2)) listed.insert(e["id"].get<std::string>());
    for (const std::string& id : accepted) {
        EXPECT_EQ(listed.count(id), 1u) << id;
        EXPECT_EQ(http_call(again.port, "GET", "/api/v1/replays/" + id).status, 200);
    }
    EXPECT_EQ(stop_server(again), 0);
}

TEST_P(world_table, a_database_of_a_later_schema_is_left_alone) {
    server_process server;
    start(server);
    submit(server.port, make_replay(1, "kept").text, 201);
    // The version is changed from outside only after the server has exited, so the next start is
    // the first to see it.
    EXPECT_EQ(stop_server(server), 0);
    const char* later = "UPDATE schema_version SET version = 99";
    if (GetParam() == "sqlite") {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, later, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    } else {
        ASSERT_TRUE(sql(database, later));
    }
    // A log of its own, so the message searched for can only come from the refused start.
    std::string log = dir + "/later.log";
    EXPECT_EQ(run_to_exit(double_server, {"--listen", "127.0.0.1:0", "--database", database}, log),
              1);
    EXPECT_NE(file_text(log).find("schema is version 99, later than this server's 1"),
              std::string::npos)
        << file_text(log);
}

// The function turns the parameter into the end of the test name, as in
// on/world_table.name/sqlite. GoogleTest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(on, world_table, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(shared_postgresql, two_servers_on_one_database_see_each_others_entries) {
    std::string database = fresh_postgres_database();
    ASSERT_FALSE(database.empty());
    std::string dir = scratch_directory("tumbo-two");
    server_process a, b;
    std::vector<std::string> args = {"--database", database, "--submissions-per-minute", "0"};
    ASSERT_TRUE(start_server(a, double_server, args, dir + "/a.log"));
    ASSERT_TRUE(start_server(b, double_server, args, dir + "/b.log"));

    json from_a = submit(a.port, make_replay(4, "via a").text, 201);
    json from_b = submit(b.port, make_replay(4, "via b", 10).text, 201);
    // Difficulty 4 takes 59 keys, so "via b" at a gap of 10 needs 5.9 s against 11.8 s for "via
    // a".
    EXPECT_EQ(from_b["rank"], 1); // ranked against what the other server took
    EXPECT_EQ(http_call(b.port, "GET", "/api/v1/replays/" + from_a["id"].get<std::string>()).status,
              200);
    // The same game sent to both is one entry.
    submit(a.port, make_replay(4, "via b", 10).text, 200);

    std::vector<std::thread> clients;
    for (int i = 0; i < 100; ++i)
        clients.emplace_back([&, i] {
            // Odd numbers go to a, even ones to b. The names differ, so the 100 games are 100 new
            // entries, with twenty at each of five gaps. The two sent before make up the 102.
            int port = i % 2 ? a.port : b.port;
            http_call(port, "POST", "/api/v1/replays",
                      make_replay(4, "both" + std::to_string(i), 15 + i % 5).text);
        });
    for (std::thread& t : clients) t.join();
    std::vector<json> seen_by_a = whole_table(a.port, 4), seen_by_b = whole_table(b.port, 4);
    EXPECT_EQ(seen_by_a.size(), 102u);
    // Compares whole entries in order, so ranks, dates and the order of equal times must agree
    // between the two servers, not just the set of games.
    EXPECT_EQ(seen_by_a, seen_by_b);
    std::filesystem::remove_all(dir);
}

// The verifier processes of a server: its one child, the spawner, and the spawner's children.
struct verifier_processes {
    pid_t spawner = 0;
    std::vector<pid_t> verifiers;
};

verifier_processes processes_of(const server_process& server) {
    verifier_processes found;
    const std::vector<pid_t> children = children_of(server.pid);
    // Unless the server has exactly one living child, the result stays empty, and the callers'
    // checks on the number of verifiers fail. That is also what a server started with no verifiers
    // gives.
    if (children.size() != 1) return found;
    found.spawner = children[0];
    found.verifiers = children_of(found.spawner);
    return found;
}

// Fixture for the tests that look at the server's child processes. It always uses SQLite in its
// own directory and takes the number of verifiers as the text of the option.
class verifier_pool : public ::testing::Test {
  protected:
    std::string dir = scratch_directory("tumbo-pool");
    void TearDown() override { std::filesystem::remove_all(dir); }

    void start(server_process& server, const std::string& verifiers) {
        ASSERT_TRUE(start_server(server, double_server,
                                 {"--database", dir + "/world.sqlite", "--submissions-per-minute",
                                  "0", "--verifiers", verifiers},
                                 dir + "/server.log"))
            << file_text(dir + "/server.log");
    }
    std::string log() const { return file_text(dir + "/server.log"); }
};

TEST_F(verifier_pool, a_verifier_killed_while_it_waits_loses_nothing_and_is_replaced) {
    server_process server;
    start(server, "3");
    const verifier_processes before = processes_of(server);
    ASSERT_EQ(before.verifiers.size(), 3u);
    // The name comes from /proc, where Linux keeps at most 15 characters; the spawner's and the
    // verifiers' names both fit.
    EXPECT_EQ(status_of(before.spawner).name, "tumbo-spawner");

    // The helpers hold the standard streams and one socket each, and nothing the server holds:
    // no database, no listening socket, no connection.
    std::set<std::string> servers_own;
    // Descriptors 0 to 2 are left out because the helpers share the standard streams. Sockets
    // appear as "socket:[number]", so a shared socket would show up as an equal name.
    for (const auto& [fd, what] : descriptors_of(server.pid))
        if (fd > 2) servers_own.insert(what);
    std::vector<pid_t> helpers = before.verifiers;
    helpers.push_back(before.spawner);
    for (pid_t helper : helpers) {
        const std::map<int, std::string> held = descriptors_of(helper);
        // Four descriptors: 0, 1, 2 and the socket at 3. A descriptor leaked from the server into
        // a helper would raise the count.
        ASSERT_EQ(held.size(), 4u) << helper;
        EXPECT_EQ(held.at(3).rfind("socket:", 0), 0u) << held.at(3);
        EXPECT_EQ(servers_own.count(held.at(3)), 0u) << held.at(3);
        if (helper != before.spawner) {
            EXPECT_EQ(status_of(helper).name, "tumbo-verifier");
        }
    }

    const pid_t killed = before.verifiers[1];
    kill(killed, SIGKILL);
    // A zombie counts as ended here, since its parent may not reap it until a submission comes
    // across it. Once the submissions are done, the state must be 0, which means reaped.
    ASSERT_TRUE(await_state([&] { return has_ended(killed); }));
    // Each verifier takes its turn: the next submissions find the killed one, put another in
    // its place, and are all proved.
    for (int i = 0; i < 6; ++i)
        submit(server.port,
               make_replay(2, std::string("after").append(std::to_string(i)), 20 + i).text, 201);
    const verifier_processes after = processes_of(server);
    EXPECT_EQ(after.spawner, before.spawner);
    EXPECT_EQ(after.verifiers.size(), 3u);
    EXPECT_EQ(std::count(after.verifiers.begin(), after.verifiers.end(), killed), 0);
    EXPECT_EQ(status_of(killed).state, 0) << "the killed verifier is reaped";
    EXPECT_EQ(table(server.port, 2)["entries"].size(), 6u);
    EXPECT_NE(log().find("a verifier process ended while it waited"), std::string::npos);
    EXPECT_EQ(stop_server(server), 0);
}

TEST_F(verifier_pool, a_verifier_that_ends_or_hangs_on_a_replay_fails_that_replay_alone) {
    // Every proof spins for a minute: to the server, a verifier that hangs.
    setenv("TUMBO_VERIFY_COST_US", "60000000", 1);
    server_process server;
    start(server, "2");
    // The server has inherited the setting when it was started, so removing it now affects only
    // servers started later. Left in place, it would slow the tests that follow.
    unsetenv("TUMBO_VERIFY_COST_US");
    const verifier_processes before = processes_of(server);
    ASSERT_EQ(before.verifiers.size(), 2u);

    // Killed while it proves: that replay is answered as a failure of the verifier.
    http_reply killed_answer;
    // The call blocks until the server answers, so it runs in a thread of its own while this one
    // looks for the busy verifier. The answer is read only after the join.
    std::thread client([&] {
        killed_answer =
            http_call(server.port, "POST", "/api/v1/replays", make_replay(2, "killed").text);
    });
    pid_t proving = 0;
    // The verifier that is proving is known by its CPU time: it spins and soon passes 5 ticks,
    // while the waiting one uses next to none.
    EXPECT_TRUE(await_state([&] {
        for (pid_t pid : before.verifiers)
            if (status_of(pid).cpu_ticks >= 5) proving = pid;
        return proving != 0;
    }));
    // Zero must not reach kill: kill(0, ...) signals the caller's whole process group, this test
    // program included.
    if (proving != 0) kill(proving, SIGKILL);
    client.join();
    EXPECT_EQ(killed_answer.status, 500) << killed_answer.body;
    EXPECT_EQ(json::parse(killed_answer.body, nullptr, false)["error"], "verifier");

    // Given up after its time: killed, replaced, and the replay answered the same.
    http_reply late =
        http_call(server.port, "POST", "/api/v1/replays", make_replay(2, "late").text);
    EXPECT_EQ(late.status, 500) << late.body;
    EXPECT_EQ(json::parse(late.body, nullptr, false)["error"], "verifier");

    const verifier_processes after = processes_of(server);
    EXPECT_EQ(after.spawner, before.spawner);
    ASSERT_EQ(after.verifiers.size(), 2u);
    // Both first verifiers must be gone: one was killed by the test, the other given up on the
    // second replay. This rests on the verifiers taking turns, so that the second replay does not
    // go to the replacement.
    for (pid_t pid : before.verifiers) EXPECT_EQ(status_of(pid).state, 0) << pid;
    EXPECT_TRUE(table(server.port, 2)["entries"].empty());
    EXPECT_NE(log().find("a verifier process ended before it answered"), std::string::npos);
    EXPECT_NE(log().find("a verifier process did not answer within 10 s"), std::string::npos);
    EXPECT_EQ(http_call(server.port, "GET", "/healthz").status, 200);
}

TEST_F(verifier_pool, the_verifier_processes_end_with_the_server_stopped_or_killed) {
    for (bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "stopped" : "killed");
        server_process server;
        start(server, "2");
        verifier_processes helpers = processes_of(server);
        ASSERT_EQ(helpers.verifiers.size(), 2u);
        // The spawner joins the list so that the loops below check it along with its verifiers.
        helpers.verifiers.push_back(helpers.spawner);
        if (stopped) {
            // Stopped, the server waits for them: they are gone when it has exited.
            EXPECT_EQ(stop_server(server), 0);
            for (pid_t pid : helpers.verifiers) EXPECT_EQ(status_of(pid).state, 0) << pid;
        } else {
            // A killed server can wait for nobody, so its helpers have to notice and end by
            // themselves. That takes a moment, and a zombie counts as ended because the server is
            // no longer there to reap its child.
            kill_server(server);
            for (pid_t pid : helpers.verifiers)
                EXPECT_TRUE(await_state([&] { return has_ended(pid); })) << pid;
        }
    }
}

// The real tumbo-server, with the game's own verifier: replays the game recorded (a won game
// played by tumbo-headless, and ones written as the game writes them) are listed, the same one
// sent twice is one entry, what is served back proves itself with tumbo-headless --verify, and
// every forgery is refused with the verifier's reason while the table stays as it was.
std::string recorded_replay(const std::string& dir) {
    // The game plays in a copy of its directory, so that its script and its replays do not end up
    // in the original.
    const std::string play = dir + "/play";
    std::filesystem::create_directories(play);
    for (const auto& item : std::filesystem::directory_iterator(TUMBO_PLAY_DIR))
        std::filesystem::copy(item.path(), play + "/" + item.path().filename().string());
    // The stream is a temporary, closed at the end of the statement, so the script is completely
    // written before the game reads it.
    std::ofstream(play + "/win.scr") << "key Esc\nwait 3000\nkey z\nkey 1\nkey s\nwait 8000\n"
                                        "key Enter\nwait 310\nkey Left\nwait 270\nkey Enter\n"
                                        "wait 3000\ntype Rec\nkey Enter\nwait 500\nkey Enter\n"
                                        "wait 2000\nkey k\n";
    std::string command = "cd '";
    command += play;
    command += "' && '" TUMBO_BUILD_DIR "/tumbo-headless' win.scr >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return "";
    // Returns the first replay found; the run is expected to leave one. A failed run or an empty
    // directory gives the empty string, which the caller's ASSERT reports.
    for (const auto& item : std::filesystem::directory_iterator(play + "/replays"))
        return file_text(item.path().string());
    return "";
}

// Writes the served bytes to a file and lets tumbo-headless judge them; exit status 0 means
// proved. Its standard error is left visible to explain a failure.
bool proves_itself(const std::string& dir, const std::string& replay) {
    const std::string file = dir + "/served.tumbo-replay";
    std::ofstream(file) << replay;
    std::string command = "'" TUMBO_BUILD_DIR "/tumbo-headless' --verify '";
    command += file;
    command += "' >/dev/null";
    return std::system(command.c_str()) == 0;
}

TEST(real_server, proves_what_it_lists_and_refuses_forgeries) {
    std::string dir = scratch_directory("tumbo-real");
    const std::string recorded = recorded_replay(dir);
    ASSERT_FALSE(recorded.empty()) << "tumbo-headless kept no replay";
    server_process server;
    ASSERT_TRUE(start_server(server, real_server,
                             {"--database", dir + "/world.sqlite", "--submissions-per-minute", "0"},
                             dir + "/server.log"))
        << file_text(dir + "/server.log");

    http_reply r = http_call(server.port, "POST", "/api/v1/replays", recorded);
    ASSERT_EQ(r.status, 201) << r.body;
    const std::string id = json::parse(r.body)["id"];
    r = http_call(server.port, "POST", "/api/v1/replays", recorded);
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(json::parse(r.body)["id"], id);
    r = http_call(server.port, "GET", "/api/v1/replays/" + id, "");
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(proves_itself(dir, r.body));

    const made_replay eight = make_replay(8, "Osem");
    r = http_call(server.port, "POST", "/api/v1/replays", eight.text);
    EXPECT_EQ(r.status, 201) << r.body;

    struct forgery {
        const char* what;
        std::string text;
    };
    const made_replay three = make_replay(3, "Tri");
    // Builds the same game as `three` with one thing changed, so a refusal can be put down to that
    // change. The lambdas passed in must capture nothing, or they would not convert to a function
    // pointer.
    const auto forged = [](void (*change)(replay_forgery&)) {
        replay_forgery how;
        change(how);
        return make_replay(3, "Tri", 20, 0, how).text;
    };
    // The genuine game has 27 keys 20 hundredths apart, 5.4 s. With the last key 10 hundredths
    // later it really takes 5.5 s but still claims 5.4, the smallest difference the time format
    // can show.
    const forgery forgeries[] = {
        {"a claimed time changed", forged([](replay_forgery& f) { f.claimed_time = "0:00:00.1"; })},
        {"the last key a tenth later", forged([](replay_forgery& f) { f.last_key_later = 10; })},
        {"a key removed", forged([](replay_forgery& f) { f.last_key_dropped = true; })},
        {"the difficulty changed", forged([](replay_forgery& f) { f.claimed_level = 4; })},
        {"cut short", three.text.substr(0, three.text.size() / 2)},
    };
    for (const forgery& f : forgeries) {
        SCOPED_TRACE(f.what);
        // Guards the test itself: a forgery equal to the genuine text would be a good replay, and
        // its check would mean nothing.
        ASSERT_NE(f.text, three.text);
        r = http_call(server.port, "POST", "/api/v1/replays", f.text);
        EXPECT_EQ(r.status, 422) << r.body;
        EXPECT_FALSE(json::parse(r.body)["reason"].get<std::string>().empty());
    }
    // The genuine difficulty 3 game is never sent, so an entry here could only be a forgery. The
    // recorded game is the single entry of difficulty 1.
    EXPECT_TRUE(table(server.port, 3)["entries"].empty());
    EXPECT_EQ(table(server.port, 1)["entries"].size(), 1u);
    // 255 moves take 1019 keys; at 20 hundredths each that is 203.8 s, listed as 0:03:23.8.
    EXPECT_EQ(table(server.port, 8)["entries"][0]["time"], eight.time);
    EXPECT_EQ(stop_server(server), 0);
    std::filesystem::remove_all(dir);
}

// Without the date the server took it, the answer to a submission as it reads.
json answer_of(const http_reply& reply) {
    json body = json::parse(reply.body, nullptr, false);
    body.erase("date");
    // An error answer has no "around"; the lookup then adds a null, over which the loop runs zero
    // times. Both servers' answers are treated the same way, so the comparison still holds.
    for (json& entry : body["around"]) entry.erase("date");
    return {{"status", reply.status}, {"body", body}};
}

TEST(real_server, proves_in_its_verifier_processes_as_in_its_own) {
    std::string dir = scratch_directory("tumbo-pooled");
    server_process in_process, pooled;
    // Each server gets its own database, so both go through the same sequence from an empty table
    // and must give the same ranks. With "0" verifiers the server proves in its own process and
    // has no children.
    for (auto [server, verifiers] : {std::pair{&in_process, "0"}, std::pair{&pooled, "2"}})
        ASSERT_TRUE(start_server(*server, real_server,
                                 {"--database", dir + "/world-" + verifiers + ".sqlite",
                                  "--submissions-per-minute", "0", "--verifiers", verifiers},
                                 dir + "/server.log"))
            << file_text(dir + "/server.log");
    EXPECT_TRUE(children_of(in_process.pid).empty());

    const auto forged = [](int level, void (*change)(replay_forgery&)) {
        replay_forgery how;
        change(how);
        return make_replay(level, "Forger", 20, 0, how).text;
    };
    const std::string three = make_replay(3, "Tri").text;
    // Mixes accepted, assisted, wrongly named, forged and unreadable replays, so that the kinds of
    // verdict a verifier process sends back are compared with the direct ones, reasons included.
    const std::string replays[] = {
        make_replay(1, "One").text,
        make_replay(3, "Tri", 25, 150).text,
        make_replay(8, "Osem").text,
        make_replay(4, "machine", 4).text, // assisted
        three,                             // again: listed already
        make_replay(2, "Sixteen letters!").text,
        forged(3, [](replay_forgery& f) { f.claimed_time = "0:00:00.1"; }),
        forged(5, [](replay_forgery& f) { f.last_key_later = 10; }),
        forged(3, [](replay_forgery& f) { f.last_key_dropped = true; }),
        forged(3, [](replay_forgery& f) { f.claimed_level = 4; }),
        three.substr(0, three.size() / 2),
        "tumbo-replay 2\n",
        "no replay",
    };
    for (const std::string& replay : replays) {
        SCOPED_TRACE(replay.substr(0, 80));
        const json expected =
            answer_of(http_call(in_process.port, "POST", "/api/v1/replays", replay));
        // The order of the list matters as much as its contents: each replay is sent to both
        // servers before the next, which keeps their tables equal at each step.
        EXPECT_EQ(answer_of(http_call(pooled.port, "POST", "/api/v1/replays", replay)), expected);
    }
    // Equal answers could also be equal failures, so the tables are checked to hold the games that
    // should have been accepted.
    EXPECT_EQ(table(pooled.port, 8)["entries"].size(), 1u);
    EXPECT_EQ(table(pooled.port, 4, "?assisted=true")["entries"].size(), 1u);
    std::filesystem::remove_all(dir);
}

TEST(real_server, answers_many_concurrent_submissions_from_its_verifier_processes) {
    std::string dir = scratch_directory("tumbo-burst");
    server_process server;
    ASSERT_TRUE(start_server(server, real_server,
                             {"--database", dir + "/world.sqlite", "--submissions-per-minute", "0",
                              "--verifiers", "3", "--threads", "8"},
                             dir + "/server.log"))
        << file_text(dir + "/server.log");
    // Games of every difficulty proved side by side, every fourth a forgery.
    constexpr int count = 160;
    std::vector<http_reply> answers(count);
    std::vector<std::thread> clients;
    // The number alone fixes the game. Numbers leaving 3 when divided by 4 are forgeries, and
    // those fall on difficulties 4 and 8 only: 3 gives 1 + 3 = 4, 7 gives 1 + 7 = 8. Those two
    // tables stay empty, while the other six get 20 entries each.
    const auto game = [](int i) {
        replay_forgery how;
        if (i % 4 == 3) how.claimed_time = "0:00:00.1";
        return make_replay(1 + i % 8, std::string("g").append(std::to_string(i)), 15 + i % 20, 0,
                           how)
            .text;
    };
    for (int i = 0; i < count; ++i)
        clients.emplace_back([&, i] {
            answers[std::size_t(i)] = http_call(server.port, "POST", "/api/v1/replays", game(i));
        });
    for (std::thread& t : clients) t.join();
    // Nine elements so that the difficulty can be the index; element 0 is unused.
    std::array<std::size_t, 9> listed_per_level{};
    for (int i = 0; i < count; ++i) {
        const http_reply& r = answers[std::size_t(i)];
        if (i % 4 == 3) {
            EXPECT_EQ(r.status, 422) << i << r.body;
            EXPECT_EQ(json::parse(r.body, nullptr, false)["error"], "refused") << i;
        } else {
            EXPECT_EQ(r.status, 201) << i << r.body;
            // Counts what should be listed from the numbers, not from the answers, so an accepted
            // replay missing from its table shows up below.
            ++listed_per_level[std::size_t(1 + i % 8)];
        }
    }
    for (int level = 1; level <= 8; ++level)
        EXPECT_EQ(whole_table(server.port, level).size(), listed_per_level[std::size_t(level)]);
    EXPECT_EQ(stop_server(server), 0);
    std::filesystem::remove_all(dir);
}

} // namespace
