// Sprite images and the blitter: packed images converted once to one byte per
// pixel, drawn on a grid of two-pixel columns (48..207 visible) with clipping.
#pragma once

#include <cstdint>

#include "display/image.h"

namespace quelm {

class Game;

// Raster modes.
inline constexpr uint8_t PSET = 0;
inline constexpr uint8_t PAND = 1;
inline constexpr uint8_t POR = 2;
inline constexpr uint8_t PXOR = 3;
inline constexpr uint8_t PPATTERN = 128; // + c: every set source byte toggles by c

class Blitter {
public:
    explicit Blitter(Game& game) : g(game) {}

    // A new GIMAGE of 2 * width * height bytes from cmalloc, kept for the run.
    GIMAGE convgdata(GDATA data, uint16_t width, uint16_t height);
    // x: sprite column of the image's rightmost column; y: its top row. Keeps
    // the image inside columns 48..207 and rows 8..199; 0 when nothing of it
    // is there (and then nothing at all is done).
    uint8_t gput(const uint8_t* dataadr, uint8_t x, uint8_t y, uint8_t calccode);
    // Centred on sprite column x and row y, cut at the edges of the screen.
    void gput_2(const uint8_t* dataadr, uint8_t x, uint8_t y, uint8_t calccode);
    // The raw blitter: carries out a pending fill, then combines yw rows of xw
    // source bytes with the screen from offset vramadr on. xout: source bytes
    // skipped per row (low 8 bits), at the left end of each row unless 256 is
    // added. A row is cut at the right edge of the screen and rows below the
    // last are not drawn.
    void gputasm(const uint8_t* dataadr, uint16_t vramadr, int16_t xw, int16_t xout, int16_t yw,
                 uint8_t code);

    uint8_t x_width = 0;
    uint8_t y_width = 0;
    uint8_t y_clip = 1;

private:
    Game& g;
};

} // namespace quelm
