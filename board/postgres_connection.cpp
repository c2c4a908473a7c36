/*
 * Runs the store's SQL over one libpq connection, with its waits bounded by a deadline. The
 * constructor connects step by step. Later statements are queued by a PQsend call, then await
 * flushes them, collects the results and returns the last, which its caller must clear. Database
 * failures leave through fail as StoreError, and those that put the connection's state in doubt
 * also set broken_, which healthy reports. deadline_ keeps its old moment until setDeadline moves
 * it.
 */
#include "board/postgres_connection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <array>

#include "board/metrics.h"
#include "board/store.h"

namespace herd::board {

namespace {

std::string oneLine(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  for (char& c : s)
    if (c == '\n') c = ' ';
  return s;
}

[[noreturn]] void fail(const std::string& why) {
  Metrics::get().storeError();
  throw StoreError("store: " + why);
}

// Waits until the socket can be read (or written), or the deadline passes: false then.
bool waitFor(int socket, bool write, SqlDeadline deadline) {
  // Polls for a second at most and works out the rest afresh, so 2500 ms left becomes waits of
  // about 1000, 1000 and 500. A signal just starts another round.
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SqlDeadline::clock::now())
            .count();
    if (left <= 0) return false;
    pollfd p{socket, static_cast<short>(write ? POLLOUT : POLLIN), 0};
    const int n = poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// Every connection is opened with these unless the address sets them itself: TCP keepalives
// and a bound on unacknowledged data, so that a peer gone away is noticed in seconds, not in
// the kernel's quarter of an hour.
constexpr const char* kKeys[] = {"keepalives",       "keepalives_idle",  "keepalives_interval",
                                 "keepalives_count", "tcp_user_timeout", "connect_timeout",
                                 "application_name", "dbname",           nullptr};

class PostgresConnection : public SqlConnection {
 public:
  PostgresConnection(const std::string& url, SqlDeadline deadline) : deadline_(deadline) {
    // The values pair with kKeys by position. As the last argument below is 1, the address in
    // dbname is taken apart into its settings, and later entries win over earlier ones. It has to
    // stay last, so that an address with connect_timeout=10 beats the 2 here.
    const char* values[] = {"1", "5", "2", "2", "5000", "2", "herd-board", url.c_str(), nullptr};
    conn_ = PQconnectStartParams(kKeys, values, 1);
    if (!conn_) fail("cannot connect to PostgreSQL: out of memory");
    for (PostgresPollingStatusType s = PGRES_POLLING_WRITING;;) {
      if (PQstatus(conn_) == CONNECTION_BAD || s == PGRES_POLLING_FAILED) {
        const std::string why = oneLine(PQerrorMessage(conn_));
        PQfinish(conn_);
        fail("cannot connect to PostgreSQL: " + why);
      }
      if (s == PGRES_POLLING_OK) break;
      if (!waitFor(PQsocket(conn_), s == PGRES_POLLING_WRITING, deadline)) {
        PQfinish(conn_);
        fail("PostgreSQL did not answer the connection in time");
      }
      s = PQconnectPoll(conn_);
    }
    PQsetnonblocking(conn_, 1);
    const auto budget =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SqlDeadline::clock::now());
    // The server gives up on a statement too, so that one the client stopped waiting for does
    // not hold its locks.
    try {
      // At least 1000 ms, because a statement_timeout of 0 would switch the limit off: with 300 ms
      // left the server is given 1000.
      exec("SET client_min_messages = warning; SET statement_timeout = " +
           std::to_string(std::max<long long>(budget.count(), 1000)));
    } catch (...) {
      PQfinish(conn_);  // the destructor does not run for a connection never made
      throw;
    }
  }

  ~PostgresConnection() override { PQfinish(conn_); }

  void setDeadline(SqlDeadline deadline) override { deadline_ = deadline; }
  bool addsRunAtOnce() const override { return true; }

  void exec(const std::string& sql) override {
    if (!PQsendQuery(conn_, sql.c_str())) sendFailed();
    PQclear(await());
  }

  std::vector<SqlRow> run(Query q, const std::vector<SqlValue>& params) override {
    const auto index = static_cast<std::size_t>(q);
    std::string name = "q";
    name += std::to_string(index);
    // A prepared statement lasts as long as the session, even through a rollback, so one flag a
    // query is enough. The flag is set only after the server agreed, so a failed prepare is tried
    // again next time. FindRun, with index 1, is named q1.
    if (!prepared_[index]) {
      if (!PQsendPrepare(conn_, name.c_str(), querySql(q), 0, nullptr)) sendFailed();
      PQclear(await());
      prepared_[index] = true;
    }
    std::vector<std::string> texts;
    texts.reserve(params.size());
    for (const SqlValue& v : params)
      texts.push_back(std::holds_alternative<std::int64_t>(v)
                          ? std::to_string(std::get<std::int64_t>(v))
                          : std::get<std::string>(v));
    std::vector<const char*> values;
    // The pointers are taken only once texts is full, since they point into its strings and must
    // stay valid until the send.
    for (const std::string& t : texts) values.push_back(t.c_str());
    // Without lengths and formats the parameters go as text ending at a NUL, and the last 0 asks
    // for text results, which is what SqlRow holds.
    if (!PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(),
                             nullptr, nullptr, 0))
      sendFailed();
    PGresult* r = await();
    std::vector<SqlRow> rows;
    for (int i = 0; i < PQntuples(r); ++i) {
      SqlRow row;
      for (int col = 0; col < PQnfields(r); ++col) {
        if (PQgetisnull(r, i, col)) {
          row.emplace_back();
        } else {
          row.emplace_back(std::string(PQgetvalue(r, i, col), PQgetlength(r, i, col)));
        }
      }
      rows.push_back(std::move(row));
    }
    PQclear(r);
    return rows;
  }

