// Fixed-point angles: the arctangent of a vector, products with a sine or a
// cosine, and a rounded square root. No floating point while the game runs.
#pragma once

#include <cstdint>

#include "math/mathdata.h"

namespace quelm {

// The angle of the vector (x, y); the zero vector points down (64).
uint8_t atn(int16_t x, int16_t y);
// r * sin(a) with a 32-bit product; sinmul(r, a + 128) == -sinmul(r, a).
int16_t sinmul(int16_t r, uint8_t a);
int16_t cosmul(int16_t r, uint8_t a);
// The cheap form with a 16-bit product: exact enough while -8192 <= r <= 8255.
int16_t sinmulu(int16_t r, uint8_t a);
int16_t cosmulu(int16_t r, uint8_t a);

class Math {
public:
    void init_math();
    // sqrt(n) rounded to the nearest integer, at most 255; init_math first.
    uint8_t sqrtw(uint16_t n) const;

private:
    void make_sqrtbl();
    // Entry i is the smallest n whose square root rounds to i.
    uint16_t sqrtbl[256] = {};
};

} // namespace quelm
