#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace herd::board {

// A statement's parameter, and a row of its result (NULL as nothing).
using SqlValue = std::variant<std::int64_t, std::string>;
using SqlRow = std::vector<std::optional<std::string>>;

// The statements the store runs, each prepared on a connection when it first runs there. The same
// text serves both databases: parameters are written $1, $2, ... in the order of their first use.
enum class Query {
  InsertRun,
  FindRun,
  UpsertPlayer,
  UpsertBest,
  RankOf,
  PageAfter,
  BestOfRun,
  RowsAbove,
  RowsBelow,
  Replay,
  HideRun,
  RunBoardPlayer,
  DropBest,
  RestoreBest,
  List,
  SchemaVersion,
  LookalikeName,
  MigrationRuns,
  GameOnBoard,
  SetGame,
  MigrationPlayers,
  SetSkeleton,
  AddRunAtOnce,  // PostgreSQL only: the whole of a submission, its outcome and rank included
  kCount,
};

const char* querySql(Query q);

// When a connection's current work must be over: past it a statement gives up with StoreError.
using SqlDeadline = std::chrono::steady_clock::time_point;

// One connection to a database, used by one thread at a time.
class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
  // Runs statements without parameters or results (schema, BEGIN, COMMIT).
  virtual void exec(const std::string& sql) = 0;
  // Runs a prepared statement. Throws StoreError.
  virtual std::vector<SqlRow> run(Query q, const std::vector<SqlValue>& params) = 0;
  // Starts a transaction that will write, and ends it.
  virtual void beginWrite() = 0;
  virtual void commit() { exec("COMMIT"); }
  virtual void rollback() { exec("ROLLBACK"); }
  // The schema's statements, in order, for a migration to `version`.
  virtual std::vector<std::string> migration(int version) const = 0;
  // Holds the schema against other processes for the migration's transaction.
  virtual void lockSchema() = 0;
  // Whether the connection is still good after a fault.
  virtual bool healthy() = 0;
  // Whether the database holds the table (no DDL, so a read-only standby can answer).
  virtual bool hasTable(const std::string& name) = 0;
  // When the statements from now on must be over, until set again.
  virtual void setDeadline(SqlDeadline deadline) = 0;
  // Whether Query::AddRunAtOnce runs here: one statement, one round trip, for a submission.
  virtual bool addsRunAtOnce() const { return false; }
};

}  // namespace herd::board
