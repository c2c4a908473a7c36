/*
 * Writes a game's keyboard polls down as `pass` lines while it is played. pass() compares each
 * poll's clock count with the last one and emits skips and keys, holding keyless polls back in
 * steps_ so that a run of them becomes one count. text() puts the header before these lines and
 * changes nothing, so it can be called while a run is still open.
 */
#include "replay/replay_recorder.h"

#include <charconv>
#include <string>

#include "machine/clock_model.h"
#include "machine/decimal.h"
#include "replay/replay_format.h"
#include "replay/replay_header.h"
#include "replay/replay_keys.h"

namespace herd {

namespace {

constexpr std::size_t kLineWidth = 100;

// Header text on one line, so that nothing in it can read as a directive, and in ASCII, so that
// no stray byte makes the file unreadable.
std::string oneLine(std::string text) {
  // Works byte by byte, so a two-byte UTF-8 letter becomes two question marks.
  for (char& c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < ' ' || u == 127) c = ' ';
    if (u > 127) c = '?';
  }
  return text;
}

}  // namespace

ReplayRecorder::ReplayRecorder(std::int64_t launchMicrosOfDay)
    : launchMicros_(launchMicrosOfDay), count_(clockCount(launchMicrosOfDay)) {
  passes_.reserve(4096);
}

void ReplayRecorder::appendToken(std::string_view token) {
  // The 1 is the blank before the token. A length of 0 means no line is begun yet, so no line
  // break goes ahead of the first `pass`.
  if (lineLength_ == 0 || lineLength_ + 1 + token.size() > kLineWidth) {
    if (lineLength_ > 0) passes_ += '\n';
    passes_ += "pass";
    lineLength_ = 4;
  }
  passes_ += ' ';
  passes_ += token;
  lineLength_ += 1 + token.size();
}

void ReplayRecorder::appendCount(char prefix, std::int64_t n) {
  char buf[24];
  char* at = buf;
  if (prefix) *at++ = prefix;
  at = std::to_chars(at, buf + sizeof buf, n).ptr;
  appendToken(std::string_view(buf, static_cast<std::size_t>(at - buf)));
}

void ReplayRecorder::flushSteps() {
  if (steps_ > 0) appendCount(0, steps_);
  steps_ = 0;
}

void ReplayRecorder::pass(std::int64_t gameMicrosOfDay, const std::string& key) {
  const std::int64_t count = clockCount(gameMicrosOfDay);
  // A key without a name in the table gets no token and is recorded like a poll that read none.
  const std::optional<std::string> token = key.empty() ? std::nullopt : replayKeyToken(key);
  if (count <= count_) {
    if (!token) return;  // nothing happens in a step the game has seen
    // Keeps the order, and puts a count between a skip and this token: a keyless poll three steps
    // on, then J in the same step, gives +2 1 =J. The pass reader refuses '=' right after a skip.
    flushSteps();
    char buf[16];
    buf[0] = '=';
    token->copy(buf + 1, token->size());
    appendToken(std::string_view(buf, token->size() + 1));
    return;
  }
  // The steps strictly between the two polls: from count 100 to 103 it is 2, and the poll itself
  // takes the third.
  std::int64_t skipped = count - count_ - 1;
  count_ = count;
  if (skipped > 0) flushSteps();
  for (; skipped > 0; skipped -= kMaxTokenCount)
    appendCount('+', skipped < kMaxTokenCount ? skipped : kMaxTokenCount);
  if (!token) {
    // tokenCount() refuses a larger count, so a longer run goes on in a new token.
    if (++steps_ == kMaxTokenCount) flushSteps();
    return;
  }
  flushSteps();
  appendToken(*token);
}

std::string ReplayRecorder::text(const ReplayHeader& header) const {
  std::string out = "# herd replay\n# played: " + oneLine(header.when) + ", in " +
                    oneLine(header.where) + ", herd " + oneLine(header.version) + "\n";
  if (!header.reported.empty()) out += reportedLine(oneLine(header.reported)) + "\n";
  // The fraction needs all six digits: 5 microseconds written as .5 would be read back as 500000.
  out += "replay " + decimal(kReplayVersion) + "\nstart " + decimal(launchMicros_ / 1000000) + "." +
         decimal(launchMicros_ % 1000000, 6) + "\n";
  out.reserve(out.size() + passes_.size() + 16);
  out += passes_;
  // A copy, since the recorder must stay as it is: later polls may still extend the run.
  std::size_t lineLength = lineLength_;
  if (steps_ > 0) {
    // The run still being counted, as flushSteps would write it.
    const std::string n = decimal(steps_);
    if (lineLength == 0 || lineLength + 1 + n.size() > kLineWidth) {
      out += lineLength ? "\npass" : "pass";
      lineLength = 4;
    }
    out += ' ';
    out += n;
    lineLength += 1 + n.size();
  }
  if (lineLength > 0) out += '\n';
  return out;
}

}  // namespace herd
