// Chooses the storage's back end from where it is and hands each call to it.
#include "server/store.h"

#include "server/store_postgres.h"
#include "server/store_sqlite.h"

// Holds one open back end and forwards each storage call to it. open_store picks the back end from
// the start of `where` and fills one of the two pointers; the calls after it test `sqlite` and
// otherwise dereference `postgres`. A store that reaches a caller therefore has exactly one of
// them set, and results and errors pass through unchanged.
struct store {
    std::unique_ptr<sqlite_db, sqlite_closer> sqlite;
    std::unique_ptr<postgres_db, postgres_closer> postgres;
};

// The delete stands here because `store` is an incomplete type in the header; it closes the back
// end through that pointer's own closer.
void store_closer::operator()(store* s) const {
    delete s;
}

namespace {

bool is_postgres_url(const std::string& where) {
    return where.starts_with("postgresql://") || where.starts_with("postgres://");
}

} // namespace

store_handle open_store(const std::string& where, int connections, std::string& error) {
    store_handle s(new store);
    if (is_postgres_url(where))
        s->postgres = open_postgres(where, connections, error);
    else
        s->sqlite = open_sqlite(where, connections, error);
    // Both null means that opening failed and the back end has filled `error`; handing out such a
    // store would let later calls dereference null.
    if (!s->sqlite && !s->postgres) return nullptr;
    return s;
}

const char* store_kind(const store& s) {
    return s.sqlite ? "sqlite" : "postgresql";
}

bool store_add(store& s, const new_entry& entry, int around, placed_entry& placed,
               std::string& error) {
    return s.sqlite ? sqlite_add(*s.sqlite, entry, around, placed, error)
                    : postgres_add(*s.postgres, entry, around, placed, error);
}

bool store_table(store& s, const table_query& query, std::vector<listed_entry>& entries,
                 std::string& error) {
    return s.sqlite ? sqlite_table(*s.sqlite, query, entries, error)
                    : postgres_table(*s.postgres, query, entries, error);
}

bool store_replay(store& s, std::string_view id, std::optional<std::string>& replay,
                  std::string& error) {
    return s.sqlite ? sqlite_replay(*s.sqlite, id, replay, error)
                    : postgres_replay(*s.postgres, id, replay, error);
}

bool store_ping(store& s, std::string& error) {
    return s.sqlite ? sqlite_ping(*s.sqlite, error) : postgres_ping(*s.postgres, error);
}
