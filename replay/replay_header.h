#pragma once
#include <string>
#include <string_view>

namespace herd {

// The header of a replay: the comments the recorder writes before its first directive. No
// player needs it; the board reads the time it claims, and refuses a replay whose passes prove
// another (its header was edited).

// The header's line of the report's time: "# reported: 42.3 seconds".
std::string reportedLine(std::string_view seconds);

// The time a "# reported: T seconds" line of the header claims ("42.3"), or empty when the
// comments before the first directive hold none.
std::string reportedInHeader(std::string_view text);

}  // namespace herd
