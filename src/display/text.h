// Text in the game's own 8x8 font on a 40x25 grid of character cells, drawn
// by toggling pixels so that a text drawn twice is gone again.
#pragma once

#include <cstdint>

namespace quelm {

class Game;

class Text {
public:
    explicit Text(Game& game) : g(game) {}

    void res_font();
    void setccolor(uint8_t c) { char_color = c; }
    void GOTOXY(uint8_t x, uint8_t y) {
        char_x = x;
        char_y = y;
    }
    void put1c(uint8_t c);
    void put1char(uint8_t c);
    void putstr(const char* s);
    void putvar(uint16_t v, uint8_t n);
    void putlvar(uint32_t v, uint8_t n);
    void putscr(uint32_t v);
    void setattr(uint8_t, uint8_t) {}

    // The font expanded for the blitter: 58 glyphs of 8x8 bytes, 128 per set pixel.
    uint8_t* font_image = nullptr;
    uint8_t char_x = 0;
    uint8_t char_y = 0;
    uint8_t char_color = 7;

private:
    uint16_t cell_offset() const; // frame-buffer offset of the cursor's cell

    Game& g;
};

} // namespace quelm
