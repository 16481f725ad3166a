// The world table's storage: one small set of calls over an SQLite file or a PostgreSQL
// database, which the server creates and brings to its schema itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The schema this server writes; a database at a later version is left alone.
constexpr int store_schema = 1;

struct new_entry {
    std::string id; // replay_id of `replay`
    int level = 0;
    int tenths = 0; // the proved time
    std::string time_text;
    std::string name;
    bool assisted = false;
    int busiest_second = 0;
    std::string program;
    std::int64_t submitted_ms = 0; // Unix time
    std::string replay;
};

struct listed_entry {
    int rank = 0; // 1 is the best in its list; ties go to the earlier submission
    std::string id;
    std::string name;
    std::string time_text;
    std::int64_t submitted_ms = 0;
    int level = 0;
    bool assisted = false;
};

// One list of a difficulty: the assisted games stand in a list of their own.
struct table_query {
    int level = 1;
    bool assisted = false;
    int offset = 0;
    int limit = 10;
};

struct store;
struct store_closer {
    void operator()(store* s) const;
};
using store_handle = std::unique_ptr<store, store_closer>;

// `where` is postgresql://... (or postgres://...) for PostgreSQL, anything else an SQLite
// file's path. `connections` is how many calls may run at once. The schema is created or
// brought up to date before this returns; nothing is returned when the database cannot be
// opened or is of a later schema, and `error` says why.
store_handle open_store(const std::string& where, int connections, std::string& error);

const char* store_kind(const store& s); // "sqlite" or "postgresql"

// Each call returns false with `error` set when the database failed.

// Where an entry stands after its submission: its rank and the entries around it.
struct placed_entry {
    bool added = false; // false: it was kept already
    listed_entry entry;
    std::vector<listed_entry> around; // up to `around` better, itself, up to `around` worse
};

// Adds the entry unless one with its id is kept already, and places it in its list.
bool store_add(store& s, const new_entry& entry, int around, placed_entry& placed,
               std::string& error);
// Up to `limit` entries from `offset`, best first.
bool store_table(store& s, const table_query& query, std::vector<listed_entry>& entries,
                 std::string& error);
bool store_replay(store& s, std::string_view id, std::optional<std::string>& replay,
                  std::string& error);
bool store_ping(store& s, std::string& error);
