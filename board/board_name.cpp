/*
 * Converts board names to and from text and decides by UTC day whether a board exists or still
 * takes runs. Days are compared as whole numbers since the epoch, so the time of day plays no
 * part.
 */
#include "board/board_name.h"

namespace herd::board {

namespace {

constexpr const char* kDailyPrefix = "daily-";

std::int64_t today(Clock::time_point now) {
  return daysSinceEpoch(utcDate(now));
}

}  // namespace

std::string BoardName::text() const {
  return daily ? kDailyPrefix + formatDate(*daily) : "open";
}

std::optional<BoardName> parseBoard(const std::string& text) {
  if (text == "open") return BoardName{};
  const std::string prefix = kDailyPrefix;
  if (text.rfind(prefix, 0) != 0) return std::nullopt;
  const std::optional<Date> date = parseDate(text.substr(prefix.size()));
  if (!date) return std::nullopt;
  return BoardName{date};
}

bool boardExists(const BoardName& board, Clock::time_point now) {
  return !board.daily || daysSinceEpoch(*board.daily) <= today(now);
}

bool takesRuns(const BoardName& board, Clock::time_point now) {
  if (!board.daily) return true;
  // For a board of day 100, runs are taken while today is 100 or 101, and refused on 99 and 102.
  const std::int64_t day = daysSinceEpoch(*board.daily), t = today(now);
  return day <= t && t <= day + 1;
}

BoardName dailyBoard(Clock::time_point now) {
  return BoardName{utcDate(now)};
}

}  // namespace herd::board
