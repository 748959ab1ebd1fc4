// Text art to stored images, at compile time.
//
// The images are drawn in the source as rows of characters, one character per
// pixel: '.' is background (colour code 0) and '1' to '7' are colour codes. A
// row of an image w sprite columns wide has 2 * w characters; pack() turns the
// rows into the stored form (a byte per pixel pair, high nibble left) and stops
// the build on a row of the wrong length or a character that is not a pixel.
// Font glyphs are eight rows of eight characters, '#' set and '.' clear.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quelm::art {

// The packed bytes of one image (or of the font).
template <size_t N> struct Bytes {
    uint8_t data[N];
    constexpr bool operator==(const Bytes&) const = default;
};

consteval size_t length(const char* s) {
    size_t n = 0;
    while (s[n]) n++;
    return n;
}

consteval uint8_t code_of(char c) {
    if (c == '.') return 0;
    if (c >= '1' && c <= '7') return static_cast<uint8_t>(c - '0');
    throw "pixel art: a pixel is '.' or a colour code '1' to '7'";
}

template <unsigned W, unsigned H> consteval Bytes<W * H> pack(const char* const (&rows)[H]) {
    Bytes<W * H> out{};
    for (unsigned r = 0; r < H; r++) {
        if (length(rows[r]) != 2 * W) throw "pixel art: a row is not 2 * width pixels long";
        for (unsigned c = 0; c < W; c++)
            out.data[r * W + c] =
                static_cast<uint8_t>(code_of(rows[r][2 * c]) << 4 | code_of(rows[r][2 * c + 1]));
    }
    return out;
}

// The colour code of pixel (x, y) of a packed image w sprite columns wide.
template <size_t N>
constexpr uint8_t pixel(const Bytes<N>& img, unsigned w, unsigned x, unsigned y) {
    const uint8_t b = img.data[y * w + x / 2];
    return (x & 1) ? (b & 15) : (b >> 4);
}

// Glyphs of eight rows of eight pixels each, bit 7 of a row's byte leftmost.
template <unsigned GLYPHS>
consteval Bytes<GLYPHS * 8> pack_font(const char* const (&rows)[GLYPHS * 8]) {
    Bytes<GLYPHS * 8> out{};
    for (unsigned r = 0; r < GLYPHS * 8; r++) {
        if (length(rows[r]) != 8) throw "font art: a glyph row is not 8 pixels long";
        uint8_t b = 0;
        for (unsigned p = 0; p < 8; p++) {
            if (rows[r][p] == '#')
                b = static_cast<uint8_t>(b | 0x80 >> p);
            else if (rows[r][p] != '.')
                throw "font art: a pixel is '#' (set) or '.' (clear)";
        }
        out.data[r] = b;
    }
    return out;
}

} // namespace quelm::art
