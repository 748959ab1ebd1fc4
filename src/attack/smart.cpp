#include "attack/smart.h"

#include "main/game.h"

namespace quelm {

// Every slot is as likely as any other, whatever stands there now.
int16_t Smart::aim_x(uint8_t slot) {
    return static_cast<int16_t>(g.city.target_x[slot] + g.rng.rand() % 9 - 4);
}

void Smart::set_target() {
    MSLREC& m = g.missile;
    m.x0 = static_cast<uint16_t>(20 + g.rng.rand() % 280);
    m.y0 = 8;
    const auto s = static_cast<uint8_t>(g.rng.rand() % g.city.maxtarget);
    m.target = s;
    m.x1 = static_cast<uint16_t>(aim_x(s));
    m.y1 = g.city.target_y[s];
}

void Smart::set_marvtarget(uint8_t slot) {
    MSLREC& m = g.missile;
    m.target = slot;
    m.x1 = static_cast<uint16_t>(aim_x(slot));
    m.y1 = g.city.target_y[slot];
}

void Smart::set_bomb() {
    MSLREC& m = g.missile;
    const auto s = static_cast<uint8_t>(g.rng.rand() % g.city.maxtarget);
    m.target = s;
    m.x1 = static_cast<uint16_t>(aim_x(s));
    m.y1 = g.city.target_y[s];
}

void Smart::set_starget() {
    smrt.x = static_cast<uint16_t>((20 + g.rng.rand() % 280) * 128);
    smrt.y = 8 * 256;
    const auto s = static_cast<uint8_t>(g.rng.rand() % g.city.maxtarget);
    smrt.target = s;
    smrt.tx = static_cast<uint16_t>(aim_x(s) * 128);
    smrt.ty = static_cast<uint16_t>(g.city.target_y[s] * 256);
}

} // namespace quelm
