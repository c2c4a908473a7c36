#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/memory/memory_platform.h"

namespace herd {

// A script fault, naming its line.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a session script: start, poll, until and timed keys. Throws ScriptError.
MemoryPlatform::Settings parseScript(const std::string& text);

// A script number: digits, optionally a point and 1 to 6 more digits, as microseconds.
bool parseSeconds(const std::string& word, std::int64_t& micros);

}  // namespace herd
