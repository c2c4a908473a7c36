#include "platform/sdl/sdl_replay_platform.h"

#include <utility>

namespace herd {

SdlReplayPlatform::SdlReplayPlatform(ScriptSettings script, double speed)
    : Platform(replay_), replay_(host_, screen(), std::move(script), speed) {
  screen().trackChanges(true);
}

}  // namespace herd
