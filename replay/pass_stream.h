#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace herd {

// One token of a replay's passes: the keyboard polls of a game, each placed on a step of the
// clock's counter relative to the poll before it.
struct PassToken {
  enum class Kind : std::uint8_t {
    Steps,     // `count` polls, each one step after the one before, reading no key
    Key,       // one poll one step on, reading the key
    SameStep,  // one poll at the step and moment of the poll before, reading the key
    Skip,      // the counter moves on `count` steps without a poll
  };
  Kind kind = Kind::Steps;
  std::uint8_t keyLength = 0;  // a key is one character, or code 0 and a scan code
  char key[2] = {0, 0};
  std::uint32_t count = 0;

  std::string keyText() const { return std::string(key, keyLength); }
};

// A replay's tokens, shared by whoever plays them.
using PassTokens = std::shared_ptr<const std::vector<PassToken>>;

// A token with a key (Kind::Key or Kind::SameStep); the key has one or two characters.
PassToken keyToken(PassToken::Kind kind, const std::string& key);

// The polls the tokens describe, taken one at a time. A token that stands for many polls is
// never expanded: the cursor counts through it.
class PassCursor {
 public:
  struct Poll {
    std::int64_t micros;  // since launch
    std::string key;      // empty for none
  };

  PassCursor(PassTokens tokens, std::int64_t launchMicros);

  // When the next poll comes, in micros since launch, or nothing when the polls are done.
  std::optional<std::int64_t> nextMicros() const;
  // Takes the next poll; there must be one.
  Poll take();

 private:
  // Moves to the next poll: past Skip tokens, and sets next_.
  void findNext();

  PassTokens tokens_;
  std::int64_t launchMicros_;
  std::size_t index_ = 0;        // the token of the next poll
  std::uint32_t usedSteps_ = 0;  // of a Steps token, the polls already taken
  std::int64_t count_;           // the counter at the last poll (at launch before the first)
  std::int64_t micros_ = 0;      // the last poll's micros since launch
  std::optional<std::int64_t> next_;
  std::int64_t nextCount_ = 0;
};

}  // namespace herd
