#include "board/sql_connection.h"

namespace herd::board {

// The best row of a player stays the earliest of their fastest runs: a later run replaces it
// only when it is strictly faster. Places order by (tenths, run_id). A run's `game` is its
// game's fingerprint (game_print.h), one run a game on each board; a run stored before
// fingerprints that copied an earlier one keeps the SHA-256 of its bytes there instead.
const char* querySql(Query q) {
  switch (q) {
    case Query::InsertRun:
      return "INSERT INTO runs (board, player, name, tenths, replay, game, created) "
             "VALUES ($1, $2, $3, $4, $5, $6, $7) "
             "ON CONFLICT (board, game) DO NOTHING RETURNING id";
    case Query::FindRun:
      return "SELECT id, tenths, player, hidden FROM runs WHERE board = $1 AND game = $2";
    case Query::UpsertPlayer:
      return "INSERT INTO players (player, name, skeleton) VALUES ($1, $2, $3) "
             "ON CONFLICT (player) DO UPDATE SET name = excluded.name, "
             "skeleton = excluded.skeleton";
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
    case Query::LookalikeName:
      return "SELECT p.name FROM players p JOIN best b ON b.player = p.player "
             "WHERE p.skeleton = $1 AND b.board = $2 AND p.player <> $3 LIMIT 1";
    case Query::MigrationRuns:
      return "SELECT id, board, replay FROM runs WHERE id > $1 ORDER BY id LIMIT 64";
    case Query::GameOnBoard:
      return "SELECT id FROM runs WHERE board = $1 AND game = $2";
    case Query::SetGame:
      return "UPDATE runs SET game = $1 WHERE id = $2";
    case Query::MigrationPlayers:
      return "SELECT player, name FROM players WHERE player > $1 ORDER BY player LIMIT 256";
    case Query::SetSkeleton:
      return "UPDATE players SET skeleton = $1 WHERE player = $2";
    case Query::AddRunAtOnce:
      // The whole of a submission in one statement of its own transaction: the game found
      // already (whoever's it is, shown or hidden), else the name's lookalike on the board,
      // else the run, the player's name and best row, and the rank. Its parts share one
      // snapshot, so the rank counts the other players' rows only, as RankOf does. One row
      // always: `id` NULL when no run was added nor found, `lookalike` the name that barred it.
      // $1 board, $2 player, $3 name, $4 skeleton, $5 tenths, $6 replay, $7 game, $8 created.
      return "WITH look AS (SELECT p.name FROM players p JOIN best b ON b.player = p.player "
             "WHERE p.skeleton = $4::text AND b.board = $1::text AND p.player <> $2::text "
             "LIMIT 1), "
             "found AS (SELECT id, tenths, player, hidden FROM runs WHERE board = $1 AND "
             "game = $7::text), "
             "ins AS (INSERT INTO runs (board, player, name, tenths, replay, game, created) "
             "SELECT $1, $2, $3::text, $5::bigint, $6::text, $7, $8::text "
             "WHERE NOT EXISTS (SELECT 1 FROM found) AND NOT EXISTS (SELECT 1 FROM look) "
             "ON CONFLICT (board, game) DO NOTHING RETURNING id, tenths), "
             "named AS (INSERT INTO players (player, name, skeleton) SELECT $2, $3, $4 FROM ins "
             "ON CONFLICT (player) DO UPDATE SET name = excluded.name, "
             "skeleton = excluded.skeleton), "
             "bested AS (INSERT INTO best (board, player, tenths, run_id) SELECT $1, $2, $5, id "
             "FROM ins ON CONFLICT (board, player) DO UPDATE SET tenths = excluded.tenths, "
             "run_id = excluded.run_id WHERE excluded.tenths < best.tenths), "
             "run AS (SELECT id, tenths, $2::text AS player, 0 AS hidden, 0 AS existed FROM ins "
             "UNION ALL SELECT id, tenths, player, hidden, 1 FROM found) "
             "SELECT r.id, r.tenths, r.player, r.hidden, r.existed, (SELECT COUNT(*) FROM best b "
             "WHERE b.board = $1 AND b.player <> r.player AND (b.tenths < r.tenths OR "
             "(b.tenths = r.tenths AND b.run_id < r.id))), (SELECT name FROM look) "
             "FROM (SELECT 1) one LEFT JOIN run r ON true";
    case Query::kCount:
      break;
  }
  return "";
}

}  // namespace herd::board
