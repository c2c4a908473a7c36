#pragma once
#include <string>
#include <vector>

#include "platform/display.h"

namespace herd {

// The page's display: the screen's changes painted on its canvas, and, for the game played,
// the screen's text (the report) told to the page as words as well.
class PageDisplay : public Display {
 public:
  explicit PageDisplay(bool tellsText) : tellsText_(tellsText) {}

  void show(Screen& screen) override;

 private:
  bool tellsText_;
  std::vector<std::string> toldLines_;
};

}  // namespace herd
