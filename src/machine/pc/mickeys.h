// Host mouse motion as the mouse driver's mickeys.
//
// One pixel of the game's 320x200 picture is two mickeys: at the game's
// default speed 8 the aim then moves one pixel for every pixel the pointer
// would have moved across the picture as it is shown, at whatever size. What
// falls short of a whole mickey is kept for the next motion, so a slow hand
// still gets there.
#pragma once

#include <cstdint>

namespace quelm {

class MickeyScaler {
public:
    // Motion of (dx, dy) host units over a picture shown w x h host units
    // large; adds the whole mickeys it makes to (mx, my).
    void move(int32_t dx, int32_t dy, int32_t w, int32_t h, int32_t& mx, int32_t& my) {
        if (w <= 0 || h <= 0) return;
        rest_x_ += int64_t{dx} * 2 * 320;
        rest_y_ += int64_t{dy} * 2 * 200;
        const int64_t wx = rest_x_ / w, wy = rest_y_ / h;
        rest_x_ -= wx * w;
        rest_y_ -= wy * h;
        mx = static_cast<int32_t>(mx + wx);
        my = static_cast<int32_t>(my + wy);
    }
    // Forgets the fractions (the picture changed size, the mouse was let go).
    void reset() { rest_x_ = rest_y_ = 0; }

private:
    int64_t rest_x_ = 0, rest_y_ = 0;
};

} // namespace quelm
