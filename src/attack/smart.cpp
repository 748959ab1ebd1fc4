#include "attack/smart.h"

#include "attack/round.h"
#include "data/bombrdat.h"
#include "game.h"
#include "math/mathdata.h"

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

// Room left for a bomb pushed past the left edge or over the top: its unsigned
// position has then wrapped, and the offset brings it back to a small
// negative pixel. 96 pixels across and 32 rows up; no bomb is ever that far
// right (415 pixels) or that low (223 rows), it arrives at row 187 at most.
static constexpr uint16_t LEFT_ROOM = 96 * 128;
static constexpr uint16_t TOP_ROOM = 32 * 256;

int16_t Smart::pixel_x(uint16_t x) {
    return static_cast<int16_t>(static_cast<uint16_t>(x + LEFT_ROOM) / 128 - 96);
}

int16_t Smart::pixel_y(uint16_t y) {
    return static_cast<int16_t>(static_cast<uint16_t>(y + TOP_ROOM) / 256 - 32);
}

void Smart::init_smart() {
    if (g.first_init) {
        sbomb_even[0] = g.blit.convgdata(SBOMB01, SBOMB01_W, SBOMB01_H);
        sbomb_even[1] = g.blit.convgdata(SBOMB02, SBOMB02_W, SBOMB02_H);
        sbomb_odd[0] = g.blit.convgdata(SBOMB11, SBOMB11_W, SBOMB11_H);
        sbomb_odd[1] = g.blit.convgdata(SBOMB12, SBOMB12_W, SBOMB12_H);
    }
    smartnum = 0;
    const ATTACK& a = attack[g.level];
    smartspd = a.smart_speed;
    for (auto& e : smarts) e = SMARTREC{};
    for (unsigned w = 0; w < 3; w++) {
        // No row asks for more than the table holds; a longer one would lose
        // its last bombs rather than write past the table.
        for (unsigned k = 0; k < a.smart_count[w] && smartnum < MAX_SMART; k++) {
            SMARTREC& e = smarts[smartnum++];
            e.state = SMART_WAITING;
            e.timer = static_cast<int16_t>(5 * a.smart_time[w] + g.rng.rand() % 20);
        }
    }
}

void Smart::draw_smart(uint8_t phase) {
    const unsigned px = smrt.x >> 7, py = smrt.y >> 8;
    // The odd pictures are the even ones one pixel further right. Column and
    // row wrap to 8 bits as the blitter takes them: a bomb just past the left
    // edge lands on column 48 and is cut there, and anything above row 7 or
    // past the right edge is cut or left out by gput.
    const GIMAGE image = (px & 1) ? sbomb_odd[phase] : sbomb_even[phase];
    g.blit.x_width = 3;
    g.blit.y_width = 4;
    g.blit.gput(image, static_cast<uint8_t>(px / 2 + 49), static_cast<uint8_t>(py - 2), PXOR);
}

// The sine of an angle from the half-turn table.
static int sine(uint8_t a) {
    return a < 128 ? sintbl[a] : -static_cast<int>(sintbl[a - 128]);
}

void Smart::step_smart(uint8_t angle, uint16_t speed) {
    // x counts half the unit of y, so its weight is halved to keep the step
    // round; products wrap to 16 bits like the positions they are added to.
    const int s = sine(angle);
    const int c = sine(static_cast<uint8_t>(angle + 64));
    smrt.y = static_cast<uint16_t>(smrt.y + static_cast<unsigned>(s * speed));
    const int half = (c < 0 ? -c : c) / 2 * speed;
    smrt.x = static_cast<uint16_t>(smrt.x + static_cast<unsigned>(c < 0 ? -half : half));
}

uint8_t Smart::smart_bomb() {
    const auto phase = static_cast<uint8_t>(g.count1 & 1);
    uint8_t moved = 0;
    const unsigned n = smartnum;
    for (unsigned i = 0, seen = 0; i < MAX_SMART && seen < n; i++) {
        if (smarts[i].state == SMART_FREE) continue;
        seen++;
        smrt = smarts[i];
        if (smrt.state == SMART_WAITING) {
            if (smrt.timer == 0) {
                smrt.state = SMART_FLYING;
                set_starget();
                smrt.y = static_cast<uint16_t>(smrt.y - 4 * 256); // row 4, above the sky
            } else {
                smrt.timer--;
            }
        } else {
            draw_smart(smart_phase); // off from where the last frame put it
            const auto bx = static_cast<int16_t>(smrt.x / 128);
            const auto by = static_cast<uint8_t>(smrt.y / 256);
            const uint8_t r = g.bursts.watch_burst(bx, by);
            if (r == 1) {
                if (by < SMART_SCORE_ROW) g.score.add_score(50);
                smrt.state = SMART_FREE;
                smartnum--;
                g.bursts.set_burst(bx, by);
            } else {
                moved = 1;
                const auto avoid = static_cast<uint8_t>(g.bursts.avoid_angle);
                if (r == 2) step_smart(avoid, static_cast<uint16_t>(smartspd + 2));
                if (r == 4) step_smart(avoid, smartspd);
                const uint8_t h = atn(static_cast<int16_t>(pixel_x(smrt.tx) - pixel_x(smrt.x)),
                                      static_cast<int16_t>(pixel_y(smrt.ty) - pixel_y(smrt.y)));
                // When the way to the target already leads away from the
                // bursts, the evasive step alone carries the bomb. Plain
                // numbers, no wrap-around: 250 and 5 count as far apart.
                const bool along = r != 0 && h - 32 <= avoid && avoid <= h + 32;
                if (!along) step_smart(h, smartspd);
                // Come down to the target's row, wherever it is across. A bomb
                // blown over the top has wrapped to a large y and is not there.
                if (static_cast<uint16_t>(smrt.y + TOP_ROOM) >=
                    static_cast<uint16_t>(smrt.ty + TOP_ROOM)) {
                    smrt.state = SMART_FREE;
                    smartnum--;
                    g.bursts.set_burst(static_cast<int16_t>(smrt.x / 128),
                                       static_cast<uint8_t>(smrt.y / 256));
                    g.city.hit_city(smrt.target);
                } else {
                    draw_smart(phase);
                }
            }
        }
        smarts[i] = smrt;
    }
    g.effects.set_smart_sound(moved == 1 && smartnum != 0 ? 1 : 0);
    smart_phase = phase;
    return smartnum > 0 ? 1 : 0;
}

} // namespace quelm
