/*
 * Takes the screen's changes, paints them in one call to the page, and then sends the screen's
 * text only if it differs from the lines last told.
 */
#include "platform/web/page_display.h"

#include <utility>

#include "machine/changes.h"
#include "platform/web/web_bridge.h"

namespace herd {

void PageDisplay::show(Screen& screen) {
  const std::vector<Rect> areas = joinChanges(screen.takeChanges());
  if (areas.empty()) return;
  std::vector<int> flat;
  flat.reserve(areas.size() * 4);
  // Four ints per area, so two areas give eight ints and a count of 2.
  for (const Rect& r : areas) flat.insert(flat.end(), {r.x, r.y, r.width, r.height});
  herd_web_present(screen.pixels(), flat.data(), static_cast<int>(areas.size()));
  if (reportTimeOf_ == nullptr) return;
  std::vector<std::string> lines = screen.printedLines();
  if (lines == toldLines_) return;
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  herd_web_text(joined.c_str(), reportTimeOf_(lines).c_str());
  toldLines_ = std::move(lines);
}

}  // namespace herd
