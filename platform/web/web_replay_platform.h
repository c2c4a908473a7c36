#pragma once

#include "platform/memory/script_input.h"
#include "platform/platform.h"
#include "platform/web/page_paced_replay.h"

namespace herd {

// A replay watched on the page: the replay paced on the page's watching clock as the game's
// input (page_paced_replay.h), its screen on the page's canvas.
class WebReplayPlatform : public Platform {
 public:
  explicit WebReplayPlatform(ScriptSettings settings);

  // Shows what changed since the last poll: the picture the game ended on.
  void present() { replay_.present(); }

 private:
  PagePacedReplay replay_;
};

}  // namespace herd
