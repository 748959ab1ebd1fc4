#include "attack/bomber.h"

#include <algorithm>
#include <functional>

#include "data/bombrdat.h"
#include "game.h"

namespace quelm {

void Bomber::init_bomber() {
    if (g.first_init) {
        rbmbr_image = g.blit.convgdata(RBMBR, RBMBR_W, RBMBR_H);
        lbmbr_image = g.blit.convgdata(LBMBR, LBMBR_W, LBMBR_H);
    }
    bmbrnum = 0;
    for (auto& b : bmbrs) b.state = BMBR_FREE;
}

void Bomber::start_bomber(uint8_t n) {
    if (bmbrnum + n > static_cast<int>(MAX_BOMBER)) {
        g.m.console("MAX_BOMBER exceeded\n");
        return;
    }
    uint8_t dirs[2];
    if (n == 1) {
        dirs[0] = (g.rng.rand() & 0x80) ? 0 : 1;
    } else if (n == 2) {
        dirs[0] = 0;
        dirs[1] = 1;
    } else {
        return;
    }
    bmbrnum = static_cast<uint8_t>(bmbrnum + n);
    for (unsigned k = 0; k < n; k++) {
        unsigned i = 0;
        while (i + 1 < MAX_BOMBER && bmbrs[i].state != BMBR_FREE) i++;
        BOMBERREC& b = bmbrs[i];
        b.state = BMBR_FLYING;
        b.count = g.round == 0 ? 2 : static_cast<uint8_t>(std::min(g.round / 15 + 1, 3));
        b.dir = dirs[k];
        b.x = b.dir == 0 ? -1 : 344; // just outside the screen
        for (unsigned j = 0; j < b.count; j++)
            b.drop_x[j] = static_cast<int16_t>(64 + g.rng.rand() % 240);
        // The last entry is the next one on the way.
        if (b.dir == 0)
            std::sort(b.drop_x, b.drop_x + b.count, std::greater<>());
        else
            std::sort(b.drop_x, b.drop_x + b.count);
        b.y = static_cast<uint8_t>(60 + g.rng.rand() % 10);
    }
}

uint8_t Bomber::draw_bomber() {
    if (bmbr.x < 0) return 0;
    // Beyond the last sprite column a byte can hold it is far off the screen.
    const int column = bmbr.x / 2 + 48;
    if (column > 255) return 0;
    g.blit.x_width = RBMBR_W;
    g.blit.y_width = RBMBR_H;
    return g.blit.gput(bmbr.dir == 0 ? rbmbr_image : lbmbr_image, static_cast<uint8_t>(column),
                       bmbr.y, PXOR);
}

uint8_t Bomber::hit_bomber() {
    const auto row = static_cast<uint8_t>(bmbr.y + 3);
    for (const int dx : {12, 3, 21})
        if (g.bursts.hit_burst(static_cast<int16_t>(bmbr.x - dx), row)) return 1;
    return 0;
}

// The next bomb, when the bomber has reached its release point and the ICBM
// array has room; otherwise it is tried again on the next frame.
void Bomber::drop_bomb() {
    if (bmbr.count == 0) return;
    const int16_t at = bmbr.drop_x[bmbr.count - 1];
    if (bmbr.dir == 0 ? bmbr.x < at : bmbr.x > at) return;
    if (g.missiles.icbmnum >= MAX_ICBM) return;
    // A bomb held back by a full array until the bomber is past the edge would
    // start its line off the screen, and an unsigned start there never walks
    // back onto it: such a bomb is carried away instead.
    const int release = bmbr.x - 12;
    if (release < 0 || release > 319) return;
    bmbr.count--;
    MSLREC& m = g.missile;
    m = MSLREC{};
    m.state = MSL_MIRV;
    m.timer = static_cast<int16_t>(110 + g.rng.rand() % 30);
    m.x0 = static_cast<uint16_t>(release);
    m.y0 = static_cast<uint8_t>(bmbr.y + 6); // the first row below the picture
    g.smart.set_bomb();
    g.drawmsl.fire_missile();
    unsigned e = 0;
    while (g.missiles.icbms[e].state != MSL_FREE) e++;
    g.missiles.icbms[e] = m;
    g.missiles.icbmnum++;
}

uint8_t Bomber::bomber() {
    const unsigned n = bmbrnum;
    for (unsigned i = 0, seen = 0; i < MAX_BOMBER && seen < n; i++) {
        if (bmbrs[i].state == BMBR_FREE) continue;
        seen++;
        bmbr = bmbrs[i];
        if (bmbr.state == BMBR_DOWN) {
            if (--bmbr.count == 0) {
                bmbr.state = BMBR_FREE;
                bmbrnum--;
                draw_bomber(); // the wreck goes
            }
        } else {
            draw_bomber();
            // Full speed over a defenceless ground; otherwise 2.5 pixels a frame.
            const int step = g.base.basenum == 0 && g.missiles.abmnum == 0 ? 4
                             : (g.count1 & 1)                              ? 3
                                                                           : 2;
            bmbr.x = static_cast<int16_t>(bmbr.dir == 0 ? bmbr.x + step : bmbr.x - step);
            drop_bomb();
            if (!draw_bomber()) {
                // Off the screen: gone when past the far edge, else still coming in.
                if (bmbr.dir == 0 ? bmbr.x >= 320 : bmbr.x <= 0) {
                    bmbr.state = BMBR_FREE;
                    bmbrnum--;
                }
            } else if (hit_bomber()) {
                // The picture stays as the wreck.
                bmbr.state = BMBR_DOWN;
                bmbr.count = 10;
                g.score.add_score(100);
                g.bursts.set_burst(static_cast<int16_t>(bmbr.x - 12),
                                   static_cast<uint8_t>(bmbr.y + 3));
            }
        }
        bmbrs[i] = bmbr;
    }
    if (g.round != 0) g.effects.set_bomber_sound(bmbrnum);
    return bmbrnum > 0 ? 1 : 0;
}

} // namespace quelm
