#pragma once

namespace herd {

// The tuning constants, fixed when the program is built. All are singles.
inline constexpr float PLACE_MIN = 3;
inline constexpr float PLACE_SPAN_X = 634;
inline constexpr float PLACE_SPAN_Y = 474;
inline constexpr float SPRITE_SIZE = 6;
inline constexpr float SPRITE_OFFSET = -3;
inline constexpr float TICK_INTERVAL = 0.03f;
inline constexpr float STEER_STEP = 0.5f;
inline constexpr float PEN_LEFT = 190;
inline constexpr float PEN_RIGHT = 250;
inline constexpr float PEN_TOP = 100;
inline constexpr float PEN_BOTTOM = 140;
inline constexpr float SHEEP_COUNT = 5;
inline constexpr float DOG_MIN = 3;
inline constexpr float DOG_MAX_X = 636;
inline constexpr float DOG_MAX_Y = 476;
inline constexpr float DOG_WALL_MARGIN = 4;
inline constexpr float SHEEP_MIN = 4;
inline constexpr float SHEEP_MAX_X = 635;
inline constexpr float SHEEP_MAX_Y = 475;
inline constexpr float SHEEP_WALL_MARGIN = 5;
inline constexpr float FLEE_RADIUS = 30;
inline constexpr float FLEE_STEP = 2;
inline constexpr float CALM_RADIUS = 50;
inline constexpr float REST_MIN = 5;
inline constexpr float REST_SPREAD = 15;
inline constexpr float REST_AFTER_WALK = 6;
inline constexpr float WALK_LENGTH_BASE = 0.5f;
inline constexpr float TIME_SCALE = 10;
// Slightly below pi, and not the single nearest to it.
inline constexpr float PI = 3.141592f;

// Colours of the standard palette that the game uses.
inline constexpr int COLOR_BLACK = 0;
inline constexpr int COLOR_GREY = 7;
inline constexpr int COLOR_YELLOW = 14;
inline constexpr int COLOR_WHITE = 15;

}  // namespace herd
