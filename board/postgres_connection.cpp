/*
 * Runs the store's statements over one libpq connection. Each is prepared when run() first needs
 * it, under a name made from its number in Query, and after that only the name and the parameters
 * are sent. Parameters and results travel as text, and a failed statement becomes a StoreError
 * carrying the server's message on one line.
 */
#include "board/postgres_connection.h"

#include <libpq-fe.h>

#include <array>

#include "board/store.h"

namespace herd::board {

namespace {

std::string oneLine(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  for (char& c : s)
    if (c == '\n') c = ' ';
  return s;
}

class PostgresConnection : public SqlConnection {
 public:
  explicit PostgresConnection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) {
      const std::string why = oneLine(PQerrorMessage(conn_));
      // The destructor does not run when the constructor throws, so the connection is closed here,
      // once its message has been copied.
      PQfinish(conn_);
      throw StoreError("store: cannot connect to PostgreSQL: " + why);
    }
    exec("SET client_min_messages = warning");
  }

  ~PostgresConnection() override { PQfinish(conn_); }

  void exec(const std::string& sql) override {
    PGresult* r = PQexec(conn_, sql.c_str());
    check(r);
    PQclear(r);
  }

  std::vector<SqlRow> run(Query q, const std::vector<SqlValue>& params) override {
    const auto index = static_cast<std::size_t>(q);
    std::string name = "q";
    name += std::to_string(index);
    if (!prepared_[index]) {
      // No parameter types are given: the server infers them from the statement, so integers can
      // be sent as text.
      PGresult* r = PQprepare(conn_, name.c_str(), querySql(q), 0, nullptr);
      check(r);
      PQclear(r);
      // Set only after success, so a failed prepare is tried again. A prepared statement outlives
      // a rollback, so the flag stays true then too.
      prepared_[index] = true;
    }
    std::vector<std::string> texts;
    texts.reserve(params.size());
    for (const SqlValue& v : params)
      texts.push_back(std::holds_alternative<std::int64_t>(v)
                          ? std::to_string(std::get<std::int64_t>(v))
                          : std::get<std::string>(v));
    std::vector<const char*> values;
    // These pointers lead into texts, which must stay unchanged until the call below returns.
    for (const std::string& t : texts) values.push_back(t.c_str());
    PGresult* r = PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()),
                                 values.data(), nullptr, nullptr, 0);
    check(r);
    std::vector<SqlRow> rows;
    for (int i = 0; i < PQntuples(r); ++i) {
      SqlRow row;
      for (int col = 0; col < PQnfields(r); ++col) {
        // PQgetvalue gives an empty string for NULL, so NULL has to be asked for separately.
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
  // The lock lasts until the transaction ends, so this belongs after beginWrite(); outside a
  // transaction it would be released as soon as the statement finished.
  void lockSchema() override { exec("SELECT pg_advisory_xact_lock(4242100)"); }
  bool healthy() override {
    // Idle means no transaction is open, not even a failed one still waiting for its ROLLBACK.
    return PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE;
  }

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
  // Frees the result itself before throwing, so callers clear it only on success. A null result
  // counts as a fatal error, and its message is then on the connection.
  void check(PGresult* r) {
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    const std::string why = oneLine(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
    PQclear(r);
    throw StoreError("store: " + why);
  }

  PGconn* conn_;
  std::array<bool, static_cast<std::size_t>(Query::kCount)> prepared_{};
};

}  // namespace

std::unique_ptr<SqlConnection> openPostgres(const std::string& url) {
  return std::make_unique<PostgresConnection>(url);
}

}  // namespace herd::board
