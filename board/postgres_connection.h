#pragma once
#include <memory>
#include <string>

#include "board/sql_connection.h"

namespace herd::board {

// A connection to PostgreSQL through libpq, from a postgresql:// address. Throws StoreError.
std::unique_ptr<SqlConnection> openPostgres(const std::string& url);

}  // namespace herd::board
