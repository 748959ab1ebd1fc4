// Image conversion for the blitter, with mirror and mask (the DOS program's module PCGSUB2).
#include "display/image.h"

#include "display/screen.h"

namespace quelm {

void unpack_gdata(GDATA data, uint16_t width, uint16_t height, uint8_t* out) {
    const unsigned row = 2u * width;
    for (unsigned r = 0; r < height; r++)
        for (unsigned j = 0; j < row; j++) {
            // Even j takes the high nibble, odd j the low one: 0x25 yields codes 2 and 5, stored
            // as indexes 4 and 3.
            const uint8_t b = data[r * width + j / 2];
            out[r * row + j] = color_table16[(j & 1) ? (b & 15) : (b >> 4)];
        }
}

// The buffers must not overlap, since a row is read from its far end while written from the near
// one: 0x12 0x34 becomes 0x43 0x21.
void revdata(const uint8_t* source, uint8_t* target, unsigned w, unsigned h) {
    const unsigned row = 2 * w;
    for (unsigned r = 0; r < h; r++)
        for (unsigned i = 0; i < row; i++) {
            const uint8_t b = source[r * row + (row - 1 - i)];
            target[r * row + i] = static_cast<uint8_t>((b << 4) | (b >> 4));
        }
}

// Byte i is read before it is written, so a mask can be made in place.
void negadata(const uint8_t* source, uint8_t* target, unsigned n) {
    for (unsigned i = 0; i < n; i++) {
        const uint8_t hi = (source[i] >> 4) ? 0 : 0xf0;
        const uint8_t lo = (source[i] & 15) ? 0 : 0x0f;
        target[i] = static_cast<uint8_t>(hi | lo);
    }
}

} // namespace quelm
