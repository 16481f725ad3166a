// The world table in one SQLite file. Submissions that arrive together are written by the one
// writer connection in one transaction, so each commit's flush to the disk serves them all;
// reads go through connections of their own, which WAL mode lets run beside the writer.
#include "server/store_sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>

namespace {

// Stores and reads the table through prepared statements on SQLite connections. An addition waits
// as a pending_write in a queue; one caller takes the whole queue, commits it on the writer
// connection and wakes the others. Reads borrow a reader connection, or open one when none is
// idle. The writer must be opened first, since it creates the file, sets WAL mode and migrates the
// schema that the readers' statements need. These enumerators index both the SQL list and each
// connection's statements, so their order must match that list.
enum statement_index {
    insert_entry,
    find_entry,
    count_better,
    tally_time,
    table_page,
    better_neighbours,
    worse_neighbours,
    replay_text,
    ping_database,
    statement_count
};

// Numbered parameters let one value serve twice, as ?1 to ?3 do in the count of better entries.
// The two neighbour queries keep the same parameters and columns, because neighbours_on binds and
// reads either of them.
constexpr std::array<const char*, statement_count> statement_sql = {
    "INSERT INTO entries (id, level, tenths, time_text, name, assisted, busiest_second, program,"
    " submitted_ms, replay) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"
    " ON CONFLICT (id) DO NOTHING",
    "SELECT seq, level, assisted, tenths, name, time_text, submitted_ms FROM entries"
    " WHERE id = ?1",
    "SELECT (SELECT COALESCE(SUM(entries), 0) FROM times"
    " WHERE level = ?1 AND assisted = ?2 AND tenths < ?3)"
    " + (SELECT COUNT(*) FROM entries"
    " WHERE level = ?1 AND assisted = ?2 AND tenths = ?3 AND seq < ?4)",
    "INSERT INTO times (level, assisted, tenths, entries) VALUES (?1, ?2, ?3, 1)"
    " ON CONFLICT (level, assisted, tenths) DO UPDATE SET entries = entries + 1",
    "SELECT id, name, time_text, submitted_ms FROM entries WHERE level = ?1 AND assisted = ?2"
    " ORDER BY tenths, seq LIMIT ?3 OFFSET ?4",
    "SELECT id, name, time_text, submitted_ms FROM entries WHERE level = ?1 AND assisted = ?2"
    " AND (tenths, seq) < (?3, ?4) ORDER BY tenths DESC, seq DESC LIMIT ?5",
    "SELECT id, name, time_text, submitted_ms FROM entries WHERE level = ?1 AND assisted = ?2"
    " AND (tenths, seq) > (?3, ?4) ORDER BY tenths, seq LIMIT ?5",
    "SELECT replay FROM entries WHERE id = ?1",
    "SELECT 1",
};

// Step N takes the schema from version N to N + 1. `seq` numbers the submissions in the order
// they were stored, which breaks ties between equal times. `times` counts the entries of each
// time, so that a rank is a sum over the distinct better times and a count of the ties, however
// long the table.
constexpr std::array<const char*, store_schema> migrations = {
    "CREATE TABLE entries ("
    " seq INTEGER PRIMARY KEY,"
    " id TEXT NOT NULL UNIQUE,"
    " level INTEGER NOT NULL CHECK (level BETWEEN 1 AND 8),"
    " tenths INTEGER NOT NULL,"
    " time_text TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " assisted INTEGER NOT NULL,"
    " busiest_second INTEGER NOT NULL,"
    " program TEXT NOT NULL,"
    " submitted_ms INTEGER NOT NULL,"
    " replay TEXT NOT NULL);"
    "CREATE INDEX entries_by_rank ON entries (level, assisted, tenths, seq);"
    "CREATE TABLE times ("
    " level INTEGER NOT NULL,"
    " assisted INTEGER NOT NULL,"
    " tenths INTEGER NOT NULL,"
    " entries INTEGER NOT NULL,"
    " PRIMARY KEY (level, assisted, tenths)) WITHOUT ROWID;",
};

struct connection {
    sqlite3* db = nullptr;
    std::array<sqlite3_stmt*, statement_count> statements{};
    connection() = default;
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;
    // The statements go first: sqlite3_close refuses to close a connection that still has some.
    // Finalizing null does nothing, so a connection whose preparation stopped halfway can be
    // destroyed as well.
    ~connection() {
        for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
        sqlite3_close(db);
    }
};

// One caller's submission while it is queued. It lives on that caller's stack and points at the
// caller's own objects, which holds because sqlite_add does not return before `done`. The
// committing thread fills in `ok` and `error`; the owner reads them after seeing `done` under the
// queue's lock.
struct pending_write {
    const new_entry* entry = nullptr;
    int around = 0;
    placed_entry* placed = nullptr;
    bool done = false;
    bool ok = false;
    std::string error;
};

} // namespace

