#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace herd {

// Keys as a replay's pass lines spell them. A token is a key's name from the key table ("L",
// "Space", "F12"), except that a name a pass token could take for something else (a digit, which
// counts steps, "+", which skips steps, and "=", which keeps the step) is written after a quote:
// '1, '+, '=. Any other single character may take the quote too ('L is L).

// The token for a key, or nothing for a key the table has no name for.
std::optional<std::string> replayKeyToken(const std::string& key);

// The key a token spells, or nothing if it spells none.
std::optional<std::string> keyFromReplayToken(std::string_view token);

}  // namespace herd
