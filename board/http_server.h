#pragma once
#include <string>

#include "board/api.h"

namespace herd::board {

// Serves the API over HTTP on host:port (port 0: any free one) until SIGINT or SIGTERM. Prints
// "herd-board: listening on http://HOST:PORT" once it listens. Returns the exit code.
int serveHttp(Api& api, const std::string& host, int port);

}  // namespace herd::board
