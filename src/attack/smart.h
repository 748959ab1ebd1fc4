// Smart bombs; for now the target choice that every attacker shares: a slot
// drawn at random, aimed at a few pixels either side of its centre.
#pragma once

#include <cstdint>

namespace quelm {

class Game;

// One smart bomb. x counts 1/128 pixel and y 1/256 pixel, so that 320 pixels fit
// in 16 bits.
struct SMARTREC {
    uint8_t state = 0;
    int16_t timer = 0;
    uint16_t x = 0, y = 0;
    uint16_t tx = 0, ty = 0; // aim point
    uint8_t target = 0;
};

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

    SMARTREC smrt;

private:
    int16_t aim_x(uint8_t slot);
    Game& g;
};

} // namespace quelm
