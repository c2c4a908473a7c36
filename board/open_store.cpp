#include "board/postgres_connection.h"
#include "board/sql_store.h"
#include "board/sqlite_connection.h"

namespace herd::board {

namespace {

// Connections a server opens at most, as they are needed: SQLite's cost little; a PostgreSQL
// server is shared by several of ours, and its own limit (100 by default) is for all of them.
constexpr int kSqliteConnections = 64, kPostgresConnections = 16;

bool isPostgres(const std::string& database) {
  return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

}  // namespace

std::unique_ptr<Store> openStore(const std::string& database) {
  if (isPostgres(database))
    return std::make_unique<SqlStore>([database] { return openPostgres(database); },
                                      kPostgresConnections);
  return std::make_unique<SqlStore>([database] { return openSqlite(database); },
                                    kSqliteConnections);
}

}  // namespace herd::board
