#include "defence/city.h"

#include "data/citydat.h"
#include "data/gnddat.h"
#include "main/game.h"

namespace quelm {

void City::init_ground() {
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
    unsigned s = three ? 0 : 8; // running pixel position
    for (uint8_t i = 0; i < maxtarget; i++) {
        const uint8_t e = slot_order[i];
        if (e & 0x80) {
            target_x[i] = static_cast<int16_t>(s + 23);
            target_y[i] = BASE_TARGET_Y;
            bases[e & 127].state = BASE_READY;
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

} // namespace quelm
