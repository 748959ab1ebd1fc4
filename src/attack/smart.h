// Smart bombs, and the target choice that every attacker shares: a slot drawn
// at random, aimed at a few pixels either side of its centre. A smart bomb
// leaves no trail; it is a small two-phase picture that homes in on its slot
// and steps away from the bursts it comes close to.
#pragma once

#include <cstdint>

#include "display/image.h"

namespace quelm {

class Game;

// One smart bomb. x counts 1/128 pixel and y 1/256 pixel, so that 320 pixels fit
// in 16 bits.
struct SMARTREC {
    uint8_t state = 0;
    int16_t timer = 0; // SMART_WAITING: frames left before launch
    uint16_t x = 0, y = 0;
    uint16_t tx = 0, ty = 0; // aim point
    uint8_t target = 0;
};
inline constexpr uint8_t SMART_FREE = 0;
inline constexpr uint8_t SMART_FLYING = 2;
inline constexpr uint8_t SMART_WAITING = 4;

inline constexpr unsigned MAX_SMART = 10;

// Below this pixel row a kill is the ground's loss, not the player's gain.
inline constexpr unsigned SMART_SCORE_ROW = 174;

class Smart {
public:
    explicit Smart(Game& game) : g(game) {}

    // On the working missile: an ICBM or carrier leaving its wait.
    void set_target();
    // On the working missile: a warhead whose slot the split has chosen.
    void set_marvtarget(uint8_t slot);
    // On the working missile: a bomber's bomb, released where the bomber is.
    void set_bomb();
    // On the working smart bomb.
    void set_starget();

    // At every round's start, after `level` is set: the waves wait in smarts.
    void init_smart();
    // Once a frame; 1 while any smart bomb is waiting or flying.
    uint8_t smart_bomb();
    // Toggles the working bomb's picture in the given phase (0 or 1).
    void draw_smart(uint8_t phase);
    // Moves the working bomb about speed pixels along angle.
    void step_smart(uint8_t angle, uint16_t speed);

    // Whole pixels of a position, correct also for a bomb pushed a little past
    // the left edge (x) or the top (y), where the unsigned value has wrapped.
    static int16_t pixel_x(uint16_t x);
    static int16_t pixel_y(uint16_t y);

    SMARTREC smarts[MAX_SMART];
    uint8_t smartnum = 0; // entries not SMART_FREE
    SMARTREC smrt;        // the working record
    uint8_t smartspd = 2; // pixels per frame
    uint8_t smart_phase = 0;
    GIMAGE sbomb_even[2] = {}, sbomb_odd[2] = {}; // by phase

private:
    int16_t aim_x(uint8_t slot);
    Game& g;
};

} // namespace quelm
