#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace herd::board {

// A fault of the store itself (the file, the database server); never a client's.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A place on a board: the ranking is by time, ties to the earlier run.
struct Place {
  std::int64_t tenths = -1;
  std::int64_t id = 0;
};

// A row of a board: one player's best run.
struct BoardRow {
  std::int64_t rank = 0;
  std::string name;
  std::int64_t tenths = 0;
  std::int64_t id = 0;
};

struct BoardPage {
  std::vector<BoardRow> rows;
  std::optional<Place> next;  // where the next page starts, if there is one
};

// A verified penned run, to be kept.
struct NewRun {
  std::string board;
  std::string player;    // the key's hash
  std::string name;      // NFC
  std::string skeleton;  // what the name looks like (player_name.h)
  std::int64_t tenths = 0;
  std::string replay;
  std::string game;     // the game's fingerprint: the same for every copy of the same game
  std::string created;  // UTC, "2026-12-24T10:00:00Z"
};

// What became of a run sent to a board.
enum class Kept {
  Added,          // a new run, on the board
  Again,          // the same game was this player's already: that run, unchanged
  OtherPlayers,   // the same game is another player's run: nothing taken
  Hidden,         // the same game was taken off the board: nothing taken, nothing shown
  NameLookalike,  // another player on the board has a name that looks the same: nothing taken
};

struct AddedRun {
  Kept kept = Kept::Added;
  std::int64_t id = 0;      // the run kept, or the run that holds the game already
  std::int64_t tenths = 0;  // its time
  std::int64_t rank = 0;    // for Added and Again: where its time stands among other players'
  std::string lookalike;    // for NameLookalike: the other player's name
};

// A run as the host's list shows it.
struct ListedRun {
  std::int64_t id = 0;
  std::string board, name, created;
  std::int64_t tenths = 0;
  bool hidden = false;
};

// Where the boards live. Every method is safe to call from many threads at once, and a run
// that addRun returned is on disk.
class Store {
 public:
  virtual ~Store() = default;

  // Keeps the run and updates the player's name and best row. The same game on the same board
  // is one run, the first sender's for good: another copy takes nothing (see Kept).
  virtual AddedRun addRun(const NewRun& run) = 0;
  // The rows after `after`, at most `limit`.
  virtual BoardPage page(const std::string& board, int limit, const Place& after) = 0;
  // The run's row with up to `count` rows above and below it; nothing if the run is no row of
  // the board.
  virtual std::optional<std::vector<BoardRow>> around(const std::string& board, std::int64_t id,
                                                      int count) = 0;
  // A visible run's replay.
  virtual std::optional<std::string> replay(std::int64_t id) = 0;
  // Takes a run off its board and stops serving its replay; false if there is no such run.
  virtual bool hide(std::int64_t id) = 0;
  virtual std::vector<ListedRun> list() = 0;
  // The schema's version, as created or migrated.
  virtual int schemaVersion() = 0;
  // Whether the store answers a trivial query within the time (false, never StoreError), for
  // the health check.
  virtual bool answers(std::chrono::milliseconds within) = 0;
};

// What opening a store may do to its schema.
enum class SchemaUse {
  Migrate,   // create it, or bring it up to date (a new SQLite file is made)
  Existing,  // bring an older one up to date, but the store must exist already
  Current,   // it must be this build's already: no DDL at all, as on a read-only standby
};

struct StoreOptions {
  SchemaUse schema = SchemaUse::Migrate;
  int connections = 0;  // at most; 0 for the store's own default
  // How long one use of the store may take: the wait for a connection, its opening and its
  // statements. Past it the use fails with StoreError.
  std::chrono::milliseconds budget{1500};
};

// Whether a --database argument names PostgreSQL: "postgresql://..." or "postgres://...".
bool isPostgresUrl(const std::string& database);

// The store a --database argument names: PostgreSQL, else an SQLite file. A schema that is
// current runs no DDL. Throws StoreError.
std::unique_ptr<Store> openStore(const std::string& database, const StoreOptions& options = {});

// Reads (page, around, replay) from `replica`, everything else from `primary`, so that a run's
// submitter is answered from where it was written.
std::unique_ptr<Store> splitStore(std::unique_ptr<Store> primary, std::unique_ptr<Store> replica);

// The schema version this build creates.
// 2: a run is known by its game's fingerprint, and a player's name by its skeleton.
inline constexpr int kSchemaVersion = 2;

}  // namespace herd::board