// queue_lock guards `queue`, `committing` and the `done` of each queued write. `writer` has no
// lock: it belongs to the thread that set `committing`. The readers have a separate lock, so
// borrowing one never waits for the queue.
struct sqlite_db {
    std::string path;
    std::unique_ptr<connection> writer;
    std::mutex queue_lock;
    std::condition_variable written;
    std::vector<pending_write*> queue;
    bool committing = false;
    std::mutex readers_lock;
    std::vector<std::unique_ptr<connection>> idle_readers;
};

void sqlite_closer::operator()(sqlite_db* db) const {
    delete db;
}

namespace {

// Must run before the next call on the same connection, which may replace the message. Returns
// false so that callers can write `ok || fail(...)`.
bool fail(sqlite3* db, std::string& error) {
    error = std::string("sqlite: ") + sqlite3_errmsg(db);
    return false;
}

bool exec(sqlite3* db, const char* sql, std::string& error) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK || fail(db, error);
}

// SQLITE_STATIC makes SQLite keep the pointer and copy nothing, so `text` must live until the
// bindings are cleared, which statement_use does at the end of the caller's scope.
void bind_text(sqlite3_stmt* statement, int index, std::string_view text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// The text is fetched before its length, because sqlite3_column_bytes measures the form that the
// column was last converted to. A NULL gives an empty string.
std::string column_text(sqlite3_stmt* statement, int column) {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, sqlite3_column_bytes(statement, column)) : std::string();
}

// Readies a statement for its next use whatever happened to the last one.
struct statement_use {
    sqlite3_stmt* statement;
    explicit statement_use(sqlite3_stmt* s) : statement(s) {}
    statement_use(const statement_use&) = delete;
    statement_use& operator=(const statement_use&) = delete;
    // A statement left unreset can keep its read transaction open, and a pooled reader would then
    // go on seeing an old snapshot. Clearing drops the pointers that bind_text lent to SQLite.
    ~statement_use() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

// Gives -1 when the table has no row, which migrate tells apart from a recorded 0. It prepares its
// own statement because it runs before the connection's statements can be prepared.
bool schema_version(sqlite3* db, int& version, std::string& error) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT version FROM schema_version", -1, &statement, nullptr) !=
        SQLITE_OK)
        return fail(db, error);
    int step = sqlite3_step(statement);
    version = step == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    return step == SQLITE_ROW || step == SQLITE_DONE || fail(db, error);
}

// Creates the schema or brings it up to this server's version, in one transaction that holds
// off any other server starting on the same file.
bool migrate(sqlite3* db, std::string& error) {
    // IMMEDIATE takes the write lock before the version is read; with a plain BEGIN two servers
    // could both read 0 before either wrote.
    if (!exec(db, "BEGIN IMMEDIATE", error)) return false;
    int version = 0;
    bool ok =
        exec(db, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", error) &&
        schema_version(db, version, error);
    if (ok && version < 0) {
        ok = exec(db, "INSERT INTO schema_version VALUES (0)", error);
        version = 0;
    }
    if (ok && version > store_schema) {
        error = "the database's schema is version " + std::to_string(version) +
                ", later than this server's " + std::to_string(store_schema) +
                ": it needs a newer tumbo-server";
        ok = false;
    }
    // A new file runs migrations[0] and is marked 1 below; one already at 1 runs nothing. Each
    // step holds several statements in one string, which sqlite3_exec runs in turn.
    for (int step = version; ok && step < store_schema; ++step)
        ok = exec(db, migrations[step], error);
    if (ok && version != store_schema) {
        std::string update = "UPDATE schema_version SET version = " + std::to_string(store_schema);
        ok = exec(db, update.c_str(), error);
    }
    if (ok) return exec(db, "COMMIT", error);
    // Keeps a message from the rollback out of `error`, which still holds the cause.
    std::string ignored;
    exec(db, "ROLLBACK", ignored);
    return false;
}

std::unique_ptr<connection> open_connection(const std::string& path, bool writer,
                                            std::string& error) {
    auto c = std::make_unique<connection>();
    // Only the writer may create the file, so a reader fails if it is missing instead of making an
    // empty one. NOMUTEX turns off SQLite's own locking of the connection: no two threads may use
    // one at once, which `committing` and borrowed_reader see to.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (writer ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &c->db, flags, nullptr) != SQLITE_OK) {
        error = "sqlite: cannot open " + path + ": " + sqlite3_errmsg(c->db);
        return nullptr;
    }
    sqlite3_busy_timeout(c->db, 5000);
    // FULL: a commit is on the disk before the submissions it holds are answered.
    const char* settings =
        writer ? "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;" : "PRAGMA query_only = 1;";
    if (!exec(c->db, settings, error)) return nullptr;
    // Has to come before the loop below: SQLite checks that tables exist when it prepares a
    // statement.
    if (writer && !migrate(c->db, error)) return nullptr;
    for (int i = 0; i < statement_count; ++i)
        if (sqlite3_prepare_v3(c->db, statement_sql[i], -1, SQLITE_PREPARE_PERSISTENT,
                               &c->statements[i], nullptr) != SQLITE_OK) {
            fail(c->db, error);
            return nullptr;
        }
    return c;
}

