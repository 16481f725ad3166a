// The world table in a PostgreSQL database that any number of servers may share: every entry,
// its order and its rank live in the database alone. Each call borrows a connection of the
// pool and runs prepared statements with bound parameters.
#include "server/store_postgres.h"

#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <mutex>

namespace {

// Runs the table's inserts, rank lookups, pages and replay reads as named prepared statements over
// libpq. Opening first migrates the schema on a bare connection, then prepares the statements on
// the first connection of the pool. After that each call goes through `run`, which borrows an idle
// connection or opens another and hands back a PGresult that the caller must free. An addition is
// a chain of such calls: insert, find with the rank, better side, worse side. The calls share the
// list of idle connections, which a mutex guards.
struct prepared {
    const char* name;
    const char* sql;
    int parameters;
};

// The entry and its time's tally in one statement, so that they are never apart.
constexpr prepared insert_entry = {
    "insert_entry",
    "WITH added AS (INSERT INTO entries (id, level, tenths, time_text, name, assisted,"
    " busiest_second, program, submitted_ms, replay)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)"
    " ON CONFLICT (id) DO NOTHING RETURNING level, assisted, tenths)"
    " INSERT INTO times (level, assisted, tenths, entries)"
    " SELECT level, assisted, tenths, 1 FROM added"
    " ON CONFLICT (level, assisted, tenths) DO UPDATE SET entries = times.entries + 1",
    10};
// The rank is counted in the same statement, so on the same snapshot as the entry.
constexpr prepared find_entry = {
    "find_entry",
    "SELECT e.level, e.assisted, e.name, e.time_text, e.submitted_ms, e.seq, e.tenths,"
    " 1 + COALESCE((SELECT SUM(t.entries) FROM times t WHERE t.level = e.level"
    " AND t.assisted = e.assisted AND t.tenths < e.tenths), 0)"
    " + (SELECT COUNT(*) FROM entries b WHERE b.level = e.level AND b.assisted = e.assisted"
    " AND b.tenths = e.tenths AND b.seq < e.seq)"
    " FROM entries e WHERE e.id = $1",
    1};
// `seq` after `tenths` gives equal times a fixed order from one page to the next. postgres_table
// reads the columns by position, so their order here matters.
constexpr prepared table_page = {
    "table_page",
    "SELECT id, name, time_text, submitted_ms FROM entries WHERE level = $1 AND assisted = $2"
    " ORDER BY tenths, seq LIMIT $3 OFFSET $4",
    4};
// The pair comparison means a better time, or the same time submitted earlier: next to an entry at
// (100, 7) both (99, 50) and (100, 6) qualify. The descending order makes LIMIT keep the nearest
// ones; ascending, it would keep the best of the whole list.
constexpr prepared better_neighbours = {
    "better_neighbours",
    "SELECT id, name, time_text, submitted_ms FROM entries WHERE level = $1 AND assisted = $2"
    " AND (tenths, seq) < ($3, $4) ORDER BY tenths DESC, seq DESC LIMIT $5",
    5};
// Ascending order is nearest first on this side. The parameters and columns must match those of
// better_neighbours, because one function binds and reads both.
constexpr prepared worse_neighbours = {
    "worse_neighbours",
    "SELECT id, name, time_text, submitted_ms FROM entries WHERE level = $1 AND assisted = $2"
    " AND (tenths, seq) > ($3, $4) ORDER BY tenths, seq LIMIT $5",
    5};
constexpr prepared replay_text = {"replay_text", "SELECT replay FROM entries WHERE id = $1", 1};
constexpr prepared ping_database = {"ping_database", "SELECT 1", 0};
// open_connection prepares just what is listed here, so a statement left out would be unknown to
// the database when `run` names it. The size has to match too: a missing entry would be a null
// pointer that the preparing loop dereferences.
constexpr std::array<const prepared*, 7> statements = {
    &insert_entry,     &find_entry,  &table_page,   &better_neighbours,
    &worse_neighbours, &replay_text, &ping_database};

// Step N takes the schema from version N to N + 1. `seq` numbers the submissions in the order
// the database took them, whichever server they came through; it breaks ties between equal
// times. `times` counts the entries of each time, so that a rank is a sum over the distinct
// better times and a count of the ties, however long the table.
constexpr std::array<const char*, store_schema> migrations = {
    "CREATE TABLE entries ("
    " seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " id text NOT NULL UNIQUE,"
    " level smallint NOT NULL CHECK (level BETWEEN 1 AND 8),"
    " tenths integer NOT NULL,"
    " time_text text NOT NULL,"
    " name text NOT NULL,"
    " assisted boolean NOT NULL,"
    " busiest_second integer NOT NULL,"
    " program text NOT NULL,"
    " submitted_ms bigint NOT NULL,"
    " replay text NOT NULL);"
    "CREATE INDEX entries_by_rank ON entries (level, assisted, tenths, seq);"
    "CREATE TABLE times ("
    " level smallint NOT NULL,"
    " assisted boolean NOT NULL,"
    " tenths integer NOT NULL,"
    " entries bigint NOT NULL,"
    " PRIMARY KEY (level, assisted, tenths));",
};

// Any number for the advisory lock that keeps two servers from migrating at once.
constexpr long long migration_lock = 0x74756d626f;

// Owns one libpq connection. Copying is off because two owners would both finish the same PGconn;
// PQfinish accepts null, so one that was never opened can be destroyed as well.
struct connection {
    PGconn* pg = nullptr;
    connection() = default;
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;
    ~connection() { PQfinish(pg); }
};

// A result freed when it goes out of scope.
struct result {
    PGresult* r;
    explicit result(PGresult* from) : r(from) {}
    result(const result&) = delete;
    result& operator=(const result&) = delete;
    ~result() { PQclear(r); }
    // COMMAND_OK is the answer to a statement without rows and TUPLES_OK to one with a row set,
    // even an empty one, so this does not tell whether a row was found. A null result counts as a
    // failure, since PQresultStatus reports a fatal error for it.
    bool ok() const {
        auto status = PQresultStatus(r);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }
    std::string text(int row, int column) const {
        return std::string(PQgetvalue(r, row, column),
                           static_cast<std::size_t>(PQgetlength(r, row, column)));
    }
};

// Returns false in every case, so that callers can write `ok || fail(...)`. It must run before the
// connection is used again, because the next command replaces the message. libpq ends its messages
// with a newline, which is taken off here.
bool fail(PGconn* pg, std::string& error) {
    error = std::string("postgresql: ") + PQerrorMessage(pg);
    while (!error.empty() && error.back() == '\n') error.pop_back();
    return false;
}

bool exec(PGconn* pg, const char* sql, std::string& error) {
    result r(PQexec(pg, sql));
    return r.ok() || fail(pg, error);
}

// Works in one transaction: a new database starts at version 0, runs migrations[0] and is then
// marked 1, while one already at 1 runs no step and skips the update. PostgreSQL rolls back table
// creation too, so a failed step leaves no half-built schema.
bool migrate(PGconn* pg, std::string& error) {
    if (!exec(pg, "BEGIN", error)) return false;
    // Taken before the version is read, or two servers starting together could both see 0 and run
    // the same step. The lock belongs to the transaction, so COMMIT or ROLLBACK frees it.
    std::string lock = "SELECT pg_advisory_xact_lock(" + std::to_string(migration_lock) + ")";
    bool ok =
        exec(pg, lock.c_str(), error) &&
        exec(pg, "CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)", error);
    int version = 0;
    if (ok) {
        result r(PQexec(pg, "SELECT version FROM schema_version"));
        ok = r.ok() || fail(pg, error);
        // No row means that no version was ever recorded; `version` stays 0 and the steps run from
        // the first.
        if (ok && PQntuples(r.r) == 0)
            ok = exec(pg, "INSERT INTO schema_version VALUES (0)", error);
        else if (ok)
            version = std::stoi(r.text(0, 0));
    }
    if (ok && version > store_schema) {
        error = "the database's schema is version " + std::to_string(version) +
                ", later than this server's " + std::to_string(store_schema) +
                ": it needs a newer tumbo-server";
        ok = false;
    }
    for (int step = version; ok && step < store_schema; ++step)
        ok = exec(pg, migrations[step], error);
    if (ok && version != store_schema) {
        std::string update = "UPDATE schema_version SET version = " + std::to_string(store_schema);
        ok = exec(pg, update.c_str(), error);
    }
    if (ok) return exec(pg, "COMMIT", error);
    // The rollback reports into a string of its own, so `error` keeps the failure that led here.
    std::string ignored;
    exec(pg, "ROLLBACK", ignored);
    return false;
}

// The server's own statements raise no notice worth a line in its log.
void quiet(PGconn* pg) {
    PQsetNoticeProcessor(
        pg, [](void*, const char*) {}, nullptr);
}

// Returns a connection ready for the pool. Prepared statements belong to one database session, so
// every new connection has to prepare them again before `run` can name them.
std::unique_ptr<connection> open_connection(const std::string& url, std::string& error) {
    auto c = std::make_unique<connection>();
    c->pg = PQconnectdb(url.c_str());
    quiet(c->pg);
    // PQconnectdb hands back an object even when connecting fails; the message is read from it
    // before `c` frees it.
    if (PQstatus(c->pg) != CONNECTION_OK) {
        fail(c->pg, error);
        return nullptr;
    }
    for (const prepared* p : statements) {
        result r(PQprepare(c->pg, p->name, p->sql, p->parameters, nullptr));
        if (!r.ok()) {
            fail(c->pg, error);
            return nullptr;
        }
    }
    return c;
}

} // namespace

