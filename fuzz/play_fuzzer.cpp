// Plays a game for every input: the bytes give the start time, the poll pace, how long it lasts
// and the keys; any broken invariant, sanitizer report or failed service stops the fuzzer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/stress/session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace herd::stress;
  const Session session = decodeSession(data, size, fuzzLimits());
  // The whole screen at the start and the end; in between what each tick changed.
  const SessionResult result = playSession(session, {.fullScreenEvery = 1 << 30});
  if (!result.ok) {
    std::fprintf(stderr, "%s\n%s", describe(session).c_str(), result.violations.c_str());
    std::abort();
  }
  return 0;
}
