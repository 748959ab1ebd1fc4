// A board to draw the game's art on outside a game: a fresh game on a headless
// machine whose blitter and text routines put the images and the font on its
// screen, and whose screen comes back as RGB in the colours of a round. The
// gallery and the icon are drawn on it.
#pragma once

#include <cstdint>
#include <vector>

#include "game.h"
#include "machine/headless/headless.h"

namespace quelm {

class ArtBoard {
public:
    struct Image {
        GIMAGE data;
        uint8_t w, h;
    };

    ArtBoard();

    Image convert(const uint8_t* data, uint8_t w, uint8_t h);
    // The image with its left edge on pixel x (even) and its top row on y.
    void put(const Image& img, int x, int y, uint8_t mode = PXOR);
    // The image centred on pixel (x, y) as the bursts are drawn.
    void put_centred(const Image& img, int x, int y);
    void text(int col, int row, uint8_t color, const char* s);
    // The current screen, 320x200 RGB, in the colours of a round.
    std::vector<uint8_t> snapshot(uint16_t round);

    HeadlessMachine m;
    Game g;
};

} // namespace quelm
