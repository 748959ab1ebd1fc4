// Blitter: sprite images drawn on the screen (the DOS program's module PCGSUB1).
#include "display/blitter.h"

#include <algorithm>

#include "game.h"

namespace quelm {

// Combines w source bytes with w frame-buffer bytes per row, rows stride apart
// in the source and 320 apart on the screen.
static void blit_rows(const uint8_t* src, unsigned stride, uint8_t* dst, unsigned w, unsigned h,
                      uint8_t code) {
    for (unsigned row = 0; row < h; row++, src += stride, dst += 320) {
        switch (code) {
        case PSET:
            std::copy(src, src + w, dst);
            break;
        case PAND:
            for (unsigned i = 0; i < w; i++) dst[i] &= src[i];
            break;
        case POR:
            for (unsigned i = 0; i < w; i++) dst[i] |= src[i];
            break;
        case PXOR:
            for (unsigned i = 0; i < w; i++) dst[i] ^= src[i];
            break;
        default:
            if (code & PPATTERN) {
                const uint8_t c = code & 127;
                for (unsigned i = 0; i < w; i++)
                    if (src[i]) dst[i] ^= c;
            }
            break;
        }
    }
}

GIMAGE Blitter::convgdata(GDATA data, uint16_t width, uint16_t height) {
    auto* image = static_cast<uint8_t*>(g.prog.cmalloc(static_cast<uint16_t>(2u * width * height)));
    std::fill_n(image, 2u * width * height, uint8_t{0});
    unpack_gdata(data, width, height, image);
    return image;
}

void Blitter::gputasm(const uint8_t* dataadr, uint16_t vramadr, int16_t xw, int16_t xout,
                      int16_t yw, uint8_t code) {
    g.m.hold_interrupts();
    g.frame.vclear();
    const unsigned skip = static_cast<unsigned>(xout) & 255;
    const bool skip_right = (xout & 256) != 0;
    if (skip && !skip_right) dataadr += skip;
    // The offset stands for a place on the screen: what would fall past the
    // right edge or below the last row is cut off there, not drawn into the
    // next row or beyond the frame buffer.
    const unsigned top = vramadr / 320u, col = vramadr % 320u;
    if (xw > 0 && yw > 0 && top < 200) {
        const unsigned w = std::min(static_cast<unsigned>(xw), 320u - col);
        const unsigned h = std::min(static_cast<unsigned>(yw), 200u - top);
        blit_rows(dataadr, static_cast<unsigned>(xw) + skip, g.frame.vram() + vramadr, w, h, code);
    }
    g.m.release_interrupts();
}

uint8_t Blitter::gput(const uint8_t* dataadr, uint8_t x, uint8_t y, uint8_t calccode) {
    if (x < 48) return 0;
    uint8_t left = static_cast<uint8_t>(x - (x_width - 1));
    unsigned w = x_width;
    unsigned skip = 0;
    bool cut_right = false;
    if (left + x_width > 208) {
        if (left >= 208) return 0;
        skip = left + x_width - 208u;
        w = 208u - left;
        cut_right = true;
    } else if (left < 48) {
        skip = 48u - left;
        w = x_width - skip;
        left = 48;
    }
    unsigned top = y;
    unsigned h = y_width;
    unsigned first = 0;
    if (y + y_width > 199) {
        if (y > 199) return 0;
        h = 200u - y;
    } else if (y_clip && y < 8) {
        if (y + y_width < 9) return 0;
        first = 8u - y;
        h = y_width - first;
        top = 8;
    }
    gputasm(dataadr + first * 2u * x_width,
            static_cast<uint16_t>(g.frame._vadr_[top] + 2u * (left - 48u)),
            static_cast<int16_t>(2 * w), static_cast<int16_t>(2 * skip + (cut_right ? 256 : 0)),
            static_cast<int16_t>(h), calccode);
    return 1;
}

void Blitter::gput_2(const uint8_t* dataadr, uint8_t x, uint8_t y, uint8_t calccode) {
    // Where the image really lies, in pixels: a burst near an edge reaches past
    // it. The left and top parts beyond the screen are skipped here, the right
    // and bottom ones are cut by the raw blitter.
    const int stride = 2 * x_width;
    int left = 2 * (x - x_width / 2 - 48);
    int top = y - y_width / 2;
    int w = stride;
    int h = y_width;
    int skip = 0;
    const uint8_t* src = dataadr;
    if (left < 0) {
        skip = -left;
        w -= skip;
        left = 0;
    }
    if (top < 0) {
        src += -top * stride;
        h += top;
        top = 0;
    }
    // Nothing of it on the screen (or a skip wider than the blitter's eight
    // bits, which no image of the game needs): only the pending fill is done.
    if (w <= 0 || h <= 0 || left >= 320 || top >= 200 || skip > 255) w = h = 0;
    gputasm(src, static_cast<uint16_t>(w > 0 ? 320 * top + left : 0), static_cast<int16_t>(w),
            static_cast<int16_t>(skip), static_cast<int16_t>(h), calccode);
}

} // namespace quelm
