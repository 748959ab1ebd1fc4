// The bases: the aim cursor, one fire control per base, the ABM launch with the
// stock shown on the base picture and the LOW and OUT signs, and a base's end
// when it is hit. In attract play the same launch writes the name in the sky.
#pragma once

#include <cstdint>

#include "display/blitter.h"

namespace quelm {

class Game;

// Where the 14 ABM silhouettes sit on the base picture: the centre pixel is
// stock_icon_x - 2 pixels from the picture's left edge, the top row
// stock_icon_y rows below its top.
inline constexpr uint8_t stock_icon_x[14] = {22, 28, 19, 25, 31, 16, 22,
                                             28, 34, 13, 19, 25, 31, 37};
inline constexpr uint8_t stock_icon_y[14] = {2, 2, 5, 5, 5, 8, 8, 8, 8, 11, 11, 11, 11, 11};

// The name in block capitals, 5 cells a letter and a blank column between:
// one ABM per set cell, 79 of them, aimed 10 pixels apart.
inline constexpr int ATTRACT_ROWS = 5, ATTRACT_COLS = 29;
// clang-format off
inline constexpr uint8_t attract_pattern[ATTRACT_ROWS * ATTRACT_COLS] = {
    1,1,1,1,1, 0, 1,0,0,0,1, 0, 1,1,1,1,1, 0, 1,1,0,0,0, 0, 1,1,0,1,1,
    1,0,0,0,1, 0, 1,0,0,0,1, 0, 1,1,0,0,0, 0, 1,1,0,0,0, 0, 1,1,1,1,1,
    1,0,0,0,1, 0, 1,0,0,0,1, 0, 1,1,1,1,0, 0, 1,1,0,0,0, 0, 1,0,1,0,1,
    1,0,0,1,1, 0, 1,1,0,1,1, 0, 1,1,0,0,0, 0, 1,1,0,0,0, 0, 1,0,0,0,1,
    1,1,1,1,1, 0, 1,1,1,1,1, 0, 1,1,1,1,1, 0, 1,1,1,1,1, 0, 1,0,0,0,1,
};
// clang-format on

class Base {
public:
    explicit Base(Game& game) : g(game) {}

    void init_base();
    // active: the frame's activity count; fire controls work only while it is not 0.
    void base(uint8_t active);
    // Toggles the aim cursor (numbered rounds only).
    void putaim();
    // Toggles the target mark at the working missile's end point.
    void erase_tmark();
    void launch_abm(uint8_t i);
    void erase_stock_icon(uint8_t i);
    // An attacker reached base i's slot.
    void base_dead(uint8_t i);

    uint8_t basenum = 0; // bases not BASE_OUT
    int16_t aim_x = 160, aim_y = 99;
    int16_t lastabm = -1; // index in abms of the last launch; -1 none

    GIMAGE aim = nullptr, tmark = nullptr, lowmsg = nullptr, outmsg = nullptr;

private:
    // Cursor and mark: centred on row w and on pixel 2 * (v / 2) + 1.
    void put_mark(GIMAGE image, int16_t v, int16_t w);
    void put_sign(GIMAGE image, uint8_t i);
    Game& g;
};

} // namespace quelm
