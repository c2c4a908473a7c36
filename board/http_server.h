#pragma once
#include <optional>
#include <string>

#include "board/api.h"
#include "board/client_address.h"
#include "board/store.h"

namespace herd::board {

struct HttpSettings {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free one
  TrustedProxies proxies;
  // Where Prometheus's scrape is served, if anywhere.
  std::string metricsHost;
  std::optional<int> metricsPort;
  int cores = 1;  // the machine's, for the number of threads
};

// Serves the API over HTTP until SIGINT or SIGTERM, and then stops gracefully: it stops
// accepting, finishes what is in flight and returns 0. Prints "herd-board: listening on
// http://HOST:PORT" once it listens (and the metrics' address before that). Returns the exit
// code: 1 if it cannot listen.
int serveHttp(Api& api, Store& store, const HttpSettings& settings);

}  // namespace herd::board
