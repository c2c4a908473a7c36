#pragma once
#include <string>

namespace herd {

// SIGINT, SIGTERM, SIGHUP (the terminal closed) and SIGQUIT end herd with its exit code at
// every moment of a run, 0 unless something failed. While the window is up they become a quit
// event, which closes the game the usual way (SDL itself turns SIGINT and SIGTERM into one; the
// other two are handed to it as if they were SIGTERM); before SDL has started and once the game
// is shutting down, a handler of ours ends the process at once. A signal that was ignored at
// launch (as a shell does with SIGINT for a background job, and nohup with SIGHUP) stays
// ignored throughout.
class StopSignals {
 public:
  // The first thing main does: from here on a stop ends the process with exit code 0.
  StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // A file that a stop ending the process at once removes first (empty: none).
  void removeOnStop(const std::string& path);
  // Starts SDL's event loop and leaves the signals to SDL, with no moment between in which a
  // signal would end the process the default way.
  void handToSdl();
  // The run is over and the window about to close: a stop from now on ends the process at
  // once with this exit code.
  void takeBack(int exitCode);
};

}  // namespace herd
