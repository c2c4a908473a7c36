#pragma once
#include <cstdint>
#include <optional>

namespace herd {

// The pace a replay is watched at, in the window and on the page: the replay's own time runs at
// `speed` times the real time from the moment watching began, stands still while paused, and
// goes on from where it stood when the speed changes or the pause ends. Moments are
// microseconds on the front end's clock since watching began.
class ReplayPace {
 public:
  explicit ReplayPace(double speed = 1) : speed_(speed > 0 ? speed : 1) {}

  // The replay's time (micros since its launch) at the moment `now`.
  std::int64_t replayMicrosAt(std::int64_t now) const;
  // The first moment at which the replay's time reaches `replayMicros`; none while paused.
  std::optional<std::int64_t> dueAt(std::int64_t replayMicros) const;

  void setSpeed(double speed, std::int64_t now);
  double speed() const { return speed_; }
  void pause(std::int64_t now);
  void resume(std::int64_t now);
  bool paused() const { return paused_; }

 private:
  // Anchors the pace at `now`: the replay's time there and from there on.
  void anchor(std::int64_t now);

  double speed_;  // in double: the page's module carries no long double arithmetic
  bool paused_ = false;
  std::int64_t anchorNow_ = 0;     // the moment of the last change
  std::int64_t anchorReplay_ = 0;  // the replay's time then
};

}  // namespace herd
