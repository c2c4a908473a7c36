#pragma once
#include "machine/image.h"

namespace herd {

// The game's icon: its sheep as start-up draws it, white on the field's black, enlarged by a
// whole factor with crisp pixels. The picture is 8 units square, so every size that is a
// multiple of 8 gets whole pixels per unit.
inline constexpr int kIconUnits = 8;

// The icon at size x size pixels (a multiple of kIconUnits), as colour indexes.
Image drawIcon(int size);

// The icon drawn at picture x picture pixels (a multiple of kIconUnits), centred on a square of
// size x size in the field's colour.
Image drawIconWithin(int size, int picture);

// The largest picture of the icon that fits any size: the largest multiple of kIconUnits.
int wholeIconPicture(int size);
// The largest picture that stays inside the safe zone of a maskable icon (a circle of 40% of
// the size about the centre, which any mask the system cuts leaves whole).
int maskableIconPicture(int size);

}  // namespace herd
