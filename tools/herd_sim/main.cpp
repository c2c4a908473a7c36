// herd-sim: plays one scripted session or replay of the game on the in-memory platform, with
// virtual time, and writes down what happened.
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "frontend/daily_start.h"
#ifndef HERD_SIM_NO_PNG
#include "tools/png/png_file.h"
#endif
#include "platform/memory/script_reader.h"
#include "runs/script_run.h"
#include "tools/herd_sim/trace.h"

namespace {

// The exit status for a bad command line, an unreadable or faulty script, or an option this build
// lacks. A picture or trace that can't be written once the game has run gives 1 instead.
constexpr int kBadUsage = 2;

const char* const kUsage =
    "usage: herd-sim SCRIPT [--check [--max-time SECONDS]] [--trace FILE] [--screen FILE.png]\n"
    "       herd-sim --daily DATE   (the launch time of day of DATE's daily challenge)\n"
    "       herd-sim --help | --version";

// An empty string means the option was not given, so an empty argument on the command line counts
// as absent too.
struct Arguments {
  std::string script;
  std::string trace;
  std::string screen;
  bool check = false;
  std::string maxTime;  // --max-time, as given
  std::string daily;    // --daily DATE
};

int usageError(const std::string& what) {
  std::cerr << "herd-sim: " << what << "\n" << kUsage << "\n";
  return kBadUsage;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--trace" || arg == "--screen") {
      // The word after the option is taken as it stands, even one that starts with a dash:
      // "--trace --check" names a file "--check" and turns no check on.
      if (i + 1 >= argc) return usageError(arg + " needs a FILE");
      (arg == "--trace" ? args.trace : args.screen) = argv[++i];
    } else if (arg == "--daily") {
      if (i + 1 >= argc) return usageError("--daily needs a DATE");
      args.daily = argv[++i];
      // Checked here so that the date can be parsed again after the loop without testing the
      // result.
      if (!herd::parseDate(args.daily))
        return usageError("bad date '" + args.daily + "': give YYYY-MM-DD");
    } else if (arg == "--check") {
      args.check = true;
    } else if (arg == "--max-time") {
      if (i + 1 >= argc) return usageError(arg + " needs SECONDS");
      args.maxTime = argv[++i];
    } else if (arg == "-h" || arg == "--help") {
      // Help and version answer at once: arguments after them are not looked at, while a fault
      // before them has already ended the run.
      std::cout << kUsage << "\n";
      return 0;
    } else if (arg == "--version") {
      std::cout << "herd-sim " << HERD_VERSION << "\n";
      return 0;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is too short for this test and is taken as the SCRIPT.
      return usageError("unknown option '" + arg + "'");
    } else if (args.script.empty()) {
      args.script = arg;
    } else {
      return usageError("more than one SCRIPT: '" + arg + "'");
    }
  }
  if (!args.daily.empty()) {
    // The day's launch time of day, in seconds, for a script to start from.
    if (!args.script.empty() || args.check || !args.maxTime.empty() || !args.trace.empty() ||
        !args.screen.empty())
      return usageError("--daily goes alone");
    std::cout << herd::formatStartSeconds(herd::dailyLaunchMicros(*herd::parseDate(args.daily)))
              << "\n";
    return 0;
  }
  if (args.script.empty()) return usageError("no SCRIPT given");
  // --check plays a script to its end, which may lie ten days of virtual time away: the bound
  // stops it sooner.
  std::int64_t maxMicros = 0;
  if (!args.maxTime.empty()) {
    if (!args.check) return usageError("--max-time goes with --check");
    // parseSeconds gives microseconds, so "1.5" becomes 1500000. It takes "0" as a number, hence
    // the test for a bound above zero.
    if (!herd::parseSeconds(args.maxTime, maxMicros) || maxMicros <= 0)
      return usageError("bad --max-time '" + args.maxTime + "': give seconds above 0");
  }
#ifdef HERD_SIM_NO_PNG
  if (!args.screen.empty()) {
    std::cerr << "herd-sim: --screen is not available in this build (it has no PNG writer)\n";
    return kBadUsage;
  }
#endif

  herd::MemoryPlatform::Settings settings;
  try {
    settings = herd::parseScript(herd::readScriptFile(args.script));
  } catch (const herd::ScriptOpenError& e) {
    // A script that can't be opened counts as a wrong argument and gets the usage text; a fault
    // inside one gets only its message, after the script's name.
    return usageError(e.what());
  } catch (const herd::ScriptError& e) {
    std::cerr << "herd-sim: " << args.script << ": " << e.what() << "\n";
    return kBadUsage;
  }

  std::ofstream traceFile;
  std::ostream* traceOut = nullptr;
  if (args.trace == "-") {
    traceOut = &std::cout;
  } else if (!args.trace.empty()) {
    // Opened before the game is played, so a bad path is reported without waiting for the run.
    // Binary mode keeps the line ends as written on every system.
    traceFile.open(args.trace, std::ios::binary | std::ios::trunc);
    if (!traceFile) return usageError("cannot write trace '" + args.trace + "'");
    traceOut = &traceFile;
  }

  // Declared before the trace writer, which keeps references to this run's platform and to the
  // output stream, and so must not outlive either.
  herd::ScriptRun run(std::move(settings), maxMicros, args.maxTime);
  std::optional<herd::TraceWriter> trace;
  if (traceOut) trace.emplace(*traceOut, run.platform());
  const herd::RunResult end = run.play(trace ? &*trace : nullptr);
  if (trace) {
    // The end event needs the outcome, so it is written after play returns. The flush pushes out
    // what is still buffered, so that a failed write shows in the stream's state tested below.
    trace->ended(end.outcome, end.printed);
    traceOut->flush();
  }
  if (end.outcome.how == herd::EndHow::Error) std::cerr << end.outcome.message << "\n";
  std::optional<herd::Verdict> verdict;
  if (args.check) verdict = run.verdict(end);

#ifndef HERD_SIM_NO_PNG
  if (!args.screen.empty()) {
    std::string error;
    // Drawn from the screen as the game left it. A failure here returns before the verdict is
    // printed, even with --check.
    if (!herd::writeIndexedPng(args.screen, herd::Screen::kWidth, herd::Screen::kHeight,
                               run.platform().screen().pixels(), error)) {
      std::cerr << "herd-sim: " << error << "\n";
      return 1;
    }
  }
#endif
  // A stream stays failed after a bad write, so this one test covers every event of the run.
  if (traceOut && !*traceOut) {
    std::cerr << "herd-sim: cannot write trace '" << args.trace << "'\n";
    return 1;
  }
  if (verdict) {
    // With --check the verdict's exit code replaces the game's own, and its line follows the trace
    // when both go to standard output.
    std::cout << verdict->line() << "\n" << std::flush;
    return verdict->exitCode();
  }
  return end.outcome.exitCode;
}
