#include "board/verify_run.h"

#include <time.h>

#include "board/game_print.h"
#include "machine/decimal.h"
#include "platform/input_in_front.h"
#include "platform/memory/memory_platform.h"
#include "platform/memory/script_reader.h"
#include "replay/replay_header.h"
#include "runs/script_run.h"
#include "runs/whole_run.h"

namespace herd::board {

namespace {

std::int64_t threadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// The script's input, stopped once the run has spent its CPU time.
class BudgetedInput : public InputInFront {
 public:
  BudgetedInput(Input& input, std::int64_t cpuMicros)
      : InputInFront(input), deadline_(threadCpuMicros() + cpuMicros) {}

  std::string pollKey() override {
    // The thread's clock is read once every few thousand polls: a poll costs far less.
    if (++sinceLook_ >= 4096) {
      sinceLook_ = 0;
      if (threadCpuMicros() > deadline_) {
        overBudget_ = true;
        throw RunEnd{EndHow::Until, ""};
      }
    }
    return behind().pollKey();
  }

  bool overBudget() const { return overBudget_; }

 private:
  std::int64_t deadline_;
  int sinceLook_ = 0;
  bool overBudget_ = false;
};

// The in-memory platform whose polls go through the budget.
class BudgetedPlatform : public MemoryPlatform {
 public:
  BudgetedPlatform(Settings settings, std::int64_t cpuMicros)
      : MemoryPlatform(std::move(settings)), budget_(input(), cpuMicros) {
    takeInputFrom(budget_);
  }

  bool overBudget() const { return budget_.overBudget(); }

 private:
  BudgetedInput budget_;
};

// A bound of whole seconds as herd-sim's --max-time takes it: "3600", "0.5".
std::string secondsText(std::int64_t micros) {
  std::string text = decimal(micros / 1000000);
  if (const std::int64_t fraction = micros % 1000000) {
    std::string digits = decimal(fraction, 6);
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text;
}

}  // namespace

std::int64_t tenthsOf(const std::string& time) {
  // Digits, then at most a point and one digit; at least one digit in all.
  std::int64_t tenths = 0;
  std::size_t digits = 0, after = 0;
  bool point = false;
  for (const char c : time) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9' && (!point || after == 0) && digits < 12) {
      // Digits gather regardless of the point: "42.3" gives 423 here, while "42" gives 42 and is
      // scaled to 420 at the end. The cap on digits keeps the value far from overflow.
      tenths = tenths * 10 + (c - '0');
      ++(point ? after : digits);
    } else {
      return -1;
    }
  }
  if (digits + after == 0) return -1;
  return point && after == 1 ? tenths : tenths * 10;
}

RunVerdict verifyRun(const std::string& text, const VerifyLimits& limits, const RunRule& rule) {
  RunVerdict v;
  MemoryPlatform::Settings settings;
  try {
    settings = parseScript(text);
  } catch (const ScriptError& e) {
    v.refusal = std::string("not a replay: ") + e.what();
    return v;
  }
  v.startMicros = settings.startMicros;
  if (rule.startMicros && settings.startMicros != *rule.startMicros) {
    v.wrongStart = true;
    v.refusal = "not played from the start asked for";
    return v;
  }
  // Played as herd-sim --check --max-time plays it, so that its line is the board's.
  const RunBound bound(settings.untilMicros, limits.maxVirtualMicros,
                       secondsText(limits.maxVirtualMicros));
  BudgetedPlatform platform(bound.applied(std::move(settings)), limits.cpuMicros);
  GamePrint print;
  const RunResult run = playWholeRun(platform, &print);
  if (platform.overBudget()) {
    v.refusal = "the run took more than its CPU budget to play";
    return v;
  }
  const Verdict verdict = bound.verdict(run, platform);
  if (verdict.kind == VerdictKind::Penned) {
    const std::string& time = verdict.seconds;
    const std::string claimed = reportedInHeader(text);
    if (!claimed.empty() && claimed != time) {
      v.refusal = "the replay's header says " + claimed + " seconds, its passes prove " + time;
      return v;
    }
    v.tenths = tenthsOf(time);
    if (v.tenths < 0) {
      v.refusal = "unreadable time '" + time + "'";
      return v;
    }
    v.game = print.hex(verdict.line());
  }
  v.verdict = verdict;
  return v;
}

}  // namespace herd::board
