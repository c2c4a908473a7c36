#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "replay/pass_stream.h"

namespace herd {

// The passes of a replay as they are read, one `pass` line after another, into the token stream
// the cursor plays. Throws ScriptError naming the line of a bad token.
class PassReader {
 public:
  // One line's words, the first being `pass` itself.
  void read(int lineNo, const std::vector<std::string_view>& words);
  // The tokens read, for the cursor.
  PassTokens done();

 private:
  void readToken(int lineNo, std::string_view token);
  void add(int lineNo, PassToken::Kind kind, std::int64_t n);
  void checkSteps(int lineNo) const;

  std::vector<PassToken> tokens_;
  std::int64_t steps_ = 0;  // the clock's steps from launch to the last poll
};

}  // namespace herd
