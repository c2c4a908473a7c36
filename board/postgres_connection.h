#pragma once
#include <memory>
#include <string>

#include "board/sql_connection.h"

namespace herd::board {

// A connection to PostgreSQL through libpq, from a postgresql:// address, opened by the
// deadline. Throws StoreError.
std::unique_ptr<SqlConnection> openPostgres(const std::string& url, SqlDeadline deadline);

}  // namespace herd::board
