#include "board/sql_store.h"

#include <algorithm>
#include <string>

#include "board/player_name.h"
#include "board/verify_run.h"

namespace herd::board {

namespace {

// How long bringing a schema up to date may take at least, whatever a request's budget.
constexpr std::chrono::milliseconds kMigrationBudget = std::chrono::minutes(10);

// Both databases hand back numbers as text. A NULL, or text that stoll cannot read or fit, becomes
// a StoreError.
std::int64_t integer(const std::optional<std::string>& v) {
  if (!v) throw StoreError("store: NULL where a number belongs");
  try {
    return std::stoll(*v);
  } catch (const std::exception&) {
    throw StoreError("store: '" + *v + "' is not a number");
  }
}

std::string text(const std::optional<std::string>& v) {
  return v.value_or("");
}

// A transaction that rolls back unless committed.
class Transaction {
 public:
  // If beginWrite() throws, the destructor does not run, so no rollback is tried for a transaction
  // that never began.
  explicit Transaction(SqlConnection& c) : c_(c) { c_.beginWrite(); }
  // May run while another exception is passing, so a failing rollback must not throw out of here.
  ~Transaction() {
    if (!done_) {
      try {
        c_.rollback();
      } catch (...) {
      }
    }
  }
  void commit() {
    c_.commit();
    // Reached only when the commit succeeded; after a failed one the destructor still rolls back.
    done_ = true;
  }

