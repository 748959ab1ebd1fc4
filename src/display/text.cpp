#include "display/text.h"

#include "data/fontdat.h"
#include "game.h"

namespace quelm {

void Text::res_font() {
    font_image = static_cast<uint8_t*>(g.prog.cmalloc(FONT_GLYPHS * 64));
    for (unsigned k = 0; k < FONT_GLYPHS; k++)
        for (unsigned r = 0; r < 8; r++) {
            const uint8_t b = FONT_DATA[8 * k + r];
            for (unsigned p = 0; p < 8; p++)
                font_image[64 * k + 8 * r + p] = (b >> (7 - p)) & 1 ? 128 : 0;
        }
}

// A cursor off the 40 x 25 grid (a number printed past the left edge wraps
// the column round to 255) has no cell: nothing is drawn there.
static bool on_grid(uint8_t x, uint8_t y) {
    return x < 40 && y < 25;
}

uint16_t Text::cell_offset() const {
    return static_cast<uint16_t>(g.frame._vadr_[8 * char_y] + 8 * char_x);
}

void Text::put1c(uint8_t c) {
    if (c < 0x21 || c > 0x5a || !on_grid(char_x, char_y)) return;
    g.blit.gputasm(font_image + 64 * (c - 0x21), cell_offset(), 8, 0, 8,
                   static_cast<uint8_t>(PPATTERN + (char_color & 15)));
}

void Text::put1char(uint8_t c) {
    put1c(c);
    char_x++;
}

void Text::putstr(const char* s) {
    while (*s) put1char(static_cast<uint8_t>(*s++));
}

void Text::putvar(uint16_t v, uint8_t n) {
    putlvar(v, n);
}

void Text::putlvar(uint32_t v, uint8_t n) {
    while (n--) {
        put1c(static_cast<uint8_t>('0' + v % 10));
        char_x--;
        v /= 10;
    }
}

void Text::putscr(uint32_t v) {
    // Each digit stands on a cell cleared first: the blit of the digit carries
    // out the pending fill of its own cell.
    auto digit = [&] {
        if (on_grid(char_x, char_y)) g.frame.setvcasm(cell_offset(), 8, 8, 0);
        put1c(static_cast<uint8_t>('0' + v % 10));
        char_x--;
        v /= 10;
    };
    int left = 7;
    while (v >= 65536) {
        digit();
        left--;
    }
    while (left > 0 && v != 0) {
        digit();
        left--;
    }
}

} // namespace quelm