  void beginWrite() override { exec("BEGIN"); }
  // The lock is freed when its transaction ends, so this must come after beginWrite; alone, it
  // would be released as soon as the SELECT finished.
  void lockSchema() override { exec("SELECT pg_advisory_xact_lock(4242100)"); }
  // The transaction status must be idle too: a connection still inside a transaction, even a
  // failed one, would carry it into the next piece of work.
  bool healthy() override {
    return !broken_ && PQstatus(conn_) == CONNECTION_OK &&
           PQtransactionStatus(conn_) == PQTRANS_IDLE;
  }
  bool hasTable(const std::string& name) override {
    // to_regclass gives NULL for a missing table instead of an error, so asking does not spoil an
    // open transaction.
    const std::string sql = "SELECT to_regclass('" + name + "') IS NOT NULL";
    if (!PQsendQuery(conn_, sql.c_str())) sendFailed();
    PGresult* r = await();
    const bool found = PQntuples(r) == 1 && std::string(PQgetvalue(r, 0, 0)) == "t";
    PQclear(r);
    return found;
  }

  // Only version 1 has statements here. For version 2 the store's fingerprintRuns renames
  // replay_hash to game and adds the skeleton column, so this text has to keep the earlier shape.
  std::vector<std::string> migration(int version) const override {
    if (version == 1)
      return {
          "CREATE TABLE runs (id BIGSERIAL PRIMARY KEY, board TEXT NOT NULL, player TEXT NOT NULL, "
          "name TEXT NOT NULL, tenths BIGINT NOT NULL, replay TEXT NOT NULL, "
          "replay_hash TEXT NOT NULL, hidden INTEGER NOT NULL DEFAULT 0, created TEXT NOT NULL, "
          "UNIQUE (board, replay_hash))",
          "CREATE INDEX runs_player ON runs (board, player)",
          "CREATE TABLE players (player TEXT PRIMARY KEY, name TEXT NOT NULL)",
          "CREATE TABLE best (board TEXT NOT NULL, player TEXT NOT NULL, tenths BIGINT NOT NULL, "
          "run_id BIGINT NOT NULL, PRIMARY KEY (board, player))",
          "CREATE INDEX best_place ON best (board, tenths, run_id)",
      };
    return {};
  }

 private:
  [[noreturn]] void sendFailed() {
    broken_ = true;
    fail(oneLine(PQerrorMessage(conn_)));
  }

  // The results of what was sent, by the deadline: the last one, or StoreError for the first
  // that failed. A connection that ran out of time is left broken, to be dropped, since its
  // answer may still come.
  PGresult* await() {
    while (PQflush(conn_) == 1)
      if (!waitFor(PQsocket(conn_), true, deadline_)) timedOut();
    PGresult* last = nullptr;
    std::string error;
    for (;;) {
      while (PQisBusy(conn_)) {
        if (!waitFor(PQsocket(conn_), false, deadline_)) {
          PQclear(last);
          timedOut();
        }
        if (!PQconsumeInput(conn_)) {
          PQclear(last);
          sendFailed();
        }
      }
      // libpq takes no new command until PQgetResult has returned null, so the loop reads on past
      // an error, which leaves the connection ready for the next statement.
      PGresult* r = PQgetResult(conn_);
      if (!r) break;
      const ExecStatusType status = PQresultStatus(r);
      if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && error.empty())
        error = oneLine(PQresultErrorMessage(r));
      PQclear(last);
      last = r;
    }
    if (!error.empty() || !last) {
      PQclear(last);
      // A statement the server refused, such as one breaking a constraint, leaves the connection
      // usable; only a lost connection is marked.
      if (PQstatus(conn_) != CONNECTION_OK) broken_ = true;
      fail(error.empty() ? oneLine(PQerrorMessage(conn_)) : error);
    }
    return last;
  }

  [[noreturn]] void timedOut() {
    broken_ = true;
    fail("PostgreSQL did not answer in time");
  }

  PGconn* conn_ = nullptr;
  SqlDeadline deadline_;
  bool broken_ = false;
  std::array<bool, static_cast<std::size_t>(Query::kCount)> prepared_{};
};

}  // namespace

std::unique_ptr<SqlConnection> openPostgres(const std::string& url, SqlDeadline deadline) {
  return std::make_unique<PostgresConnection>(url, deadline);
}

}  // namespace herd::board