// A reader connection lent to one call and given back after it.
struct borrowed_reader {
    sqlite_db& db;
    std::unique_ptr<connection> c;
    // An idle reader is taken under the lock; a new one is opened after the lock is released, so a
    // slow open holds up nobody else. `c` is null, with `error` set, when that fails.
    borrowed_reader(sqlite_db& owner, std::string& error) : db(owner) {
        {
            std::lock_guard lock(db.readers_lock);
            if (!db.idle_readers.empty()) {
                c = std::move(db.idle_readers.back());
                db.idle_readers.pop_back();
                return;
            }
        }
        c = open_connection(db.path, false, error);
    }
    borrowed_reader(const borrowed_reader&) = delete;
    borrowed_reader& operator=(const borrowed_reader&) = delete;
    ~borrowed_reader() {
        if (!c) return;
        std::lock_guard lock(db.readers_lock);
        db.idle_readers.push_back(std::move(c));
    }
};

// An entry as listed, with its place in the index.
struct found_entry {
    listed_entry listed;
    sqlite3_int64 seq = 0;
    int tenths = 0;
};

// The entry with `id` and its rank, read on `c` (inside whatever transaction it is in).
bool find_on(connection& c, std::string_view id, std::optional<found_entry>& entry,
             std::string& error) {
    entry.reset();
    sqlite3_stmt* find = c.statements[find_entry];
    statement_use use_find(find);
    bind_text(find, 1, id);
    int step = sqlite3_step(find);
    // No such id is a success with `entry` left empty; the caller tells the two apart.
    if (step == SQLITE_DONE) return true;
    if (step != SQLITE_ROW) return fail(c.db, error);
    listed_entry e;
    sqlite3_int64 seq = sqlite3_column_int64(find, 0);
    e.id = std::string(id);
    e.level = sqlite3_column_int(find, 1);
    e.assisted = sqlite3_column_int(find, 2) != 0;
    int tenths = sqlite3_column_int(find, 3);
    e.name = column_text(find, 4);
    e.time_text = column_text(find, 5);
    e.submitted_ms = sqlite3_column_int64(find, 6);
    // The rank comes from a second statement, so it agrees with the entry only when one
    // transaction spans both, as the one in write_batch does.
    sqlite3_stmt* count = c.statements[count_better];
    statement_use use_count(count);
    sqlite3_bind_int(count, 1, e.level);
    sqlite3_bind_int(count, 2, e.assisted ? 1 : 0);
    sqlite3_bind_int(count, 3, tenths);
    sqlite3_bind_int64(count, 4, seq);
    if (sqlite3_step(count) != SQLITE_ROW) return fail(c.db, error);
    // The statement counts the entries ahead: two at 100 tenths, three at 105 and one earlier
    // submission tied at 110 make 6, hence rank 7.
    e.rank = sqlite3_column_int(count, 0) + 1;
    entry = found_entry{std::move(e), seq, tenths};
    return true;
}