// The lock guards `idle` alone; `url` is set while opening and not changed afterwards. A lent
// connection is absent from the list, and `borrowed` refers back to this object, so every call
// must have ended before it is deleted.
struct postgres_db {
    std::string url;
    std::mutex lock;
    std::vector<std::unique_ptr<connection>> idle;
};

void postgres_closer::operator()(postgres_db* db) const {
    delete db;
}

namespace {

// A connection lent to one call; one that broke is not given back.
struct borrowed {
    postgres_db& db;
    std::unique_ptr<connection> c;
    // Takes the connection given back last, or opens one when none is idle, so the pool grows with
    // the calls that overlap. When opening fails `c` is null and `error` is set, which the caller
    // must check.
    borrowed(postgres_db& owner, std::string& error) : db(owner) {
        {
            // Held for the list only: connecting below can be slow and must not hold up calls that
            // would find an idle connection.
            std::lock_guard guard(db.lock);
            if (!db.idle.empty()) {
                c = std::move(db.idle.back());
                db.idle.pop_back();
            }
        }
        // PQstatus sends nothing to the database; it repeats what the last use found. A connection
        // cut while it lay idle can pass this test and fail only in `run`.
        if (c && PQstatus(c->pg) != CONNECTION_OK) c.reset();
        if (!c) c = open_connection(db.url, error);
    }
    borrowed(const borrowed&) = delete;
    borrowed& operator=(const borrowed&) = delete;
    ~borrowed() {
        if (!c || PQstatus(c->pg) != CONNECTION_OK) return;
        std::lock_guard guard(db.lock);
        db.idle.push_back(std::move(c));
    }
};

// Runs a prepared statement with text parameters. A connection that broke (the database
// restarted, a proxy dropped it) is replaced and the statement tried once more: every
// statement here may safely run twice.
template <std::size_t n>
bool run(postgres_db& db, const prepared& statement, const std::array<std::string, n>& values,
         PGresult*& out, std::string& error) {
    std::array<const char*, n> pointers{};
    std::array<int, n> lengths{};
    for (std::size_t i = 0; i < n; ++i) {
        pointers[i] = values[i].c_str();
        lengths[i] = static_cast<int>(values[i].size());
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Declared inside the loop, so the connection of a failed attempt is given back or closed
        // before the next attempt borrows one.
        borrowed b(db, error);
        if (!b.c) return false;
        // Null formats and a result format of 0 make parameters and results plain text, which is
        // why callers build numbers with to_string and read them with stoi. An empty parameter
        // list is passed as null arrays.
        out =
            PQexecPrepared(b.c->pg, statement.name, static_cast<int>(n),
                           n ? pointers.data() : nullptr, n ? lengths.data() : nullptr, nullptr, 0);
        auto status = PQresultStatus(out);
        // A PGresult lives apart from its connection, so the caller may read it after `b` has
        // returned the connection to the pool. The caller also has to clear it.
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
        fail(b.c->pg, error);
        PQclear(out);
        out = nullptr;
        // A connection that is still sound means that the statement itself failed, which is not
        // tried again. A broken one goes round once more; if that fails too, `error` holds the
        // later message.
        if (PQstatus(b.c->pg) == CONNECTION_OK) return false;
    }
    return false;
}

// An entry as listed, with its place in the index.
struct found_entry {
    listed_entry listed;
    // This and `tenths` stay in the text form the database sent, because their one use is as text
    // parameters of the neighbour queries.
    std::string seq;
    std::string tenths;
};

// False means that the database failed; an unknown id gives true with `entry` empty. The rank
// arrives computed: behind two entries at 100 tenths, three at 105 and one earlier submission tied
// at 110, it is 1 + 5 + 1 = 7.
bool find(postgres_db& db, std::string_view id, std::optional<found_entry>& entry,
          std::string& error) {
    entry.reset();
    PGresult* out = nullptr;
    if (!run(db, find_entry, std::array<std::string, 1>{std::string(id)}, out, error)) return false;
    result r(out);
    if (PQntuples(r.r) == 0) return true;
    listed_entry e;
    e.id = std::string(id);
    e.level = std::stoi(r.text(0, 0));
    // PostgreSQL writes a boolean as "t" or "f" in text results, though it accepts "true" and
    // "false" as parameters.
    e.assisted = r.text(0, 1) == "t";
    e.name = r.text(0, 2);
    e.time_text = r.text(0, 3);
    e.submitted_ms = std::stoll(r.text(0, 4));
    e.rank = std::stoi(r.text(0, 7));
    entry = found_entry{std::move(e), r.text(0, 5), r.text(0, 6)};
    return true;
}

// Up to `count` entries next to `f` on the better (`step` -1) or the worse side (+1), nearest
// first.
bool neighbours(postgres_db& db, const found_entry& f, int step, int count,
                std::vector<listed_entry>& out, std::string& error) {
    std::array<std::string, 5> values = {std::to_string(f.listed.level),
                                         f.listed.assisted ? "true" : "false", f.tenths, f.seq,
                                         std::to_string(count)};
    PGresult* got = nullptr;
    if (!run(db, step < 0 ? better_neighbours : worse_neighbours, values, got, error)) return false;
    result r(got);
    for (int row = 0; row < PQntuples(r.r); ++row) {
        listed_entry e;
        // Rows come nearest first, so around rank 7 the better side is numbered 6, 5 and the worse
        // side 8, 9.
        e.rank = f.listed.rank + step * (row + 1);
        e.id = r.text(row, 0);
        e.name = r.text(row, 1);
        e.time_text = r.text(row, 2);
        e.submitted_ms = std::stoll(r.text(row, 3));
        e.level = f.listed.level;
        e.assisted = f.listed.assisted;
        out.push_back(std::move(e));
    }
    return true;
}

} // namespace

