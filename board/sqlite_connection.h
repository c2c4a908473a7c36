#pragma once
#include <memory>
#include <string>

#include "board/sql_connection.h"

namespace herd::board {

// A connection to an SQLite file, in WAL mode with synchronous writes: a transaction committed
// is on disk. A file that is not there is made only with `create`. Throws StoreError.
std::unique_ptr<SqlConnection> openSqlite(const std::string& path, bool create,
                                          SqlDeadline deadline);

}  // namespace herd::board