// Up to `count` entries next to `f` on the better (`step` -1) or the worse side (+1), nearest
// first.
bool neighbours_on(connection& c, const found_entry& f, int step, int count,
                   std::vector<listed_entry>& out, std::string& error) {
    sqlite3_stmt* near = c.statements[step < 0 ? better_neighbours : worse_neighbours];
    statement_use use(near);
    sqlite3_bind_int(near, 1, f.listed.level);
    sqlite3_bind_int(near, 2, f.listed.assisted ? 1 : 0);
    sqlite3_bind_int(near, 3, f.tenths);
    sqlite3_bind_int64(near, 4, f.seq);
    sqlite3_bind_int(near, 5, count);
    int row;
    for (int k = 1; (row = sqlite3_step(near)) == SQLITE_ROW; ++k) {
        listed_entry e;
        // `k` starts at 1 and the rows come nearest first, so around rank 7 the better side gets
        // 6, 5 and the worse side 8, 9.
        e.rank = f.listed.rank + step * k;
        e.id = column_text(near, 0);
        e.name = column_text(near, 1);
        e.time_text = column_text(near, 2);
        e.submitted_ms = sqlite3_column_int64(near, 3);
        e.level = f.listed.level;
        e.assisted = f.listed.assisted;
        out.push_back(std::move(e));
    }
    // The loop ends on any code other than a row, so the last code tells the end of the rows from
    // an error. After an error the rows read so far remain in `out`.
    return row == SQLITE_DONE || fail(c.db, error);
}

bool page_on(connection& c, const table_query& query, std::vector<listed_entry>& entries,
             std::string& error) {
    entries.clear();
    sqlite3_stmt* page = c.statements[table_page];
    statement_use use(page);
    sqlite3_bind_int(page, 1, query.level);
    sqlite3_bind_int(page, 2, query.assisted ? 1 : 0);
    sqlite3_bind_int(page, 3, query.limit);
    sqlite3_bind_int(page, 4, query.offset);
    int step;
    while ((step = sqlite3_step(page)) == SQLITE_ROW) {
        listed_entry e;
        // `entries` was cleared above, so its size is the number of rows already read: with an
        // offset of 20 the third row gets 20 + 2 + 1 = 23.
        e.rank = query.offset + static_cast<int>(entries.size()) + 1;
        e.id = column_text(page, 0);
        e.name = column_text(page, 1);
        e.time_text = column_text(page, 2);
        e.submitted_ms = sqlite3_column_int64(page, 3);
        e.level = query.level;
        e.assisted = query.assisted;
        entries.push_back(std::move(e));
    }
    return step == SQLITE_DONE || fail(c.db, error);
}

void insert_one(connection& w, pending_write& p) {
    const new_entry& e = *p.entry;
    sqlite3_stmt* statement = w.statements[insert_entry];
    statement_use use(statement);
    bind_text(statement, 1, e.id);
    sqlite3_bind_int(statement, 2, e.level);
    sqlite3_bind_int(statement, 3, e.tenths);
    bind_text(statement, 4, e.time_text);
    bind_text(statement, 5, e.name);
    sqlite3_bind_int(statement, 6, e.assisted ? 1 : 0);
    sqlite3_bind_int(statement, 7, e.busiest_second);
    bind_text(statement, 8, e.program);
    sqlite3_bind_int64(statement, 9, e.submitted_ms);
    bind_text(statement, 10, e.replay);
    // A refused insert, such as a level outside 1 to 8 failing the CHECK, is undone alone. The
    // transaction stays open, and the other submissions of the batch go on.
    if (sqlite3_step(statement) != SQLITE_DONE) return void(fail(w.db, p.error));
    // Zero changes means that the id was kept already. This has to be read before the tally runs,
    // as that statement changes a row too and would replace the count.
    p.placed->added = sqlite3_changes(w.db) > 0;
    // A repeated submission must not be tallied again, or every worse entry of its list would drop
    // a rank for a game counted twice.
    if (p.placed->added) {
        sqlite3_stmt* tally = w.statements[tally_time];
        statement_use use_tally(tally);
        sqlite3_bind_int(tally, 1, e.level);
        sqlite3_bind_int(tally, 2, e.assisted ? 1 : 0);
        sqlite3_bind_int(tally, 3, e.tenths);
        if (sqlite3_step(tally) != SQLITE_DONE) return void(fail(w.db, p.error));
    }
    p.ok = true;
}

// The entry's rank and its neighbours, read by the writer inside its transaction (its own
// pages are at hand there, where a reader would have to read them again after the commit).
bool place(connection& w, pending_write& p) {
    std::optional<found_entry> found;
    if (!find_on(w, p.entry->id, found, p.error)) return false;
    if (!found) {
        p.error = "sqlite: an entry just written was not found";
        return false;
    }
    std::vector<listed_entry>& around = p.placed->around;
    around.clear();
    if (!neighbours_on(w, *found, -1, p.around, around, p.error)) return false;
    // For an entry at rank 7 the better side came as 6, 5; reversed to 5, 6 it lets the entry and
    // then 8, 9 be appended in order from best to worst.
    std::reverse(around.begin(), around.end());
    around.push_back(found->listed);
    p.placed->entry = found->listed;
    return neighbours_on(w, *found, +1, p.around, around, p.error);
}

