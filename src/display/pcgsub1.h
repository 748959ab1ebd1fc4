// Sprite images and the blitter: packed images converted once to one byte per
// pixel, drawn on a grid of two-pixel columns (48..207 visible) with clipping.
#pragma once

#include <cstdint>

namespace quelm {

class Game;

// A stored image: rows of bytes, each byte two pixels (high nibble left).
using GDATA = const uint8_t*;
// A converted image: one palette index per pixel.
using GIMAGE = uint8_t*;

// Raster modes.
inline constexpr uint8_t PSET = 0;
inline constexpr uint8_t PAND = 1;
inline constexpr uint8_t POR = 2;
inline constexpr uint8_t PXOR = 3;
inline constexpr uint8_t PPATTERN = 128;

class Blitter {
public:
    explicit Blitter(Game& game) : g(game) {}

    GIMAGE convgdata(GDATA data, uint16_t width, uint16_t height);
    uint8_t gput(const uint8_t* dataadr, uint8_t x, uint8_t y, uint8_t calccode);
    void gput_2(const uint8_t* dataadr, uint8_t x, uint8_t y, uint8_t calccode);
    void gputasm(const uint8_t* dataadr, uint16_t vramadr, int16_t xw, int16_t xout, int16_t yw,
                 uint8_t code);

    uint8_t x_width = 0;
    uint8_t y_width = 0;
    uint8_t y_clip = 1;

private:
    Game& g;
};

void revdata(const uint8_t* source, uint8_t* target, unsigned w, unsigned h);
void negadata(const uint8_t* source, uint8_t* target, unsigned n);

} // namespace quelm
