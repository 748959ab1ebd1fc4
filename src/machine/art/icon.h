// The game's icon: a city on its ground under a burst, drawn by the game's own
// blitter from its images, in the colours of the first round. The installed
// icons (quelm-icons) and the window's icon are this one picture.
#pragma once

#include <cstdint>
#include <vector>

namespace quelm::icon {

inline constexpr unsigned SIZES[] = {16, 32, 48, 64, 128, 256};

// The icon, size x size pixels of 8-bit red, green, blue, row after row.
std::vector<uint8_t> draw(unsigned size);

} // namespace quelm::icon
