/*
 * Lays out the cities and bases, draws them with the ground, and turns hit cities into ruins.
 * init_ground fills the slot tables and positions that draw_ground and hit_city read, so it has to
 * come first. hit_city only lights a city's fuse; repeated calls of city() run it down and swap
 * the picture. Sprites pass through put, which sets the shared blitter's size fields before gput
 * reads them.
 */
#include "defence/city.h"

#include "data/citydat.h"
#include "data/gnddat.h"
#include "game.h"

namespace quelm {

void City::init_ground() {
    // convgdata allocates a new buffer on each call, so the images are converted once and kept.
    if (g.first_init) {
        gnd = g.blit.convgdata(GND, GND_W, GND_H);
        city1 = g.blit.convgdata(CITY1, CITY1_W, CITY1_H);
        city2 = g.blit.convgdata(CITY2, CITY2_W, CITY2_H);
        abm = g.blit.convgdata(ABM, ABM_W, ABM_H);
        abm1 = g.blit.convgdata(ABM1, ABM1_W, ABM1_H);
        abm2 = g.blit.convgdata(ABM2, ABM2_W, ABM2_H);
        base_image = g.blit.convgdata(BASE, BASE_W, BASE_H);
    }
    // Within a game the layout and the ruins carry over from round to round.
    if (g.round > 1) return;
    const bool three = g.three_base_mode == 1;
    maxcity = 6;
    maxbase = three ? 3 : 2;
    maxtarget = three ? 9 : 8;
    slot_order = three ? three_base_order : two_base_order;
    citynum = maxcity;
    // The slot widths add up to 3 * 46 + 6 * 30 = 318 pixels with three bases and 8 + 2 * 50 + 6 *
    // 34 = 312 with two.
    unsigned s = three ? 0 : 8; // running pixel position
    for (uint8_t i = 0; i < maxtarget; i++) {
        const uint8_t e = slot_order[i];
        if (e & 0x80) {
            target_x[i] = static_cast<int16_t>(s + 23);
            target_y[i] = BASE_TARGET_Y;
            bases[e & 127].state = BASE_READY;
            // Halving turns pixels into two-pixel columns. The last of three bases has s = 272,
            // giving 136 + 71 = 207, the last visible column.
            bases[e & 127].x = static_cast<uint8_t>(s / 2 + 71);
            s += three ? 46 : 50;
        } else {
            target_x[i] = static_cast<int16_t>(s + 15);
            target_y[i] = CITY_TARGET_Y;
            cities[e].state = CITY_OK;
            cities[e].x = static_cast<uint8_t>(s / 2 + 61);
            s += three ? 30 : 34;
        }
    }
}

void City::put(GIMAGE image, uint8_t w, uint8_t h, uint8_t x, uint8_t y, uint8_t mode) {
    g.blit.x_width = w;
    g.blit.y_width = h;
    g.blit.gput(image, x, y, mode);
}

void City::draw_ground() {
    FrameBuffer& f = g.frame;
    const bool two = g.three_base_mode != 1;
    f.setvcasm(f._vadr_[190], 320, 10, 5);
    f.vclear();
    // The two-base layout is spaced wider: single pixels close the gaps in the
    // ground's top two rows.
    auto fill = [&](unsigned x0, unsigned x1) {
        for (unsigned x = x0; x <= x1; x++)
            for (uint8_t y = 188; y <= 189; y++) f.gplot(static_cast<uint16_t>(x), y, 5);
    };
    if (two) fill(1, 9);
    // Column 47 lies just left of the screen, so the first gap starts at pixel 2 * (47 - 48) + 2 =
    // 0; the unsigned wrap cancels out.
    unsigned s = 47; // sprite column of the last piece's right edge
    for (uint8_t i = 0; i < maxtarget; i++) {
        if (two) fill(2 * (s - 48) + 2, 2 * (s - 48) + 5);
        const uint8_t e = slot_order[i];
        if (e & 0x80) {
            const BASEREC& b = bases[e & 127];
            put(base_image, BASE_W, BASE_H, b.x, 174, POR);
            s = b.x;
        } else {
            const CITYREC& c = cities[e];
            put(gnd, GND_W, GND_H, static_cast<uint8_t>(c.x + 2), 188, POR);
            s = c.x + 2u;
            if (c.state == CITY_OK)
                put(city1, CITY1_W, CITY1_H, c.x, 179, POR);
            else
                put(city2, CITY2_W, CITY2_H, c.x, 186, POR);
        }
    }
    if (two)
        fill(2 * (s - 48) + 2, 2 * (s - 48) + 11);
    else
        put(gnd, GND_W, GND_H, 48, 188, POR); // only its right-most column is on the screen
}

void City::city() {
    for (uint8_t i = 0; i < maxcity; i++) {
        CITYREC& c = cities[i];
        if (c.state != CITY_HIT) continue;
        // A fuse of 10 makes the ruin on the tenth call; leaving CITY_HIT then keeps citynum from
        // dropping twice for one city.
        if (--c.fuse != 0) continue;
        c.state = CITY_RUINED;
        citynum--;
        // The standing city was or-ed onto black sky: toggling removes it.
        put(city1, CITY1_W, CITY1_H, c.x, 179, PXOR);
        put(city2, CITY2_W, CITY2_H, c.x, 186, PXOR);
    }
}

void City::hit_city(uint8_t slot) {
    const uint8_t e = slot_order[slot];
    if (e & 0x80) {
        g.base.base_dead(e & 127);
        return;
    }
    CITYREC& c = cities[e];
    // A city already hit or ruined ignores further hits, so its fuse is not restarted.
    if (c.state != CITY_OK) return;
    c.state = CITY_HIT;
    c.fuse = 10;
}

} // namespace quelm
