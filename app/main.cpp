// herd: the game in a window; it can also write down a game as a replay and show one.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/program_io.h"
#include "app/replay_file.h"
#include "app/stop_signals.h"
#include "frontend/daily_start.h"
#include "platform/memory/script_reader.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/sdl_replay_platform.h"
#include "runs/whole_run.h"

namespace {

constexpr int kBadUsage = 2;

int usageError(const std::string& what) {
  herd::tellError("herd: " + what);
  return kBadUsage;
}

// In the window every way out but an error is the player's own, closing it too: only an error
// fails, where herd-sim's unfinished and undecided are a script's.
int windowExitCode(const herd::Verdict& verdict) {
  return verdict.kind == herd::VerdictKind::Error ? herd::kErrorExitCode : herd::kEndedExitCode;
}

// Plays a game in the window, writing its replay at the end if asked to, and gives the exit
// code. The signals are taken back while the window is still open.
int play(const herd::Options& options, herd::ReplayTarget* record, herd::StopSignals& stops) {
  const auto launched = std::chrono::system_clock::now();
  std::optional<std::int64_t> launchMicros;
  if (options.daily) {
    // The daily challenge starts from its day's time of day instead of the clock's.
    const std::optional<herd::Date> date =
        options.dailyDate.empty() ? herd::utcDate(launched) : herd::parseDate(options.dailyDate);
    launchMicros = herd::dailyLaunchMicros(*date);
  }
  herd::Verdict verdict;
  int exitCode = herd::kErrorExitCode;
  {
    herd::SdlPlatform platform(launchMicros);
    if (record) platform.startRecording();
    const herd::RunResult run = herd::playWholeRun(platform);
    verdict = run.verdict();
    exitCode = windowExitCode(verdict);
    if (const herd::ReplayRecorder* recorder = platform.recording()) {
      // Every way out of the game comes here, a closed window and a stop signal too; while the
      // window is up a second signal is only one more quit event.
      const herd::ReplayHeader header{herd::localDateTime(launched), "the window", HERD_VERSION,
                                      run.reported};
      std::string error;
      const bool written = record->write(recorder->text(header), error);
      stops.removeOnStop("");
      if (!written) {
        herd::tellError("herd: " + error);
        exitCode = herd::kErrorExitCode;
      }
    }
    stops.takeBack(exitCode);
  }
  // The window is closed by now.
  if (verdict.kind == herd::VerdictKind::Error) herd::tellError(verdict.message);
  return exitCode;
}

// Shows a replay in the window until the viewer leaves it.
int watch(herd::MemoryPlatform::Settings script, double speed, herd::StopSignals& stops) {
  herd::SdlReplayPlatform platform(std::move(script), speed);
  herd::playWholeRun(platform);
  platform.showEnded();
  stops.takeBack(herd::kEndedExitCode);
  return herd::kEndedExitCode;
}

}  // namespace

int main(int argc, char** argv) {
  herd::StopSignals stops;
  herd::Options options;
  try {
    const std::vector<std::string> arguments = herd::programArguments(argc, argv);
    std::vector<const char*> words;
    for (const std::string& word : arguments) words.push_back(word.c_str());
    options = herd::parseOptions(static_cast<int>(words.size()), words.data());
  } catch (const herd::UsageError& e) {
    return usageError(std::string(e.what()) + " (herd --help shows the usage)");
  }
  switch (options.mode) {
    case herd::Options::Mode::Help:
      herd::tellOut(herd::kUsage);
      return 0;
    case herd::Options::Mode::Version:
      herd::tellOut(std::string("herd ") + HERD_VERSION + "\n");
      return 0;
    default:
      break;
  }

  // Whatever can be found wrong is found before the window opens.
  herd::MemoryPlatform::Settings script;
  if (options.mode == herd::Options::Mode::Replay) {
    if (herd::isFolder(options.replay)) return usageError("'" + options.replay + "' is a folder");
    try {
      script = herd::parseScript(herd::readReplayFile(options.replay));
    } catch (const herd::ScriptOpenError&) {
      return usageError("cannot open '" + options.replay + "'");
    } catch (const herd::ScriptError& e) {
      return usageError(options.replay + ": " + e.what());
    }
  }
  // The replay's file is made ready now: a target that cannot be written fails before the
  // first key, not after the game.
  std::unique_ptr<herd::ReplayTarget> record;
  if (!options.record.empty()) {
    std::string why;
    record = herd::ReplayTarget::open(options.record, why);
    if (!record) return usageError(why);
    stops.removeOnStop(record->temporaryName());
  }

  int exitCode = herd::kErrorExitCode;
  stops.handToSdl();
  try {
    exitCode = options.mode == herd::Options::Mode::Replay
                   ? watch(std::move(script), options.speed, stops)
                   : play(options, record.get(), stops);
  } catch (const herd::SdlError& e) {
    stops.takeBack(herd::kErrorExitCode);
    herd::tellError(std::string("herd: ") + e.what());
    return herd::kErrorExitCode;
  }
  return exitCode;
}
