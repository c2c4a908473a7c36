/*
 * Makes a paced replay the game's input, then starts the canvas, announces the watching and turns
 * change tracking on.
 */
#include "platform/web/web_replay_platform.h"

#include <utility>

#include "platform/web/web_bridge.h"
#include "platform/web/web_platform.h"

namespace herd {

WebReplayPlatform::WebReplayPlatform(ScriptSettings settings)
    : Platform(replay_), replay_(screen(), std::move(settings)) {
  herd_web_start(kPalette.data());
  herd_web_watch_begin();
  screen().trackChanges(true);
}

}  // namespace herd
