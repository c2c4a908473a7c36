#pragma once
#include <string>

namespace herd::board {

struct SubmitOptions {
  std::string file;    // the replay
  std::string server;  // http://HOST:PORT[/PREFIX]
  std::string board;   // empty: the daily board of the run's start, today's or yesterday's,
                       // else "open"
  std::string name;    // empty: the login name
  std::string player;  // empty: the key kept in the user's configuration folder, made once
};

// Sends a replay to a board server and prints the rank it got. Returns the exit code.
int submitRun(const SubmitOptions& options);

}  // namespace herd::board
