#pragma once

namespace herd {

// SIGINT and SIGTERM end herd with its exit code at every moment of a run, 0 unless something
// failed. While the window is up SDL turns them into a quit event, which closes the game the
// usual way; before SDL has started and once the game is shutting down, a handler of ours ends
// the process at once. A signal that was ignored at launch (as a shell does with SIGINT for a
// background job) stays ignored throughout.
class StopSignals {
 public:
  // The first thing main does: from here on a stop ends the process with exit code 0.
  StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Starts SDL's event loop and leaves the signals to SDL, with no moment between in which a
  // signal would end the process the default way.
  void handToSdl();
  // The run is over and the window about to close: a stop from now on ends the process at
  // once with this exit code.
  void takeBack(int exitCode);
};

}  // namespace herd
