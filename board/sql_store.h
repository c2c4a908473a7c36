#pragma once
#include <memory>

#include "board/connection_pool.h"
#include "board/store.h"

namespace herd::board {

// The store's logic, once for both databases, over their connections.
class SqlStore : public Store {
 public:
  // Opens one connection at once, and checks the schema on it: a current one is left alone,
  // else it is made or migrated as `schema` allows.
  SqlStore(ConnectionPool::Opener open, int connections, SchemaUse schema,
           std::chrono::milliseconds budget);

  AddedRun addRun(const NewRun& run) override;
  BoardPage page(const std::string& board, int limit, const Place& after) override;
  std::optional<std::vector<BoardRow>> around(const std::string& board, std::int64_t id,
                                              int count) override;
  std::optional<std::string> replay(std::int64_t id) override;
  bool hide(std::int64_t id) override;
  std::vector<ListedRun> list() override;
  int schemaVersion() override;
  bool answers(std::chrono::milliseconds within) override;

 private:
  ConnectionPool pool_;
};

}  // namespace herd::board
