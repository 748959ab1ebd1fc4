// Bombers: they cross the sky at a fixed height, each releasing up to three
// splitting bombs into the ICBM array on its way, and go down when a burst
// catches them. The ICBM mover starts each wave; the round loop moves them.
#pragma once

#include <cstdint>

#include "display/image.h"

namespace quelm {

class Game;

// One bomber. x is the pixel x of the right end of its picture, y its top row.
struct BOMBERREC {
    uint8_t state = 0;
    uint8_t count = 0; // flying: bombs still aboard; down: frames before the wreck goes
    uint8_t dir = 0;   // 0 flies right from the left edge, 1 left from the right edge
    int16_t x = 0;
    int16_t drop_x[3] = {}; // release points, the next one at count - 1
    uint8_t y = 0;
};
inline constexpr uint8_t BMBR_FREE = 0;
inline constexpr uint8_t BMBR_DOWN = 1; // shot down: the wreck stays a while
inline constexpr uint8_t BMBR_FLYING = 3;

inline constexpr unsigned MAX_BOMBER = 10;

class Bomber {
public:
    explicit Bomber(Game& game) : g(game) {}

    // At every round set-up; converts the two pictures on the first.
    void init_bomber();
    // n: a wave's bomber_count. 1: one from a random side; 2: one from each.
    void start_bomber(uint8_t n);
    // The frame step; 1 while any bomber is in the table.
    uint8_t bomber();
    // Toggles the working bomber's picture; 0 when nothing of it was drawn.
    uint8_t draw_bomber();
    // 1 when a burst has the working bomber's body: middle, nose or tail.
    uint8_t hit_bomber();

    BOMBERREC bmbrs[MAX_BOMBER];
    uint8_t bmbrnum = 0;
    BOMBERREC bmbr; // the working record
    GIMAGE rbmbr_image = nullptr;
    GIMAGE lbmbr_image = nullptr;

private:
    void drop_bomb();
    Game& g;
};

} // namespace quelm
