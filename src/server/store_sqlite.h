// The world table in an SQLite file: one writer connection that commits the submissions waiting
// together, readers beside it in WAL mode.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/store.h"

struct sqlite_db;
struct sqlite_closer {
    void operator()(sqlite_db* db) const;
};

std::unique_ptr<sqlite_db, sqlite_closer> open_sqlite(const std::string& where, int connections,
                                                      std::string& error);
bool sqlite_add(sqlite_db& db, const new_entry& entry, int around, placed_entry& placed,
                std::string& error);
bool sqlite_table(sqlite_db& db, const table_query& query, std::vector<listed_entry>& entries,
                  std::string& error);
bool sqlite_replay(sqlite_db& db, std::string_view id, std::optional<std::string>& replay,
                   std::string& error);
bool sqlite_ping(sqlite_db& db, std::string& error);
