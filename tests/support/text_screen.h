// Reading the game's text back off the screen: which glyph of the font a
// character cell holds, and in which colour it was drawn onto black.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "data/fontdat.h"

namespace quelm::test {

// The character in cell (x, y) of a 320x200 picture: ' ' for an empty cell,
// '?' for a picture that is no glyph.
inline char text_cell(const uint8_t* screen, int x, int y) {
    uint8_t rows[8] = {};
    bool any = false;
    for (int r = 0; r < 8; r++)
        for (int p = 0; p < 8; p++)
            if (screen[320 * (8 * y + r) + 8 * x + p]) {
                rows[r] |= static_cast<uint8_t>(0x80 >> p);
                any = true;
            }
    if (!any) return ' ';
    for (unsigned k = 0; k < FONT_GLYPHS; k++)
        if (std::memcmp(rows, FONT_DATA + 8 * k, 8) == 0) return static_cast<char>(0x21 + k);
    return '?';
}

// Text row y, without the blanks at its end.
inline std::string text_row(const uint8_t* screen, int y) {
    std::string s;
    for (int x = 0; x < 40; x++) s += text_cell(screen, x, y);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The brightest colour index in cell (x, y): the text's colour on black.
inline uint8_t text_color(const uint8_t* screen, int x, int y) {
    uint8_t c = 0;
    for (int r = 0; r < 8; r++)
        for (int p = 0; p < 8; p++) c = std::max(c, screen[320 * (8 * y + r) + 8 * x + p]);
    return c;
}

} // namespace quelm::test
