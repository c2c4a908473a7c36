#pragma once
#include <cstddef>
#include <cstdint>

namespace herd::test {

// Bytes the program holds on the heap through new and delete right now.
std::size_t liveHeapBytes();
// How many times new has handed out memory in this program so far.
std::uint64_t allocations();

}  // namespace herd::test
