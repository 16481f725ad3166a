// The world table in a PostgreSQL database shared by any number of servers: a pool of connections,
// one per call in flight.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/store.h"

struct postgres_db;
struct postgres_closer {
    void operator()(postgres_db* db) const;
};

std::unique_ptr<postgres_db, postgres_closer> open_postgres(const std::string& where,
                                                            int connections, std::string& error);
bool postgres_add(postgres_db& db, const new_entry& entry, int around, placed_entry& placed,
                  std::string& error);
bool postgres_table(postgres_db& db, const table_query& query, std::vector<listed_entry>& entries,
                    std::string& error);
bool postgres_replay(postgres_db& db, std::string_view id, std::optional<std::string>& replay,
                     std::string& error);
bool postgres_ping(postgres_db& db, std::string& error);
