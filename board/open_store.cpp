#include "board/postgres_connection.h"
#include "board/sql_store.h"
#include "board/sqlite_connection.h"

namespace herd::board {

namespace {

// Connections a server opens at most, as they are needed: SQLite's cost little; a PostgreSQL
// server is shared by several of ours, and its own limit (100 by default) is for all of them.
constexpr int kSqliteConnections = 64, kPostgresConnections = 16;

class SplitStore : public Store {
 public:
  SplitStore(std::unique_ptr<Store> primary, std::unique_ptr<Store> replica)
      : primary_(std::move(primary)), replica_(std::move(replica)) {}

  AddedRun addRun(const NewRun& run) override { return primary_->addRun(run); }
  BoardPage page(const std::string& board, int limit, const Place& after) override {
    return replica_->page(board, limit, after);
  }
  std::optional<std::vector<BoardRow>> around(const std::string& board, std::int64_t id,
                                              int count) override {
    return replica_->around(board, id, count);
  }
  std::optional<std::string> replay(std::int64_t id) override { return replica_->replay(id); }
  bool hide(std::int64_t id) override { return primary_->hide(id); }
  std::vector<ListedRun> list() override { return primary_->list(); }
  // Both must answer: the server can neither take runs without the one nor show boards
  // without the other.
  int schemaVersion() override {
    replica_->schemaVersion();
    return primary_->schemaVersion();
  }
  bool answers(std::chrono::milliseconds within) override {
    return replica_->answers(within / 2) && primary_->answers(within / 2);
  }

 private:
  std::unique_ptr<Store> primary_, replica_;
};

}  // namespace

bool isPostgresUrl(const std::string& database) {
  return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Store> openStore(const std::string& database, const StoreOptions& options) {
  if (isPostgresUrl(database))
    return std::make_unique<SqlStore>(
        [database](SqlDeadline deadline) { return openPostgres(database, deadline); },
        options.connections > 0 ? options.connections : kPostgresConnections, options.schema,
        options.budget);
  const bool create = options.schema == SchemaUse::Migrate;
  return std::make_unique<SqlStore>(
      [database, create](SqlDeadline deadline) { return openSqlite(database, create, deadline); },
      options.connections > 0 ? options.connections : kSqliteConnections, options.schema,
      options.budget);
}

std::unique_ptr<Store> splitStore(std::unique_ptr<Store> primary, std::unique_ptr<Store> replica) {
  return std::make_unique<SplitStore>(std::move(primary), std::move(replica));
}

}  // namespace herd::board
