/*
 * Turns the words of a replay's `pass` lines into one vector of tokens. The first character of a
 * word picks its kind; the kinds that move the counter add to one running sum, and a sum past the
 * longest run throws. Tokens and sum carry over from line to line until done() moves the vector
 * out, so done() comes after the last read().
 */
#include "replay/pass_reader.h"

#include <memory>
#include <utility>

#include "machine/clock_model.h"
#include "replay/replay_format.h"
#include "replay/replay_keys.h"

namespace herd {

namespace {

// No replay's passes go on longer than the longest run: this many steps at most (one more than
// fit in it, for a launch just before a step).
std::int64_t maxSteps() {
  static const std::int64_t steps = clockCount(kReplayDefaultUntilMicros) + 1;
  return steps;
}

}  // namespace

void PassReader::read(int lineNo, const std::vector<std::string_view>& words) {
  for (std::size_t i = 1; i < words.size(); ++i) readToken(lineNo, words[i]);
}

PassTokens PassReader::done() {
  return std::make_shared<const std::vector<PassToken>>(std::move(tokens_));
}

void PassReader::readToken(int lineNo, std::string_view token) {
  const char first = token[0];
  // A digit meant as a key has a quote before it ('1), so a bare leading digit can only be a
  // count.
  if (first >= '0' && first <= '9') {
    const auto n = tokenCount(token);
    if (!n) failAtLine(lineNo, quotedWord(token) + " is not a count of steps from 1 to 1000000000");
    add(lineNo, PassToken::Kind::Steps, *n);
  } else if (first == '+') {
    const auto n = tokenCount(token.substr(1));
    if (!n) failAtLine(lineNo, quotedWord(token) + " is not a skip of 1 to 1000000000 steps");
    add(lineNo, PassToken::Kind::Skip, *n);
  } else if (first == '=') {
    // The skip may stand at the end of an earlier line. With no token yet, '=' is allowed and
    // shares the launch's step.
    if (!tokens_.empty() && tokens_.back().kind == PassToken::Kind::Skip)
      failAtLine(lineNo,
                 quotedWord(token) + " cannot follow a skip: its step has no poll to share");
    const auto key = keyFromReplayToken(token.substr(1));
    if (!key) failAtLine(lineNo, quotedWord(token) + " is not '=' and a key");
    tokens_.push_back(keyToken(PassToken::Kind::SameStep, *key));
  } else {
    const auto key = keyFromReplayToken(token);
    if (!key) failAtLine(lineNo, quotedWord(token) + " is not a key, a count or a skip");
    steps_ += 1;
    checkSteps(lineNo);
    tokens_.push_back(keyToken(PassToken::Kind::Key, *key));
  }
}

void PassReader::add(int lineNo, PassToken::Kind kind, std::int64_t n) {
  // One token adds at most 1000000000 before the check, which also fits the token's 32-bit count.
  steps_ += n;
  checkSteps(lineNo);
  PassToken t;
  t.kind = kind;
  t.count = static_cast<std::uint32_t>(n);
  tokens_.push_back(t);
}

void PassReader::checkSteps(int lineNo) const {
  if (steps_ > maxSteps()) failAtLine(lineNo, "the passes go on past 864000 seconds");
}

}  // namespace herd
