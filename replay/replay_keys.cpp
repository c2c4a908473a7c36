#include "replay/replay_keys.h"

#include "machine/keys.h"

namespace herd {

namespace {

constexpr char kQuote = '\'';

// A name a pass token would read as a count, a skip or a same-step key.
bool needsQuote(std::string_view name) {
  if (name.empty()) return false;
  const char c = name[0];
  return (c >= '0' && c <= '9') || c == '+' || c == '=';
}

}  // namespace

std::optional<std::string> replayKeyToken(const std::string& key) {
  const std::string name = keyName(key);
  if (!keyFromName(name) || *keyFromName(name) != key) return std::nullopt;
  if (needsQuote(name)) return std::string(1, kQuote) + name;
  return name;
}

std::optional<std::string> keyFromReplayToken(std::string_view token) {
  if (token.size() == 2 && token[0] == kQuote) return keyFromName(token.substr(1));
  if (needsQuote(token)) return std::nullopt;
  return keyFromName(token);
}

}  // namespace herd
