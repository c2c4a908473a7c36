#pragma once
#include <string>

namespace herd::board {

// A player key as the page makes it: 16 to 128 characters of A-Z, a-z, 0-9, '-' and '_'.
bool validPlayerKey(const std::string& key);

// The key as the store keeps it: its SHA-256, in hex. The key itself is never stored.
std::string sha256Hex(const std::string& data);

// A new random key, from the system's random source.
std::string newPlayerKey();

}  // namespace herd::board
