// The two constant tables behind the game's angles: sines of the first half
// turn and arctangents of the first quadrant, both in 8-bit angle units
// (256 to the full turn, 0 to the right, 64 down the screen).
#pragma once

#include <cstdint>

namespace quelm {

// 256 * sin(i * pi / 128) for i = 0..127, clipped to 255 where it would reach 256.
extern const uint8_t sintbl[128];
// The angle of (x, y) for x, y in 0..63, at index x * 64 + y.
extern const uint8_t atntbl[64 * 64];

} // namespace quelm
