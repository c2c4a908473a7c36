#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace herd {

// Keys as the keyboard queue hands them over: one character, or code 0 and the scan code for a
// key that has no character code.
inline constexpr char kEscKey = 27;

inline std::string scanKey(int scanCode) {
  return std::string{'\0', static_cast<char>(scanCode)};
}

// The key text for a name as scripts and traces spell it ("L", "Space", "Esc", "Up", "F1"),
// or nothing for an unknown name. Every platform turns its keys into these names, so that
// the one table behind it gives the same codes in the window, the browser and herd-sim.
std::optional<std::string> keyFromName(std::string_view name);
// The name of a key text, the inverse of keyFromName.
std::string keyName(const std::string& key);

// The PC scan code of a named key that types nothing ("Up", "F12"), or nothing for any other
// name, Esc, Enter, Tab and Backspace included: they have character codes.
std::optional<int> scanCodeOf(std::string_view name);

// Every key name the table has, those with character codes first.
std::vector<std::string_view> keyNames();

// A copy with a to z made A to Z, nothing else changed.
std::string upperCase(std::string text);

}  // namespace herd
