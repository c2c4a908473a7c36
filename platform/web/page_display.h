#pragma once
#include <string>
#include <vector>

#include "platform/display.h"

namespace herd {

// Finds the time a report printed in the screen's lines ("42.3"), or gives "" without one.
using ReportTimeOf = std::string (*)(const std::vector<std::string>& lines);

// The page's display: the screen's changes painted on its canvas, and, for the game played
// (given how to find the report's time), the screen's text told to the page as words as well,
// with the report's time.
class PageDisplay : public Display {
 public:
  explicit PageDisplay(ReportTimeOf reportTimeOf) : reportTimeOf_(reportTimeOf) {}

  void show(Screen& screen) override;

 private:
  ReportTimeOf reportTimeOf_;
  std::vector<std::string> toldLines_;
};

}  // namespace herd
