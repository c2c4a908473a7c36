#pragma once
#include <string>

#include "platform/platform.h"
#include "platform/recorded_input.h"
#include "platform/web/page_display.h"
#include "platform/web/page_input.h"

namespace herd {

// The platform of a game on a page: the page's input (page_input.h), which draws the screen on
// its canvas, with a recorder on it. Each instance is one fresh launch.
class WebPlatform : public Platform {
 public:
  // `reportTimeOf` finds the report's time among the screen's lines, told to the page with them.
  explicit WebPlatform(ReportTimeOf reportTimeOf);

  // The game as played so far: every poll, for its replay.
  const ReplayRecorder& recorder() const { return recorded_.recorder(); }

 private:
  PageInput input_;
  RecordedInput recorded_;
};

// How a run ended, for the page: its words, and a wait until the player asks for a new game.
void showEnd(EndHow how, const std::string& message);
void waitForPlayAgain();

}  // namespace herd
