/*
 * Plays a token vector back as polls, one take() at a time. findNext() works out the next poll's
 * count and time ahead; take() hands that poll out, makes its count and time the last poll's and
 * calls findNext() again.
 */
#include "replay/pass_stream.h"

#include <utility>

#include "machine/clock_model.h"

namespace herd {

PassToken keyToken(PassToken::Kind kind, const std::string& key) {
  PassToken t;
  t.kind = kind;
  t.keyLength = static_cast<std::uint8_t>(key.size() < 2 ? key.size() : 2);
  for (std::size_t i = 0; i < t.keyLength; ++i) t.key[i] = key[i];
  return t;
}

PassCursor::PassCursor(PassTokens tokens, std::int64_t launchMicros)
    : tokens_(std::move(tokens)), launchMicros_(launchMicros), count_(clockCount(launchMicros)) {
  findNext();
}

void PassCursor::findNext() {
  next_.reset();
  while (tokens_ && index_ < tokens_->size()) {
    const PassToken& t = (*tokens_)[index_];
    if (t.kind == PassToken::Kind::Skip) {
      // Moves only the base: from count 100, +2 and then a key polls at 103.
      count_ += t.count;
      ++index_;
    } else if (t.kind == PassToken::Kind::Steps && usedSteps_ >= t.count) {
      usedSteps_ = 0;
      ++index_;
    } else if (t.kind == PassToken::Kind::SameStep) {
      // Before the first poll micros_ is 0, so this poll falls at the launch itself.
      nextCount_ = count_;
      next_ = micros_;
      return;
    } else {
      nextCount_ = count_ + 1;
      next_ = firstMicrosOfCount(nextCount_) - launchMicros_;
      return;
    }
  }
}

std::optional<std::int64_t> PassCursor::nextMicros() const {
  return next_;
}

PassCursor::Poll PassCursor::take() {
  const PassToken& t = (*tokens_)[index_];
  Poll poll{*next_, ""};
  count_ = nextCount_;
  micros_ = *next_;
  if (t.kind == PassToken::Kind::Steps) {
    // The token stays current until findNext() sees all its polls used.
    ++usedSteps_;
  } else {
    poll.key = t.keyText();
    ++index_;
  }
  findNext();
  return poll;
}

}  // namespace herd
