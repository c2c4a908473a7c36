/*
 * Decides how a run ended and words the answer as an exit code, a line of text or a JSON object.
 * checkVerdict goes by the way out first and falls back on the printed report when the run was
 * stopped or closed. Such a way out no longer tells "~" from penning, so TildeWatch has to be
 * among the observers during play to supply that.
 */
#include "runs/verdict.h"

#include <charconv>
#include <type_traits>

#include "runs/json_string.h"

namespace herd {

int Verdict::exitCode() const {
  switch (kind) {
    case VerdictKind::Penned:
    case VerdictKind::Tilde:
    case VerdictKind::Esc:
      return kEndedExitCode;
    case VerdictKind::Error:
      return kErrorExitCode;
    case VerdictKind::Unfinished:
      return kUnfinishedExitCode;
    case VerdictKind::Undecided:
      return kUndecidedExitCode;
  }
  return kErrorExitCode;
}

std::string Verdict::line() const {
  const std::string name = verdictKindName(kind);
  switch (kind) {
    case VerdictKind::Penned:
    case VerdictKind::Tilde:
      return name + ": " + seconds + " seconds";
    case VerdictKind::Error:
      return name + ": " + message;
    case VerdictKind::Undecided:
      return name + ": stopped at --max-time " + bound;
    case VerdictKind::Esc:
    case VerdictKind::Unfinished:
      break;
  }
  return name;
}

std::string pageFields(const Verdict& verdict) {
  std::string out = "{";
  verdict.eachField([&out](const char* name, const auto& value) {
    // Size 1 means only the opening brace is there, so the first field gets no comma.
    if (out.size() > 1) out += ',';
    appendJsonString(out, name);
    out += ':';
    using Value = std::decay_t<decltype(value)>;
    if constexpr (std::is_same_v<Value, std::string>) {
      appendJsonString(out, value);
    } else {
      static_assert(std::is_same_v<Value, int>, "a verdict's field is a string or an int");
      // The longest 32-bit int, -2147483648, takes 11 characters, so to_chars does not run out of
      // room.
      char digits[16];
      out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    }
  });
  return out + "}";
}

void TildeWatch::started(const GameState& g) {
  if (next_) next_->started(g);
}

void TildeWatch::ticked(const GameState& g) {
  if (next_) next_->ticked(g);
}

void TildeWatch::keyRead(const GameState& g, const std::string& key) {
  // The main loop acts on "~" at once and ends the game with it.
  if (key == "~") tildeRead_ = true;
  if (next_) next_->keyRead(g, key);
}

std::string reportedTime(const std::vector<std::string>& printed) {
  const std::string prefix = "You took ", suffix = " seconds.";
  for (const std::string& line : printed) {
    // The length is tested first because prefix and suffix could share a space: "You took
    // seconds." matches both with 17 characters against their 18, and the subtraction below would
    // wrap.
    if (line.size() < prefix.size() + suffix.size() || line.compare(0, prefix.size(), prefix) ||
        line.compare(line.size() - suffix.size(), suffix.size(), suffix))
      continue;
    std::string time = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    const auto first = time.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    // With " 42.3 " left between them, first is 1 and the last digit is at 4, which gives 4
    // characters.
    return time.substr(first, time.find_last_not_of(' ') - first + 1);
  }
  return "";
}

Verdict checkVerdict(const Outcome& outcome, const std::vector<std::string>& printed,
                     bool tildeRead, bool bounded, const std::string& bound) {
  Verdict v;  // unfinished
  const std::string time = reportedTime(printed);
  const auto reported = [&](bool tilde) {
    v.kind = tilde ? VerdictKind::Tilde : VerdictKind::Penned;
    // Without a report, as when called from verdictOfEnd, this stays empty.
    v.seconds = time;
    return v;
  };
  switch (outcome.how) {
    case EndHow::Esc:
      v.kind = VerdictKind::Esc;
      return v;
    case EndHow::Tilde:
      return reported(true);
    case EndHow::Penned:
      return reported(false);
    case EndHow::Error:
      v.kind = VerdictKind::Error;
      v.message = outcome.message;
      return v;
    case EndHow::Until:
    case EndHow::Closed:
      break;
  }
  if (!time.empty()) return reported(tildeRead);
  // A closed run stays unfinished even under a bound; only Until can become undecided.
  if (bounded && outcome.how == EndHow::Until) {
    v.kind = VerdictKind::Undecided;
    v.bound = bound;
  }
  return v;
}

}  // namespace herd
