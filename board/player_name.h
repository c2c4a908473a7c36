#pragma once
#include <optional>
#include <string>

namespace herd::board {

// A name a player shows on the boards, in NFC: 1 to 20 characters (code points, after NFC) of
// letters of any script with their combining marks, digits, space, '-', '_' and '.', neither
// starting nor ending with a space. Nothing for anything else, invalid UTF-8 included.
std::optional<std::string> normalizedName(const std::string& utf8);

}  // namespace herd::board
