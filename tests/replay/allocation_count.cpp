// Counts the program's calls of operator new, so that a test can show a loop allocates nothing.
// Every form of new and delete is replaced, so that each pair meets the same allocator.
#include "tests/replay/allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Puts a counter under the program's global operator new. The replaced forms go through take,
// takeAligned or takeOrNull, which add to one shared count and get memory from malloc or
// aligned_alloc, and the matching deletes hand it to free. A test reads allocations() before and
// after a stretch of code and compares the two.
std::atomic<std::uint64_t> count{0};

void* take(std::size_t size) {
  count.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would pass for a failure here, while operator new must give a
  // real pointer even for size 0.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  return p;
}

void* takeAligned(std::size_t size, std::align_val_t align) {
  count.fetch_add(1, std::memory_order_relaxed);
  const auto a = static_cast<std::size_t>(align);
  // The size is rounded up to a multiple of the alignment, as aligned_alloc asks: 20 bytes at 16
  // become 35 / 16 * 16 = 32.
  void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
  if (!p) throw std::bad_alloc();
  return p;
}

void* takeOrNull(std::size_t size) noexcept {
  try {
    return take(size);
  } catch (...) {
    // The nothrow forms report failure by null, and an exception leaving a noexcept function would
    // end the program.
    return nullptr;
  }
}

}  // namespace

namespace herd::test {

std::uint64_t allocations() {
  return count.load(std::memory_order_relaxed);
}

}  // namespace herd::test

void* operator new(std::size_t size) {
  return take(size);
}
void* operator new[](std::size_t size) {
  return take(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return takeOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return takeOrNull(size);
}
void* operator new(std::size_t size, std::align_val_t a) {
  return takeAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return takeAligned(size, a);
}

void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  // free also takes memory from aligned_alloc, so the alignment is not needed here.
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
