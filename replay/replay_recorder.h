#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace herd {

// What a replay file says about itself in its comments; a reader never relies on them. They are
// written on one line each, in ASCII: other bytes become '?'.
struct ReplayHeader {
  std::string when;      // the moment of play, e.g. "2026-12-22 11:02:13 +0000"
  std::string where;     // "the window", "the page"
  std::string version;   // herd's version
  std::string reported;  // the time the report printed ("42.3"), or empty without a report
};

// Writes down a game as it is played, for a replay file: the launch's time of day and every
// keyboard poll, each as its step of the clock's counter relative to the poll before and the key
// it read. Polls that read nothing in the step of the poll before change nothing in the game and
// are left out; runs of polls that read nothing, one step apart, are counted, not listed, so a
// poll costs no allocation once the text's buffer has grown.
class ReplayRecorder {
 public:
  explicit ReplayRecorder(std::int64_t launchMicrosOfDay);

  // One poll: the game's clock (launch plus the time since, not wrapped at midnight; never
  // earlier than the poll before: an earlier one counts as that poll's step) and the key read,
  // empty for none. A key the key table has no name for is ignored by the game and recorded as
  // none.
  void pass(std::int64_t gameMicrosOfDay, const std::string& key);

  // The whole replay file.
  std::string text(const ReplayHeader& header) const;

 private:
  void appendToken(std::string_view token);
  void appendCount(char prefix, std::int64_t n);
  void flushSteps();

  std::int64_t launchMicros_;
  std::int64_t count_;      // the counter at the last poll kept (at launch before the first)
  std::int64_t steps_ = 0;  // polls without a key, one step apart, not yet written
  std::string passes_;      // the pass lines, the last without its line end
  std::size_t lineLength_ = 0;
};

}  // namespace herd
