// ICBM waves and their MIRV split, and the flight of the player's ABMs: the
// movers of the two missile arrays.
#pragma once

#include <cstdint>

#include "attack/drawmsl.h"

namespace quelm {

class Game;

inline constexpr unsigned MAX_ICBM = 50;
inline constexpr unsigned MAX_ABM = 80;

class Missiles {
public:
    explicit Missiles(Game& game) : g(game) {}

    // At every round's start, after `level` is set: the waves wait in icbms.
    void init_icbm();
    // 1 while any ICBM entry is in use, waiting ones included.
    uint8_t move_icbm();
    // The carrier in the working missile releases its warheads.
    void set_marv();
    // 1 while any ABM is in use.
    uint8_t move_abm();

    MSLREC icbms[MAX_ICBM]; // ICBMs, warheads and bombs
    uint8_t icbmnum = 0;
    MSLREC abms[MAX_ABM];
    uint8_t abmnum = 0;
    uint16_t icbmspd = 0;
    uint16_t abmspd = 4608; // 18 pixels a frame
    uint8_t marvhead = 0;
    uint16_t wave_clock = 0; // frames of the round seen by move_icbm
    uint8_t bomber_wave = 0; // the next bomber wave, 0..3

private:
    Game& g;
};

} // namespace quelm