 private:
  SqlConnection& c_;
  bool done_ = false;
};

std::int64_t rankOf(SqlConnection& c, const std::string& board, const std::string& player,
                    std::int64_t tenths, std::int64_t id) {
  return integer(c.run(Query::RankOf, {board, player, tenths, id}).at(0).at(0)) + 1;
}

// A table without rows, as when just created, counts as version 0, so migrations start at 1.
int versionOn(SqlConnection& c) {
  const auto rows = c.run(Query::SchemaVersion, {});
  return rows.empty() ? 0 : static_cast<int>(integer(rows[0].at(0)));
}

// Expects the columns tenths, run_id, name, as the page and neighbour queries select them. The
// rank is left at 0 for the caller to fill in.
std::vector<BoardRow> rowsOf(const std::vector<SqlRow>& rows) {
  std::vector<BoardRow> out;
  for (const SqlRow& r : rows)
    out.push_back({0, text(r.at(2)), integer(r.at(0)), integer(r.at(1))});
  return out;
}

// Version 2's data: each run's game by its fingerprint, each player's name by its skeleton. A
// run that copied an earlier run's game keeps its bytes' hash: both stay as they were, and the
// next copy of that game meets the earlier one.
void fingerprintRuns(SqlConnection& c) {
  c.exec("ALTER TABLE runs RENAME COLUMN replay_hash TO game");
  for (std::int64_t after = 0;;) {
    const auto rows = c.run(Query::MigrationRuns, {after});
    if (rows.empty()) break;
    for (const SqlRow& r : rows) {
      after = integer(r.at(0));
      const RunVerdict v = verifyRun(text(r.at(2)), VerifyLimits{});
      if (v.penned() && c.run(Query::GameOnBoard, {text(r.at(1)), v.game}).empty())
        c.run(Query::SetGame, {v.game, after});
    }
  }
  c.exec("ALTER TABLE players ADD COLUMN skeleton TEXT NOT NULL DEFAULT ''");
  for (std::string after;;) {
    const auto rows = c.run(Query::MigrationPlayers, {after});
    if (rows.empty()) break;
    for (const SqlRow& r : rows) {
      after = text(r.at(0));
      c.run(Query::SetSkeleton, {nameSkeleton(text(r.at(1))), after});
    }
  }
  c.exec("CREATE INDEX players_skeleton ON players (skeleton)");
}

// What became of a run whose game was on the board already.
Kept keptOf(bool hidden, const std::string& owner, const std::string& player) {
  if (hidden) return Kept::Hidden;
  return owner == player ? Kept::Again : Kept::OtherPlayers;
}

// A run whose game was on the board already, found by it: whose it is, and its rank when it is
// the sender's own.
AddedRun foundAlready(SqlConnection& c, const NewRun& run) {
  const auto found = c.run(Query::FindRun, {run.board, run.game});
  if (found.empty()) throw StoreError("store: a run neither added nor found");
  AddedRun added;
  added.id = integer(found[0][0]);
  added.tenths = integer(found[0][1]);
  added.kept = keptOf(integer(found[0][3]) != 0, text(found[0][2]), run.player);
  if (added.kept == Kept::Again)
    added.rank = rankOf(c, run.board, run.player, added.tenths, added.id);
  return added;
}

}  // namespace

SqlStore::SqlStore(ConnectionPool::Opener open, int connections, SchemaUse schema,
                   std::chrono::milliseconds budget)
    : pool_(std::move(open), connections, budget) {
  auto c = pool_.take();
  // A schema that is current is only read, so that a server starts on a read-only standby.
  const int seen = c->hasTable("schema_version") ? versionOn(*c) : -1;
  if (seen == kSchemaVersion) return;
  if (seen > kSchemaVersion)
    throw StoreError("store: its schema is version " + std::to_string(seen) +
                     ", newer than this server's " + std::to_string(kSchemaVersion));
  if (seen < 0 && schema != SchemaUse::Migrate)
    throw StoreError("store: it holds no board (herd-board migrate makes one)");
  if (schema == SchemaUse::Current)
    throw StoreError("store: its schema is version " + std::to_string(seen) + ", not " +
                     std::to_string(kSchemaVersion) + " (herd-board migrate brings it up)");
  // The schema is made or brought up to date in one transaction, held against other servers
  // starting on the same database at once; each step records the version it reached. Version
  // 2 plays every run kept, so the work has the time a migration takes, not a request's.
  c->setDeadline(SqlDeadline::clock::now() + std::max(budget, kMigrationBudget));
  Transaction t(*c);
  c->lockSchema();
  c->exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
  const int found = versionOn(*c);
  if (found > kSchemaVersion)
    throw StoreError("store: its schema is version " + std::to_string(found) +
                     ", newer than this server's " + std::to_string(kSchemaVersion));
  for (int version = found + 1; version <= kSchemaVersion; ++version) {
    for (const std::string& sql : c->migration(version)) c->exec(sql);
    if (version == 2) fingerprintRuns(*c);
    c->exec("DELETE FROM schema_version");
    c->exec("INSERT INTO schema_version (version) VALUES (" + std::to_string(version) + ")");
  }
  t.commit();
}

int SqlStore::schemaVersion() {
  auto c = pool_.take();
  return versionOn(*c);
}

bool SqlStore::answers(std::chrono::milliseconds within) {
  try {
    auto c = pool_.take(within);
    c->run(Query::SchemaVersion, {});
    return true;
  } catch (const StoreError&) {
    return false;
  }
}

AddedRun SqlStore::addRun(const NewRun& run) {
  auto c = pool_.take();
  AddedRun added;
  if (c->addsRunAtOnce()) {
    const auto rows = c->run(Query::AddRunAtOnce, {run.board, run.player, run.name, run.skeleton,
                                                   run.tenths, run.replay, run.game, run.created});
    if (rows.size() != 1) throw StoreError("store: a submission answered with no row");
    const SqlRow& r = rows[0];
    if (r.at(0)) {
      added.id = integer(r[0]);
      added.tenths = integer(r.at(1));
      added.kept = integer(r.at(4)) == 0 ? Kept::Added
                                         : keptOf(integer(r.at(3)) != 0, text(r[2]), run.player);
      if (added.kept == Kept::Added || added.kept == Kept::Again) added.rank = integer(r.at(5)) + 1;
      return added;
    }
    if (r.at(6)) {
      added.kept = Kept::NameLookalike;
      added.lookalike = text(r[6]);
      return added;
    }
    // Neither: the same game went in at once from elsewhere, after this statement's snapshot;
    // it is committed by now, and read as any game found already.
    return foundAlready(*c, run);
  }
  Transaction t(*c);
  const auto inserted = c->run(Query::InsertRun, {run.board, run.player, run.name, run.tenths,
                                                  run.replay, run.game, run.created});
  if (inserted.empty()) {
    // The game is on the board already: it stays whose it was, as it was.
    added = foundAlready(*c, run);
    t.commit();
    return added;
  }
  // A name that looks like another player's on this board is not taken, nor the run with it.
  const auto lookalike = c->run(Query::LookalikeName, {run.skeleton, run.board, run.player});
  if (!lookalike.empty()) {
    added.kept = Kept::NameLookalike;
    added.lookalike = text(lookalike[0][0]);
    return added;  // the transaction rolls the run back
  }
  added.id = integer(inserted[0][0]);
  added.tenths = run.tenths;
  c->run(Query::UpsertPlayer, {run.player, run.name, run.skeleton});
  c->run(Query::UpsertBest, {run.board, run.player, run.tenths, added.id});
  // The rank is read before the commit: once the run is stored nothing can fail, so a run
  // committed is never answered as a failure.
  added.rank = rankOf(*c, run.board, run.player, added.tenths, added.id);
  t.commit();
  return added;
}

BoardPage SqlStore::page(const std::string& board, int limit, const Place& after) {
  auto c = pool_.take();
  // One more than asked for tells whether a next page exists.
  std::vector<BoardRow> rows =
      rowsOf(c->run(Query::PageAfter, {board, after.tenths, after.id, std::int64_t{limit} + 1}));
  BoardPage page;
  // With a limit of 10 and 11 rows back, the eleventh is dropped and the tenth becomes the place
  // the next page starts after.
  if (static_cast<int>(rows.size()) > limit) {
    rows.resize(limit);
    page.next = Place{rows.back().tenths, rows.back().id};
  }
  if (!rows.empty()) {
    // The rows are consecutive, so one count is enough: if the first is 21, the next are 22 and
    // 23.
    const std::int64_t first = rankOf(*c, board, "", rows[0].tenths, rows[0].id);
    for (std::size_t i = 0; i < rows.size(); ++i)
      rows[i].rank = first + static_cast<std::int64_t>(i);
  }
  page.rows = std::move(rows);
  return page;
}

std::optional<std::vector<BoardRow>> SqlStore::around(const std::string& board, std::int64_t id,
                                                      int count) {
  auto c = pool_.take();
  const auto best = c->run(Query::BestOfRun, {board, id});
  // Only a run that is its player's best on this board has a place; a beaten or hidden one gives
  // nothing.
  if (best.empty()) return std::nullopt;
  const std::int64_t tenths = integer(best[0][0]);
  const std::int64_t rank = rankOf(*c, board, "", tenths, id);
  std::vector<BoardRow> above =
      rowsOf(c->run(Query::RowsAbove, {board, tenths, id, std::int64_t{count}}));
  std::vector<BoardRow> below =
      rowsOf(c->run(Query::RowsBelow, {board, tenths, id, std::int64_t{count}}));
  // The query starts strictly after a place, so id - 1 makes it begin with the run itself.
  const auto self = rowsOf(c->run(Query::PageAfter, {board, tenths, id - 1, std::int64_t{1}}));
  std::vector<BoardRow> out;
  // Read from the far end, as the nearest row is first. With rank 5 and two rows above, i = 1 gets
  // 3 and then i = 0 gets 4.
  for (std::size_t i = above.size(); i-- > 0;) {
    above[i].rank = rank - static_cast<std::int64_t>(i) - 1;
    out.push_back(above[i]);
  }
  for (BoardRow row : self) {
    row.rank = rank;
    out.push_back(row);
  }
  for (std::size_t i = 0; i < below.size(); ++i) {
    below[i].rank = rank + static_cast<std::int64_t>(i) + 1;
    out.push_back(below[i]);
  }
  return out;
}

std::optional<std::string> SqlStore::replay(std::int64_t id) {
  auto c = pool_.take();
  const auto rows = c->run(Query::Replay, {id});
  if (rows.empty()) return std::nullopt;
  return text(rows[0][0]);
}

bool SqlStore::hide(std::int64_t id) {
  auto c = pool_.take();
  Transaction t(*c);
  const auto rows = c->run(Query::HideRun, {id});
  // Leaving without a commit rolls the transaction back.
  if (rows.empty()) return false;
  const std::string board = text(rows[0][0]), player = text(rows[0][1]);
  // Done even if the hidden run was not the best one; the same best row is then put back.
  c->run(Query::DropBest, {board, player});
  c->run(Query::RestoreBest, {board, player});
  t.commit();
  return true;
}

std::vector<ListedRun> SqlStore::list() {
  auto c = pool_.take();
  std::vector<ListedRun> out;
  // Hidden runs are listed too, each with the name sent with it rather than the player's latest.
  for (const SqlRow& r : c->run(Query::List, {}))
    out.push_back({integer(r.at(0)), text(r.at(1)), text(r.at(2)), text(r.at(5)), integer(r.at(3)),
                   integer(r.at(4)) != 0});
  return out;
}

}  // namespace herd::board
