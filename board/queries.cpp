#include "board/sql_connection.h"

namespace herd::board {

// The best row of a player stays the earliest of their fastest runs: a later run replaces it
// only when it is strictly faster. Places order by (tenths, run_id).
const char* querySql(Query q) {
  switch (q) {
    case Query::InsertRun:
      return "INSERT INTO runs (board, player, name, tenths, replay, replay_hash, created) "
             "VALUES ($1, $2, $3, $4, $5, $6, $7) "
             "ON CONFLICT (board, replay_hash) DO NOTHING RETURNING id";
    case Query::FindRun:
      return "SELECT id, tenths, player FROM runs WHERE board = $1 AND replay_hash = $2";
    case Query::UpsertPlayer:
      return "INSERT INTO players (player, name) VALUES ($1, $2) "
             "ON CONFLICT (player) DO UPDATE SET name = excluded.name";
    case Query::UpsertBest:
      return "INSERT INTO best (board, player, tenths, run_id) VALUES ($1, $2, $3, $4) "
             "ON CONFLICT (board, player) DO UPDATE SET tenths = excluded.tenths, "
             "run_id = excluded.run_id WHERE excluded.tenths < best.tenths";
    case Query::RankOf:
      return "SELECT COUNT(*) FROM best WHERE board = $1 AND player <> $2 "
             "AND (tenths < $3 OR (tenths = $3 AND run_id < $4))";
    case Query::PageAfter:
      return "SELECT b.tenths, b.run_id, p.name FROM best b JOIN players p ON p.player = "
             "b.player WHERE b.board = $1 AND (b.tenths > $2 OR (b.tenths = $2 AND b.run_id > "
             "$3)) ORDER BY b.tenths, b.run_id LIMIT $4";
    case Query::BestOfRun:
      return "SELECT tenths, player FROM best WHERE board = $1 AND run_id = $2";
    case Query::RowsAbove:
      return "SELECT b.tenths, b.run_id, p.name FROM best b JOIN players p ON p.player = "
             "b.player WHERE b.board = $1 AND (b.tenths < $2 OR (b.tenths = $2 AND b.run_id < "
             "$3)) ORDER BY b.tenths DESC, b.run_id DESC LIMIT $4";
    case Query::RowsBelow:
      return "SELECT b.tenths, b.run_id, p.name FROM best b JOIN players p ON p.player = "
             "b.player WHERE b.board = $1 AND (b.tenths > $2 OR (b.tenths = $2 AND b.run_id > "
             "$3)) ORDER BY b.tenths, b.run_id LIMIT $4";
    case Query::Replay:
      return "SELECT replay FROM runs WHERE id = $1 AND hidden = 0";
    case Query::HideRun:
      return "UPDATE runs SET hidden = 1 WHERE id = $1 RETURNING board, player";
    case Query::RunBoardPlayer:
      return "SELECT board, player FROM runs WHERE id = $1";
    case Query::DropBest:
      return "DELETE FROM best WHERE board = $1 AND player = $2";
    case Query::RestoreBest:
      return "INSERT INTO best (board, player, tenths, run_id) SELECT board, player, tenths, id "
             "FROM runs WHERE board = $1 AND player = $2 AND hidden = 0 "
             "ORDER BY tenths, id LIMIT 1";
    case Query::List:
      return "SELECT id, board, name, tenths, hidden, created FROM runs ORDER BY id";
    case Query::SchemaVersion:
      return "SELECT version FROM schema_version";
    case Query::AddRunAtOnce:
      // The run, the player's name and best row, and the rank, in one statement of its own
      // transaction. Its parts share one snapshot, so the rank counts the other players' rows
      // only, as RankOf does; a replay found already keeps its name and best row.
      return "WITH ins AS (INSERT INTO runs (board, player, name, tenths, replay, replay_hash, "
             "created) VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (board, replay_hash) DO "
             "NOTHING RETURNING id, tenths, player), "
             "found AS (SELECT id, tenths, player FROM runs WHERE board = $1 AND replay_hash = $6 "
             "AND NOT EXISTS (SELECT 1 FROM ins)), "
             "named AS (INSERT INTO players (player, name) SELECT $2, $3 FROM ins "
             "ON CONFLICT (player) DO UPDATE SET name = excluded.name), "
             "bested AS (INSERT INTO best (board, player, tenths, run_id) SELECT $1, $2, $4, id "
             "FROM ins ON CONFLICT (board, player) DO UPDATE SET tenths = excluded.tenths, "
             "run_id = excluded.run_id WHERE excluded.tenths < best.tenths), "
             "run AS (SELECT id, tenths, player, 0 AS existed FROM ins UNION ALL "
             "SELECT id, tenths, player, 1 FROM found) "
             "SELECT r.id, r.tenths, r.player, r.existed, (SELECT COUNT(*) FROM best b WHERE "
             "b.board = $1 AND b.player <> r.player AND (b.tenths < r.tenths OR (b.tenths = "
             "r.tenths AND b.run_id < r.id))) FROM run r";
    case Query::kCount:
      break;
  }
  return "";
}

}  // namespace herd::board
