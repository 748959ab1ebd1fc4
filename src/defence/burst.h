// Bursts: fireballs that grow through eight stages of a disc and shrink again,
// destroying every attacker they catch. A precomputed map gives, for each offset
// from a burst's centre, the smallest stage that covers it, so a collision test
// is a few comparisons and one table read.
#pragma once

#include <cstdint>

#include "display/blitter.h"

namespace quelm {

class Game;

struct BURSTREC {
    uint8_t state = 0;
    uint8_t size = 0;  // the stage now on the screen
    uint8_t timer = 0; // counts up while growing and down while shrinking
    int16_t x = 0;
    uint8_t y = 0;
};
inline constexpr uint8_t BURST_FREE = 0;
inline constexpr uint8_t BURST_NEW = 1; // requested, not yet shown: catches nothing
inline constexpr uint8_t BURST_GROW = 2;
inline constexpr uint8_t BURST_SHRINK = 3;

inline constexpr unsigned MAX_BURST = 80;

// Stage sizes: sprite columns (two pixels each, the last pixel column blank) and rows.
inline constexpr uint8_t burst_width[8] = {4, 6, 8, 10, 12, 14, 16, 18};
inline constexpr uint8_t burst_height[8] = {5, 9, 13, 15, 19, 21, 25, 29};

// Half-widths of the discs' rows from the top row down to the middle row; the
// rows below mirror them. Row k of stage s is lit on pixels c - h .. c + h of
// the image, c = burst_width[s] - 1.
uint8_t disc_half_width(uint8_t stage, uint8_t row);

// Offsets covered: dx -20..20, dy -17..17 around the centre.
inline constexpr int BURST_MAP_ROWS = 35;
inline constexpr int BURST_MAP_COLS = 41;
inline constexpr uint8_t BURST_MARGIN = 9; // within three cells outside the largest disc
inline constexpr uint8_t BURST_FAR = 255;

class Burst {
public:
    explicit Burst(Game& game);

    void init_burst();
    void set_burst(int16_t x, uint8_t y);
    // 1 while any burst record is in use.
    uint8_t burst();
    // 1 if the point lies inside the present disc of a growing or shrinking burst.
    uint8_t hit_burst(int16_t x, uint8_t y) const;
    // 1: inside or about to be; 2: within reach of the full disc; 4: in the
    // margin only; 0: clear. With 2 and 4, avoid_angle points away.
    uint8_t watch_burst(int16_t x, uint8_t y);

    BURSTREC bursts[MAX_BURST];
    uint8_t burstnum = 0;
    uint8_t burst_max = 8; // growth stops at stage burst_max - 1
    uint16_t avoid_angle = 0;
    uint8_t burst_map[BURST_MAP_ROWS][BURST_MAP_COLS] = {};
    // Step images: entry s toggles stage s - 1 into stage s.
    GIMAGE burst_image[8] = {};
    // The stored stage images the steps are made from, at the first set-up.
    GDATA stage_data[8];

private:
    void make_burst_map();
    void make_burst_steps();
    void toggle(const BURSTREC& b, uint8_t d);
    Game& g;
};

} // namespace quelm
