/*
 * Maps real time to replay time along a straight line from an anchor, which moves when the speed
 * or pause changes.
 */
#include "frontend/replay_pace.h"

#include <cmath>

namespace herd {

std::int64_t ReplayPace::replayMicrosAt(std::int64_t now) const {
  if (paused_ || now <= anchorNow_) return anchorReplay_;
  // Floor here matches ceil in dueAt: at speed 3 from a zero anchor, replay time 10 is due at 4,
  // as 3 reaches only 9.
  return anchorReplay_ + static_cast<std::int64_t>(std::floor((now - anchorNow_) * speed_));
}

std::optional<std::int64_t> ReplayPace::dueAt(std::int64_t replayMicros) const {
  if (paused_) return std::nullopt;
  if (replayMicros <= anchorReplay_) return anchorNow_;
  return anchorNow_ + static_cast<std::int64_t>(std::ceil((replayMicros - anchorReplay_) / speed_));
}

void ReplayPace::anchor(std::int64_t now) {
  anchorReplay_ = replayMicrosAt(now);
  if (now > anchorNow_) anchorNow_ = now;
}

void ReplayPace::setSpeed(double speed, std::int64_t now) {
  anchor(now);
  speed_ = speed > 0 ? speed : 1;
}

void ReplayPace::pause(std::int64_t now) {
  if (paused_) return;
  // Must come before paused_ is set, or replayMicrosAt would lose the time run since the last
  // anchor.
  anchor(now);
  paused_ = true;
}

void ReplayPace::resume(std::int64_t now) {
  if (!paused_) return;
  if (now > anchorNow_) anchorNow_ = now;
  paused_ = false;
}

}  // namespace herd
