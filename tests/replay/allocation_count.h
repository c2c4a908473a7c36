#pragma once
#include <cstdint>

namespace herd::test {

// How many times operator new has handed out memory in this program so far.
std::uint64_t allocations();

}  // namespace herd::test
