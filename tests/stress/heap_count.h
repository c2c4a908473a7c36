#pragma once
#include <cstddef>

namespace herd::stress {

// Bytes the program holds on the heap through new and delete right now.
std::size_t liveHeapBytes();

}  // namespace herd::stress
