#include "machine/keys.h"

#include <array>
#include <string>

#include "machine/decimal.h"

namespace herd {

namespace {

// The keys that have a character code, by name.
struct CharacterKey {
  std::string_view name;
  char code;
};

constexpr std::array<CharacterKey, 5> kCharacterKeys = {{
    {"Esc", kEscKey},
    {"Space", ' '},
    {"Enter", '\r'},
    {"Tab", '\t'},
    {"Backspace", '\b'},
}};

// The keys that type nothing and their PC scan codes: the one table every platform uses.
// F11 and F12 have the codes of the enhanced keyboard.
struct ScanCodeKey {
  std::string_view name;
  int code;
};

constexpr std::array<ScanCodeKey, 22> kScanCodeKeys = {{
    {"Up", 72},   {"Down", 80}, {"Left", 75}, {"Right", 77}, {"Home", 71}, {"End", 79},
    {"PgUp", 73}, {"PgDn", 81}, {"Ins", 82},  {"Del", 83},   {"F1", 59},   {"F2", 60},
    {"F3", 61},   {"F4", 62},   {"F5", 63},   {"F6", 64},    {"F7", 65},   {"F8", 66},
    {"F9", 67},   {"F10", 68},  {"F11", 133}, {"F12", 134},
}};

bool isPrintable(char c) {
  return c > ' ' && c < 127;
}

}  // namespace

std::optional<int> scanCodeOf(std::string_view name) {
  for (const auto& k : kScanCodeKeys)
    if (k.name == name) return k.code;
  return std::nullopt;
}

std::vector<std::string_view> keyNames() {
  std::vector<std::string_view> names;
  for (const auto& k : kCharacterKeys) names.push_back(k.name);
  for (const auto& k : kScanCodeKeys) names.push_back(k.name);
  return names;
}

std::optional<std::string> keyFromName(std::string_view name) {
  if (name.size() == 1 && isPrintable(name[0])) return std::string(name);
  for (const auto& k : kCharacterKeys)
    if (k.name == name) return std::string(1, k.code);
  if (const auto code = scanCodeOf(name)) return scanKey(*code);
  return std::nullopt;
}

std::string keyName(const std::string& key) {
  if (key.size() == 1) {
    if (isPrintable(key[0])) return key;
    for (const auto& k : kCharacterKeys)
      if (k.code == key[0]) return std::string(k.name);
  }
  if (key.size() == 2 && key[0] == '\0') {
    for (const auto& k : kScanCodeKeys)
      if (static_cast<char>(k.code) == key[1]) return std::string(k.name);
  }
  // Anything else is written as its codes, so a trace never hides what came in.
  std::string out;
  for (const unsigned char c : key) {
    // (Two appends: GCC 12 at -O3 took "#" + decimal(c) for an overlapping copy, -Wrestrict.)
    out += '#';
    out += decimal(c);
  }
  return out;
}

std::string upperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace herd