std::unique_ptr<postgres_db, postgres_closer> open_postgres(const std::string& where, int,
                                                            std::string& error) {
    std::unique_ptr<postgres_db, postgres_closer> db(new postgres_db);
    db->url = where;
    // The schema first: the statements cannot be prepared before their table exists.
    connection bare;
    bare.pg = PQconnectdb(where.c_str());
    quiet(bare.pg);
    if (PQstatus(bare.pg) != CONNECTION_OK) return fail(bare.pg, error), nullptr;
    if (!migrate(bare.pg, error)) return nullptr;
    // Preparing the statements now makes a mismatch between them and the schema fail the start,
    // not the first request. The connection is then kept as the first idle one.
    auto first = open_connection(where, error);
    if (!first) return nullptr;
    db->idle.push_back(std::move(first));
    return db;
}

// Sending a replay again is no error: the insert does nothing, `added` is false, and the entry
// kept from before is the one placed.
bool postgres_add(postgres_db& db, const new_entry& e, int around, placed_entry& placed,
                  std::string& error) {
    std::array<std::string, 10> values = {e.id,
                                          std::to_string(e.level),
                                          std::to_string(e.tenths),
                                          e.time_text,
                                          e.name,
                                          e.assisted ? "true" : "false",
                                          std::to_string(e.busiest_second),
                                          e.program,
                                          std::to_string(e.submitted_ms),
                                          e.replay};
    PGresult* out = nullptr;
    if (!run(db, insert_entry, values, out, error)) return false;
    // The count is that of the outer INSERT into `times`: 1 for a new entry, whether its tally was
    // created or raised, and 0 when the id was there already and `added` yielded no row.
    placed.added = std::string_view(PQcmdTuples(out)) == "1";
    PQclear(out);
    std::optional<found_entry> found;
    if (!find(db, e.id, found, error)) return false;
    if (!found) {
        error = "postgresql: an entry just written was not found";
        return false;
    }
    placed.around.clear();
    if (!neighbours(db, *found, -1, around, placed.around, error)) return false;
    // The better side arrived as ranks 6, 5 for an entry at 7; reversed it is 5, 6, and with the
    // entry and then 8, 9 appended the list runs from best to worst.
    std::reverse(placed.around.begin(), placed.around.end());
    placed.around.push_back(found->listed);
    placed.entry = found->listed;
    return neighbours(db, *found, +1, around, placed.around, error);
}

