#include "board/sqlite_connection.h"

#include <sqlite3.h>

#include <array>
#include <mutex>
#include <thread>

#include "board/metrics.h"
#include "board/store.h"

namespace herd::board {

namespace {

// The process's writers take turns here rather than in SQLite's busy handler, which sleeps
// longer and longer between its tries and lets a writer wait past its turn. A writer waits no
// longer than its deadline.
std::timed_mutex& writers() {
  static std::timed_mutex m;
  return m;
}

[[noreturn]] void failWith(const std::string& why) {
  Metrics::get().storeError();
  throw StoreError("store: " + why);
}

class SqliteConnection : public SqlConnection {
 public:
  SqliteConnection(const std::string& path, bool create, SqlDeadline deadline)
      : deadline_(deadline) {
    const int flags =
        SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      failWith("cannot open '" + path + "': " + why);
    }
    try {
      setUp(deadline);
    } catch (...) {
      sqlite3_close(db_);  // the destructor does not run for a connection never made
      throw;
    }
  }

  ~SqliteConnection() override {
    // These go first, as sqlite3_close refuses while statements remain. Finalizing a null one does
    // nothing.
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  void exec(const std::string& sql) override {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string why = error ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      failWith(why);
    }
  }

  std::vector<SqlRow> run(Query q, const std::vector<SqlValue>& params) override {
    sqlite3_stmt* s = statement(q);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    for (std::size_t i = 0; i < params.size(); ++i) {
      std::string name = "$";
      name += std::to_string(i + 1);
      const int at = sqlite3_bind_parameter_index(s, name.c_str());
      if (at == 0) failWith("no parameter " + name);
      int rc;
      if (const auto* n = std::get_if<std::int64_t>(&params[i])) {
        rc = sqlite3_bind_int64(s, at, *n);
      } else {
        const std::string& t = std::get<std::string>(params[i]);
        rc = sqlite3_bind_text(s, at, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
      }
      if (rc != SQLITE_OK) fail();
    }
    std::vector<SqlRow> rows;
    for (;;) {
      const int rc = sqlite3_step(s);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        const std::string why = sqlite3_errmsg(db_);
        sqlite3_reset(s);
        failWith(why);
      }
      SqlRow row;
      for (int col = 0; col < sqlite3_column_count(s); ++col) {
        if (sqlite3_column_type(s, col) == SQLITE_NULL) {
          row.emplace_back();
        } else {
          const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
          row.emplace_back(std::string(t, sqlite3_column_bytes(s, col)));
        }
      }
      rows.push_back(std::move(row));
    }
    sqlite3_reset(s);
    return rows;
  }

  void beginWrite() override {
    std::unique_lock turn(writers(), deadline_);
    if (!turn.owns_lock()) failWith("the database is busy");
    // Another process's writer is waited for only as long as this lease has left.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline_ - SqlDeadline::clock::now());
    if (left.count() <= 0) failWith("the database is busy");
    sqlite3_busy_timeout(db_, static_cast<int>(left.count()));
    exec("BEGIN IMMEDIATE");
    turn_ = std::move(turn);
  }
  void commit() override { endWrite("COMMIT"); }
  void rollback() override { endWrite("ROLLBACK"); }
  void lockSchema() override {}  // BEGIN IMMEDIATE holds the file's write lock already
  bool healthy() override { return sqlite3_get_autocommit(db_) != 0; }
  bool hasTable(const std::string& name) override {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1",
                           -1, &s, nullptr) != SQLITE_OK)
      fail();
    sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail();
    return rc == SQLITE_ROW;
  }
  void setDeadline(SqlDeadline deadline) override { deadline_ = deadline; }

  std::vector<std::string> migration(int version) const override {
    if (version == 1)
      return {
          "CREATE TABLE runs (id INTEGER PRIMARY KEY, board TEXT NOT NULL, player TEXT NOT NULL, "
          "name TEXT NOT NULL, tenths INTEGER NOT NULL, replay TEXT NOT NULL, "
          "replay_hash TEXT NOT NULL, hidden INTEGER NOT NULL DEFAULT 0, created TEXT NOT NULL, "
          "UNIQUE (board, replay_hash))",
          "CREATE INDEX runs_player ON runs (board, player)",
          "CREATE TABLE players (player TEXT PRIMARY KEY, name TEXT NOT NULL)",
          "CREATE TABLE best (board TEXT NOT NULL, player TEXT NOT NULL, tenths INTEGER NOT NULL, "
          "run_id INTEGER NOT NULL, PRIMARY KEY (board, player))",
          "CREATE INDEX best_place ON best (board, tenths, run_id)",
      };
    return {};
  }

 private:
  sqlite3_stmt* statement(Query q) {
    // A reference into the array, so the prepared handle is stored there; after a failure it stays
    // null and the next call tries again.
    sqlite3_stmt*& s = statements_[static_cast<std::size_t>(q)];
    if (!s && sqlite3_prepare_v3(db_, querySql(q), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) !=
                  SQLITE_OK)
      fail();
    return s;
  }

  void endWrite(const char* sql) {
    try {
      exec(sql);
    } catch (...) {
      // A COMMIT that fails can leave the transaction open. The turn is then kept for the ROLLBACK
      // that follows, and given back here only if the transaction is already over.
      if (sqlite3_get_autocommit(db_)) turn_ = {};
      throw;
    }
    turn_ = {};
  }

  void setUp(SqlDeadline deadline) {
    sqlite3_extended_result_codes(db_, 1);
    // Another process's writer (a host's backup, say) is waited for as long as a lease lasts.
    const auto budget =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SqlDeadline::clock::now());
    sqlite3_busy_timeout(db_, static_cast<int>(std::max<long long>(budget.count(), 1000)));
    // Turning a new file to WAL needs it alone, and SQLite gives up at once, without its busy
    // wait, while another process (a server starting beside this one) writes it: tried again
    // until the deadline.
    for (;;) {
      if (sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr) == SQLITE_OK)
        break;
      if ((sqlite3_errcode(db_) & 0xff) != SQLITE_BUSY || SqlDeadline::clock::now() >= deadline)
        fail();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    exec("PRAGMA synchronous = FULL");
    // A page cache of 1 MB a connection, so that the server's memory stays bounded by its
    // connections, whatever the size of the file.
    exec("PRAGMA cache_size = -1024");
  }

  [[noreturn]] void fail() { failWith(sqlite3_errmsg(db_)); }

  sqlite3* db_ = nullptr;
  SqlDeadline deadline_;
  std::unique_lock<std::timed_mutex> turn_;  // held from BEGIN to its COMMIT or ROLLBACK
  std::array<sqlite3_stmt*, static_cast<std::size_t>(Query::kCount)> statements_{};
};

}  // namespace

std::unique_ptr<SqlConnection> openSqlite(const std::string& path, bool create,
                                          SqlDeadline deadline) {
  return std::make_unique<SqliteConnection>(path, create, deadline);
}

}  // namespace herd::board
