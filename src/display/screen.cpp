// Screen: the palette and each round's screen set-up (the DOS program's module SCRN).
#include "display/screen.h"

#include "game.h"

namespace quelm {

void Screen::setplt(uint8_t color, uint8_t r, uint8_t gr, uint8_t b) {
    g.m.set_palette(color, static_cast<uint8_t>(4 * r), static_cast<uint8_t>(4 * gr),
                    static_cast<uint8_t>(4 * b));
}

void Screen::chgplt(int16_t entry, uint8_t code) {
    const uint8_t* rgb = basic_rgb[color_table16[code & 7]];
    setplt(static_cast<uint8_t>(entry), rgb[0], rgb[1], rgb[2]);
}

void Screen::init_scrn() {
    if (g.first_init) {
        g.text.res_font();
        g.frame.ginitialize();
    }
    init_scrn_round();
}

void Screen::init_scrn_round() {
    // On the way out after a failed one-time set-up the mode was never entered:
    // there is no screen to clear and no palette to load.
    if (!g.frame.graphics_on()) return;
    g.frame.gclear(0);
    const uint8_t* row = colortable[colortable_row(g.round)];
    for (int16_t i = 0; i < 8; i++) {
        chgplt(i, row[i]);
        chgplt(static_cast<int16_t>(i + 8), row[i]);
    }
}

void Screen::draw_scrn() {
    g.frame.gclear(0);
}

} // namespace quelm
