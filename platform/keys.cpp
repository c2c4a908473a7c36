/*
 * Maps key names to the text a key gives and back, through one table searched in both directions.
 * Printable ASCII other than the space stands for itself. The numeric form keyName falls back on
 * is for reading only: keyFromName does not take it.
 */
#include "platform/keys.h"

#include <array>
#include <cstdio>

namespace herd {

namespace {

struct NamedKey {
  std::string_view name;
  std::string text;
};

const std::array<NamedKey, 25>& namedKeys() {
  static const std::array<NamedKey, 25> keys = {{
      {"Esc", std::string(1, kEscKey)},
      {"Space", " "},
      {"Enter", "\r"},
      {"Tab", "\t"},
      {"Backspace", "\b"},
      {"Up", scanKey(72)},
      {"Down", scanKey(80)},
      {"Left", scanKey(75)},
      {"Right", scanKey(77)},
      {"Home", scanKey(71)},
      {"End", scanKey(79)},
      {"PgUp", scanKey(73)},
      {"PgDn", scanKey(81)},
      {"Ins", scanKey(82)},
      {"Del", scanKey(83)},
      {"F1", scanKey(59)},
      {"F2", scanKey(60)},
      {"F3", scanKey(61)},
      {"F4", scanKey(62)},
      {"F5", scanKey(63)},
      {"F6", scanKey(64)},
      {"F7", scanKey(65)},
      {"F8", scanKey(66)},
      {"F9", scanKey(67)},
      {"F10", scanKey(68)},
  }};
  return keys;
}

}  // namespace

std::optional<std::string> keyFromName(std::string_view name) {
  // A space is left out here because words are split at it; it goes by its table name.
  if (name.size() == 1 && name[0] > ' ' && name[0] < 127) return std::string(name);
  for (const auto& k : namedKeys())
    if (k.name == name) return k.text;
  return std::nullopt;
}

std::string keyName(const std::string& key) {
  for (const auto& k : namedKeys())
    if (k.text == key) return std::string(k.name);
  if (key.size() == 1 && key[0] > ' ' && key[0] < 127) return key;
  // Anything else is written as its codes, so a trace never hides what came in.
  std::string out;
  // The bytes are taken as unsigned: bytes 0 and 133 give "#0#133", not a negative number.
  for (const unsigned char c : key) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%d", c);
    out += buf;
  }
  return out;
}

// Changes ASCII letters only, whatever the locale.
std::string upperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace herd
