#pragma once
#include "platform/image.h"

namespace herd {

// The game's icon: its sheep as start-up draws it, white on the field's black, enlarged by a
// whole factor with crisp pixels. The picture is 8 units square, so every size that is a
// multiple of 8 gets whole pixels per unit.
inline constexpr int kIconUnits = 8;

// The icon at size x size pixels (a multiple of kIconUnits), as colour indexes.
Image drawIcon(int size);

}  // namespace herd
