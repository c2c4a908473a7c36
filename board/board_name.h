#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "frontend/daily_start.h"

namespace herd::board {

// A board: "open" (any start, all time) or "daily-YYYY-MM-DD" (that day's start only).
struct BoardName {
  std::optional<Date> daily;  // nothing for the open board
  std::string text() const;
};

std::optional<BoardName> parseBoard(const std::string& text);

using Clock = std::chrono::system_clock;

// A daily board exists from its UTC day on; the open board always.
bool boardExists(const BoardName& board, Clock::time_point now);

// A daily board takes runs from the start of its UTC day until 24 hours after its end.
bool takesRuns(const BoardName& board, Clock::time_point now);

// Today's daily board, in UTC.
BoardName dailyBoard(Clock::time_point now);

}  // namespace herd::board