void write_batch(connection& w, const std::vector<pending_write*>& batch) {
    std::string error;
    if (!exec(w.db, "BEGIN IMMEDIATE", error)) {
        // `ok` is false from the start, so setting the message is enough to fail the whole batch.
        for (pending_write* p : batch) p->error = error;
        return;
    }
    // All inserts come before any placing, so each rank takes in the whole batch: when two
    // submissions arrive together, the worse one is already placed behind the better.
    for (pending_write* p : batch) insert_one(w, *p);
    // Placed inside the transaction, where the writer's own pages are at hand.
    for (pending_write* p : batch)
        if (p->ok) p->ok = place(w, *p);
    if (exec(w.db, "COMMIT", error)) return;
    // Reached when the commit failed. Nothing in the batch was stored, so below even the writes
    // already placed are turned into failures with the commit's message.
    std::string ignored;
    exec(w.db, "ROLLBACK", ignored);
    for (pending_write* p : batch) p->ok = false, p->error = error;
}

} // namespace

std::unique_ptr<sqlite_db, sqlite_closer> open_sqlite(const std::string& where, int connections,
                                                      std::string& error) {
    std::unique_ptr<sqlite_db, sqlite_closer> db(new sqlite_db);
    // An optional "sqlite:" in front is cut off, 7 characters, so "sqlite:world.db" opens
    // world.db.
    db->path = where.starts_with("sqlite:") ? where.substr(7) : where;
    db->writer = open_connection(db->path, true, error);
    if (!db->writer) return nullptr;
    // Opens nothing. The room lets borrowed_reader's destructor put a connection back without
    // allocating, as long as no more than `connections` of them exist.
    db->idle_readers.reserve(static_cast<std::size_t>(connections));
    return db;
}

bool sqlite_add(sqlite_db& db, const new_entry& entry, int around, placed_entry& placed,
                std::string& error) {
    pending_write mine;
    mine.entry = &entry;
    mine.around = around;
    mine.placed = &placed;
    std::unique_lock lock(db.queue_lock);
    db.queue.push_back(&mine);
    // The first caller to find no commit running writes everything queued, its own included;
    // the others wait for the commit that holds theirs.
    while (!mine.done) {
        // The wait releases the lock. Waking proves nothing by itself, since the batch that ended
        // may not have held this write, so the loop tests `done` and `committing` again.
        if (db.committing) {
            db.written.wait(lock);
            continue;
        }
        // This write is sure to be in the batch: had an earlier one taken it, `done` would have
        // been set before `committing` was cleared. If three callers queue up during a commit, the
        // first of them to get the lock afterwards writes all three.
        db.committing = true;
        std::vector<pending_write*> batch;
        batch.swap(db.queue);
        // Others must be able to queue while the disk works, which is how the next batch gathers.
        // `committing` keeps them off the writer meanwhile.
        lock.unlock();
        write_batch(*db.writer, batch);
        lock.lock();
        // Done under the lock, and the last touch of these pointers: once the lock is free an
        // owner may see `done`, return and take its pending_write with it.
        for (pending_write* p : batch) p->done = true;
        db.committing = false;
        // Wakes all waiters, because some have their answer and one of the rest must become the
        // next writer.
        db.written.notify_all();
    }
    if (!mine.ok) error = mine.error;
    return mine.ok;
}

bool sqlite_table(sqlite_db& db, const table_query& query, std::vector<listed_entry>& entries,
                  std::string& error) {
    borrowed_reader r(db, error);
    return r.c && page_on(*r.c, query, entries, error);
}

bool sqlite_replay(sqlite_db& db, std::string_view id, std::optional<std::string>& replay,
                   std::string& error) {
    // Emptied first, so true with no replay means an unknown id.
    replay.reset();
    borrowed_reader r(db, error);
    if (!r.c) return false;
    sqlite3_stmt* statement = r.c->statements[replay_text];
    // Declared after the borrowed reader and so destroyed before it: the statement is reset before
    // another call can take the connection.
    statement_use use(statement);
    bind_text(statement, 1, id);
    int step = sqlite3_step(statement);
    if (step == SQLITE_ROW) replay = column_text(statement, 0);
    return step == SQLITE_ROW || step == SQLITE_DONE || fail(r.c->db, error);
}

bool sqlite_ping(sqlite_db& db, std::string& error) {
    borrowed_reader r(db, error);
    if (!r.c) return false;
    sqlite3_stmt* statement = r.c->statements[ping_database];
    statement_use use(statement);
    return sqlite3_step(statement) == SQLITE_ROW || fail(r.c->db, error);
}