bool postgres_table(postgres_db& db, const table_query& query, std::vector<listed_entry>& entries,
                    std::string& error) {
    entries.clear();
    std::array<std::string, 4> values = {std::to_string(query.level),
                                         query.assisted ? "true" : "false",
                                         std::to_string(query.limit), std::to_string(query.offset)};
    PGresult* out = nullptr;
    if (!run(db, table_page, values, out, error)) return false;
    result r(out);
    for (int row = 0; row < PQntuples(r.r); ++row) {
        listed_entry e;
        // Ranks count from 1 over the whole list: with an offset of 20 the first row is 21.
        e.rank = query.offset + row + 1;
        e.id = r.text(row, 0);
        e.name = r.text(row, 1);
        e.time_text = r.text(row, 2);
        e.submitted_ms = std::stoll(r.text(row, 3));
        e.level = query.level;
        e.assisted = query.assisted;
        entries.push_back(std::move(e));
    }
    return true;
}

// True with `replay` left empty means that no entry has this id; false is kept for a database
// failure.
bool postgres_replay(postgres_db& db, std::string_view id, std::optional<std::string>& replay,
                     std::string& error) {
    replay.reset();
    PGresult* out = nullptr;
    if (!run(db, replay_text, std::array<std::string, 1>{std::string(id)}, out, error))
        return false;
    result r(out);
    if (PQntuples(r.r) > 0) replay = r.text(0, 0);
    return true;
}

bool postgres_ping(postgres_db& db, std::string& error) {
    PGresult* out = nullptr;
    if (!run(db, ping_database, std::array<std::string, 0>{}, out, error)) return false;
    PQclear(out);
    return true;
}
