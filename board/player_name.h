#pragma once
#include <optional>
#include <string>

namespace herd::board {

// A name a player shows on the boards, checked. It is 1 to 20 characters (code points, after
// NFC) of letters of any script with their combining marks, digits, space, '-', '_' and '.',
// neither starting nor ending with a space, and it is what it looks like: no character that
// shows nothing or hides (default-ignorables, Hangul fillers, variation selectors), no letter
// under a run of marks, no fullwidth forms, and no mix of scripts or digits that ICU's spoof
// checker finds could pass for another name.
struct CheckedName {
  std::string name;      // in NFC, when taken
  std::string skeleton;  // what it looks like: names that look alike have the same
  std::string refusal;   // why it is not taken, one line ("the name ..."); empty when taken
};

CheckedName checkName(const std::string& utf8);

// The name in NFC, or nothing when checkName refuses it.
std::optional<std::string> normalizedName(const std::string& utf8);

// The skeleton of a name (UTS #39): two names with the same skeleton can pass for each other
// ("Ann" in Latin letters and with a Cyrillic "А"). Empty for text that is not UTF-8.
std::string nameSkeleton(const std::string& utf8);

}  // namespace herd::board
