/*
 * Unpacks stored images to a byte per pixel and combines them with the frame buffer. gput clips in
 * sprite columns and hands the visible part to gputasm, while gput_2 clips in pixels and calls
 * blit_rows itself. Both take the image size from x_width and y_width, which the caller must set
 * beforehand. gputasm and gput_2 carry out a pending fill before they draw, so that it cannot wipe
 * the new pixels later. revdata and negadata work on packed bytes instead.
 */
#include "display/pcgsub1.h"

#include <algorithm>

#include "display/scrn.h"
#include "main/game.h"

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
            // The source byte only decides whether a pixel changes; the colour comes from the
            // code. Code 135 toggles by 7, and drawing the same image again restores the screen.
            // An unknown code without bit 7 draws nothing.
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
    const unsigned row = 2u * width;
    // The size is passed as 16 bits, so 2 * width * height must stay below 65536.
    auto* image = static_cast<uint8_t*>(g.prog.cmalloc(static_cast<uint16_t>(row * height)));
    for (unsigned r = 0; r < height; r++)
        for (unsigned j = 0; j < row; j++) {
            const uint8_t b = data[r * width + j / 2];
            image[r * row + j] = color_table16[(j & 1) ? (b & 15) : (b >> 4)];
        }
    return image;
}

void Blitter::gputasm(const uint8_t* dataadr, uint16_t vramadr, int16_t xw, int16_t xout,
                      int16_t yw, uint8_t code) {
    g.frame.vclear();
    const unsigned skip = static_cast<unsigned>(xout) & 255;
    const bool right = (xout & 256) != 0;
    // For a right-hand cut the start stays put, and the stride alone steps over the unused bytes
    // at each row's end.
    if (skip && !right) dataadr += skip;
    const unsigned w = static_cast<unsigned>(std::max<int16_t>(xw, 0));
    const unsigned stride = w + skip;
    // A raw blit lands wherever its offset says; rows past the end of the
    // frame buffer are not drawn, and the last row is cut at its end.
    unsigned h = static_cast<unsigned>(std::max<int16_t>(yw, 0));
    if (vramadr >= 64000) return;
    // Rounding up counts a partly fitting row: from offset 63900, (100 + 319) / 320 leaves one
    // row.
    h = std::min(h, (64000u - vramadr + 319u) / 320u);
    if (h == 0) return;
    const unsigned last = vramadr + 320u * (h - 1);
    // Only the last row can cross the end of the buffer, so it is drawn separately and shortened;
    // w = 200 at offset 63900 draws 100 bytes.
    if (last + w > 64000) {
        blit_rows(dataadr, stride, g.frame.vram() + vramadr, w, h - 1, code);
        blit_rows(dataadr + stride * (h - 1), stride, g.frame.vram() + last, 64000 - last, 1, code);
        return;
    }
    blit_rows(dataadr, stride, g.frame.vram() + vramadr, w, h, code);
}

uint8_t Blitter::gput(const uint8_t* dataadr, uint8_t x, uint8_t y, uint8_t calccode) {
    if (x < 48) return 0;
    uint8_t left = static_cast<uint8_t>(x - (x_width - 1));
    uint8_t w = x_width;
    unsigned skip = 0;
    bool cut_right = false;
    // With x = 210 and width 8, left is 203, so 5 columns are drawn and 3 are skipped on the
    // right.
    if (left + x_width > 208) {
        if (left >= 208) return 0;
        skip = left + x_width - 208u;
        w = static_cast<uint8_t>(208 - left);
        cut_right = true;
    } else if (left < 48) {
        // With x = 50 and width 8, left is 43, so 5 columns are skipped and 3 are drawn from
        // column 48.
        skip = 48u - left;
        w = static_cast<uint8_t>(x_width - skip);
        left = 48;
    }
    uint8_t top = y;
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
    // A column is two bytes, hence the doubling; the doubled skip must stay below 256, where the
    // right-cut flag sits.
    const auto xout = static_cast<int16_t>(2 * skip + (cut_right ? 256 : 0));
    gputasm(dataadr + first * 2u * x_width, static_cast<uint16_t>(g.frame._vadr_[top] + 2 * (left - 48)),
            static_cast<int16_t>(2 * w), xout, static_cast<int16_t>(h), calccode);
    return 1;
}

void Blitter::gput_2(const uint8_t* dataadr, uint8_t x, uint8_t y, uint8_t calccode) {
    // Centred on (x, y), cut at the screen's four edges: a burst near an edge
    // shows its inner part and nothing spills into the next row or beyond.
    const int stride = 2 * x_width;
    // The arithmetic is signed so that a position off the left edge stays negative: x = 50 and
    // width 20 give -16, which drops 16 of the 40 bytes in each row.
    int px = 2 * (x - x_width / 2 - 48);
    int py = y - y_width / 2;
    int w = stride, h = y_width;
    const uint8_t* src = dataadr;
    if (px < 0) {
        src -= px;
        w += px;
        px = 0;
    }
    if (py < 0) {
        src -= py * stride;
        h += py;
        py = 0;
    }
    w = std::min(w, 320 - px);
    h = std::min(h, 200 - py);
    // This stands before the return so that a pending fill is done even when the image lies wholly
    // off the screen.
    g.frame.vclear();
    if (w <= 0 || h <= 0) return;
    blit_rows(src, static_cast<unsigned>(stride), g.frame.vram() + 320 * py + px,
              static_cast<unsigned>(w), static_cast<unsigned>(h), calccode);
}

void revdata(const uint8_t* source, uint8_t* target, unsigned w, unsigned h) {
    const unsigned row = 2 * w;
    for (unsigned r = 0; r < h; r++)
        for (unsigned i = 0; i < row; i++) {
            // Reversing the bytes alone would leave each pixel pair in its old order, so the
            // nibbles are swapped as well.
            const uint8_t b = source[r * row + (row - 1 - i)];
            target[r * row + i] = static_cast<uint8_t>((b << 4) | (b >> 4));
        }
}

void negadata(const uint8_t* source, uint8_t* target, unsigned n) {
    for (unsigned i = 0; i < n; i++) {
        // The nibbles are tested separately: 0x30 has only its low pixel empty and gives 0x0f.
        const uint8_t hi = (source[i] >> 4) ? 0 : 0xf0;
        const uint8_t lo = (source[i] & 15) ? 0 : 0x0f;
        target[i] = hi | lo;
    }
}

} // namespace quelm
