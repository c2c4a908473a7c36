/*
 * Turns the command line into an Options, or throws a UsageError at the first thing wrong.
 * parseOptions goes through the words once, left to right, filling in values and noting which
 * options came; a bad date or speed fails there. Only after the last word does it choose the mode
 * and check which options go together, so the order of the options does not change the mode.
 */
#include "app/options.h"

#include <cstdlib>
#include <optional>

#include "frontend/daily_start.h"

namespace herd {

const char* const kUsage =
    "usage: herd [--daily [DATE]] [--record FILE]\n"
    "       herd --replay FILE [--speed N]\n"
    "       herd --help | --version\n"
    "\n"
    "  --daily [DATE]  play the daily challenge of DATE (YYYY-MM-DD, UTC; default today)\n"
    "  --record FILE   play, and write the game's replay to FILE when it ends\n"
    "                  (- for standard output)\n"
    "  --replay FILE   watch a replay (or any herd-sim script) in the window\n"
    "  --speed N       watch it N times as fast, 1 to 16 (default 1)\n"
    "  --help          show this and exit\n"
    "  --version       show herd's version and exit\n"
    "\n"
    "Keys: I J K L steer, Space stops, ~ ends the game, Esc quits, z leaves the report,\n"
    "P pauses, Alt+Enter or F11 full screen. Watching: Space pauses, Esc ends.\n";

namespace {

// A speed: digits, optionally a point and more digits, from 1 to 16.
std::optional<double> speedOf(const std::string& text) {
  // Digits are counted on each side of the point, so forms strtod would also take, such as "1e1"
  // or "+2", are refused. "2.5" counts 1 and 1; ".5" and "2." fail for an empty side.
  std::size_t digits = 0, point = 0, after = 0;
  for (const char c : text) {
    if (c == '.') {
      if (++point > 1) return std::nullopt;
    } else if (c >= '0' && c <= '9') {
      ++(point ? after : digits);
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || (point && after == 0) || text.size() > 20) return std::nullopt;
  const double v = std::strtod(text.c_str(), nullptr);
  if (v < kMinSpeed || v > kMaxSpeed) return std::nullopt;
  return v;
}

}  // namespace

Options parseOptions(int argc, const char* const* argv) {
  Options o;
  bool help = false, version = false, speedGiven = false, replayGiven = false, recordGiven = false,
       dailyGiven = false;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    std::optional<std::string> value;
    // Splits at the first '=', so --record=a=b names the file a=b. Words with a single dash are
    // not split.
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      value = arg.substr(arg.find('=') + 1);
      arg.resize(arg.find('='));
    }
    const auto takeValue = [&](const char* what) {
      if (value) return *value;
      if (i + 1 >= argc) throw UsageError(arg + " needs " + what);
      // Moves i on, so the loop does not read the value as an option. A leading dash is accepted,
      // which lets "--record -" mean standard output.
      return std::string(argv[++i]);
    };
    const auto once = [&](bool& given) {
      if (given) throw UsageError(arg + " given twice");
      given = true;
    };
    if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--record") {
      once(recordGiven);
      o.record = takeValue("a FILE");
      if (o.record.empty()) throw UsageError("--record needs a FILE");
    } else if (arg == "--daily") {
      once(dailyGiven);
      o.daily = true;
      // The date is optional: the next argument is it unless it is an option.
      if (value) {
        o.dailyDate = *value;
      } else if (i + 1 < argc && argv[i + 1][0] != '-') {
        o.dailyDate = argv[++i];
      }
      // An empty date stands for today, so testing value is what tells "--daily=" from a plain
      // --daily.
      if (value && o.dailyDate.empty()) throw UsageError("--daily= needs a DATE");
      if (!o.dailyDate.empty() && !parseDate(o.dailyDate))
        throw UsageError("bad date '" + o.dailyDate + "': give YYYY-MM-DD");
    } else if (arg == "--replay") {
      once(replayGiven);
      o.replay = takeValue("a FILE");
      if (o.replay.empty()) throw UsageError("--replay needs a FILE");
    } else if (arg == "--speed") {
      once(speedGiven);
      const std::string text = takeValue("a number N");
      const std::optional<double> speed = speedOf(text);
      if (!speed) throw UsageError("bad speed '" + text + "': give a number from 1 to 16");
      o.speed = *speed;
    } else if (!arg.empty() && arg[0] == '-') {
      throw UsageError("unknown option '" + arg + "'");
    } else {
      throw UsageError("unexpected argument '" + arg + "'");
    }
    // Only --help and --version can get here with a value, as unknown words have thrown by now.
    if (value && arg != "--record" && arg != "--replay" && arg != "--speed" && arg != "--daily")
      throw UsageError(arg + " takes no value");
  }
  // Help wins over version, and both over the clashes checked below: "--help --speed 2" shows the
  // usage. A word the loop refused has thrown already, even beside --help.
  if (help) {
    o.mode = Options::Mode::Help;
  } else if (version) {
    o.mode = Options::Mode::Version;
  } else if (replayGiven) {
    if (recordGiven) throw UsageError("--record and --replay cannot go together");
    if (dailyGiven) throw UsageError("--daily and --replay cannot go together");
    o.mode = Options::Mode::Replay;
  } else if (speedGiven) {
    throw UsageError("--speed goes with --replay");
  }
  return o;
}

}  // namespace herd
