// Image conversion: packed images (two pixels a byte) unpacked to one palette
// index a pixel for the blitter, and the two packed-image operations kept with
// them (mirror, mask).
#pragma once

#include <cstdint>

namespace quelm {

// A stored image: rows of bytes, each byte two pixels (high nibble left).
using GDATA = const uint8_t*;
// A converted image: one palette index per pixel.
using GIMAGE = uint8_t*;

// Unpacks width x height bytes of data into 2 * width * height bytes at out,
// each pixel its palette index color_table16[code].
void unpack_gdata(GDATA data, uint16_t width, uint16_t height, uint8_t* out);

// Left-to-right mirror of h rows of 2 * w packed bytes: the bytes of each row
// in reverse order, the two nibbles of each byte swapped.
void revdata(const uint8_t* source, uint8_t* target, unsigned w, unsigned h);
// A mask of n packed bytes: 15 for every background nibble, 0 for the others.
void negadata(const uint8_t* source, uint8_t* target, unsigned n);

} // namespace quelm
