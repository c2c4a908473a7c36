/*
 * Joins the window's host and input into a platform, and can put a recorder in front of that
 * input.
 */
#include "platform/sdl/sdl_platform.h"

#include <chrono>

namespace herd {

// The base only stores the address of input_, which is not constructed until after it.
SdlPlatform::SdlPlatform(std::optional<std::int64_t> launchMicrosOfDay)
    : Platform(input_),
      input_(host_, screen(),
             launchMicrosOfDay ? *launchMicrosOfDay
                               : localMicrosOfDay(std::chrono::system_clock::now())) {
  screen().trackChanges(true);
}

void SdlPlatform::startRecording() {
  if (recorded_) return;
  recorded_.emplace(input_, input_.clock().launchMicrosOfDay());
  takeInputFrom(*recorded_);
}

}  // namespace herd
