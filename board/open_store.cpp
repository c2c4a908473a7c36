#include "board/postgres_connection.h"
#include "board/sql_store.h"
#include "board/sqlite_connection.h"

namespace herd::board {

namespace {

constexpr int kConnections = 16;

bool isPostgres(const std::string& database) {
  return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

}  // namespace

std::unique_ptr<Store> openStore(const std::string& database) {
  if (isPostgres(database))
    return std::make_unique<SqlStore>([database] { return openPostgres(database); }, kConnections);
  return std::make_unique<SqlStore>([database] { return openSqlite(database); }, kConnections);
}

}  // namespace herd::board
