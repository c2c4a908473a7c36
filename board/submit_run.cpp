/*
 * Sends one replay to a board server over HTTP and turns the outcome into an exit code. The file,
 * its size, the board, the name and the player key are all settled locally first, so a problem
 * with any of them ends the call before a connection is tried. Expected failures end in one line
 * on standard error and the code 1; configuredKey throws instead, and submitRun catches that and
 * reports it the same way.
 */
#include "board/submit_run.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "board/api.h"
#include "board/board_name.h"
#include "board/player_key.h"
#include "platform/memory/script_reader.h"

namespace herd::board {

namespace {

int fail(const std::string& why) {
  std::cerr << "herd-board: " << why << "\n";
  return 1;
}

// Looks under XDG_CONFIG_HOME when it is set and not empty, else under .config in HOME, or in the
// working directory without HOME. A missing file or an invalid key in it leads to a new key, which
// replaces the file.
std::string configuredKey() {
  namespace fs = std::filesystem;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  const fs::path folder = config && *config ? fs::path(config) / "herd"
                                            : fs::path(home ? home : ".") / ".config" / "herd";
  const fs::path file = folder / "player-key";
  {
    std::ifstream in(file);
    std::string key;
    // Reading with >> drops the newline that is written after the key below.
    if (in >> key && validPlayerKey(key)) return key;
  }
  fs::create_directories(folder);
  const std::string key = newPlayerKey();
  // Made readable by its owner alone from the start, not after it was written.
  const fs::path temp = file.string() + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + temp.string());
  fchmod(fd, 0600);  // a file left by an earlier try keeps its mode through O_CREAT
  const std::string line = key + "\n";
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  // The close comes first in the condition so that the descriptor is released after a short write
  // too.
  if (::close(fd) != 0 || !written) throw std::runtime_error("cannot write " + temp.string());
  // The temporary file is in the same folder, so the rename replaces the key in one step and a
  // reader never finds half of one.
  fs::rename(temp, file);
  return key;
}

}  // namespace

int submitRun(const SubmitOptions& o) {
  std::string replay;
  try {
    replay = readScriptFile(o.file);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  if (replay.size() > kMaxBody)
    return fail(o.file + ": larger than a board takes (" + maxBodyText() + ")");

  // A daily game goes to its day's board, today's or, until the end of today, yesterday's (a
  // game played before midnight and sent after it); any other to the open board.
  std::string board = o.board;
  if (board.empty()) {
    board = "open";
    try {
      const std::int64_t start = parseScript(replay).startMicros;
      const auto now = Clock::now();
      // Today is tried before yesterday. The start must equal the day's launch to the microsecond,
      // so a replay started at any other time stays on "open".
      for (const BoardName& day : {dailyBoard(now), dailyBoard(now - std::chrono::hours(24))}) {
        if (takesRuns(day, now) && start == dailyLaunchMicros(*day.daily)) {
          board = day.text();
          break;
        }
      }
    } catch (const ScriptError& e) {
      return fail(o.file + ": " + e.what());
    }
  }
  std::string name = o.name;
  if (name.empty()) {
    const char* user = std::getenv("USER");
    name = user && *user ? user : "player";
  }
  std::string player;
  try {
    player = o.player.empty() ? configuredKey() : o.player;
  } catch (const std::exception& e) {
    return fail(std::string("no player key: ") + e.what());
  }

  // The server's address, and a path it may sit under.
  const std::size_t scheme = o.server.find("://");
  const std::size_t slash = o.server.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  const std::string origin = o.server.substr(0, slash);
  std::string prefix = slash == std::string::npos ? "" : o.server.substr(slash);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  httplib::Client client(origin);
  if (!client.is_valid()) return fail("bad server address '" + o.server + "'");
  client.set_connection_timeout(10, 0);
  client.set_read_timeout(60, 0);
  const nlohmann::json body = {
      {"board", board}, {"name", name}, {"player", player}, {"replay", replay}};
  const auto res = client.Post(prefix + "/api/runs", body.dump(), "application/json");
  // Only a missing response ends here; an HTTP error status goes on, so that the server's own
  // "error" text can be shown.
  if (!res) return fail("no answer from " + o.server + ": " + httplib::to_string(res.error()));
  nlohmann::json answer;
  try {
    answer = nlohmann::json::parse(res->body);
  } catch (const std::exception&) {
    return fail("the server answered " + std::to_string(res->status) + " without JSON");
  }
  if (res->status == 200 || res->status == 201) {
    std::cout << board << ": rank " << answer.value("rank", 0) << ", "
              << answer.value("seconds", 0.0) << " seconds (run " << answer.value("id", 0) << ")"
              << (res->status == 200 ? ", already there" : "") << "\n";
    return 0;
  }
  return fail(std::to_string(res->status) + ": " + answer.value("error", std::string("?")));
}

}  // namespace herd::board
