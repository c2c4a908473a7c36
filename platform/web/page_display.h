#pragma once
#include <string>
#include <vector>

#include "machine/screen.h"

namespace herd {

// Finds the time a report printed in the screen's lines ("42.3"), or gives "" without one.
using ReportTimeOf = std::string (*)(const std::vector<std::string>& lines);

// The page's display: the screen's changes painted on its canvas, and, for the game played
// (given how to find the report's time), the screen's text told to the page as words as well,
// with the report's time.
class PageDisplay {
 public:
  explicit PageDisplay(ReportTimeOf reportTimeOf) : reportTimeOf_(reportTimeOf) {}

  // Shows the screen's changes since the last call.
  void show(Screen& screen);

 private:
  ReportTimeOf reportTimeOf_;
  std::vector<std::string> toldLines_;
};

}  // namespace herd
