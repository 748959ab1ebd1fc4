#include "math/math.h"

namespace quelm {

// First quadrant: only the ratio of the components matters, so both are
// halved together until they fit the table.
static uint8_t atn_lookup(uint16_t x, uint16_t y) {
    while (x >= 64 || y >= 64) {
        x >>= 1;
        y >>= 1;
    }
    return atntbl[x * 64u + y];
}

uint8_t atn(int16_t x, int16_t y) {
    // Magnitudes by 16-bit negation: -32768 becomes 32768 and is scaled like any other.
    const auto ax = static_cast<uint16_t>(x < 0 ? 0u - static_cast<uint16_t>(x) : x);
    const auto ay = static_cast<uint16_t>(y < 0 ? 0u - static_cast<uint16_t>(y) : y);
    const uint8_t t = atn_lookup(ax, ay);
    if (x >= 0) return y >= 0 ? t : static_cast<uint8_t>(256u - t);
    return y >= 0 ? static_cast<uint8_t>(128u - t) : static_cast<uint8_t>(128u + t);
}

int16_t sinmul(int16_t r, uint8_t a) {
    const int32_t p = static_cast<int32_t>(r) * sintbl[a & 127];
    // Arithmetic shift: rounds towards minus infinity, before the sign of the half turn.
    const auto v = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(p >> 8)));
    return a >= 128 ? static_cast<int16_t>(static_cast<uint16_t>(0u - static_cast<uint16_t>(v)))
                    : v;
}

int16_t cosmul(int16_t r, uint8_t a) {
    return sinmul(r, static_cast<uint8_t>(a + 64));
}

int16_t sinmulu(int16_t r, uint8_t a) {
    const auto q = static_cast<uint16_t>(r >> 6);
    const auto p = static_cast<int16_t>(static_cast<uint16_t>(q * sintbl[a & 127]));
    const auto v = static_cast<int16_t>(p >> 2);
    return a >= 128 ? static_cast<int16_t>(static_cast<uint16_t>(0u - static_cast<uint16_t>(v)))
                    : v;
}

int16_t cosmulu(int16_t r, uint8_t a) {
    return sinmulu(r, static_cast<uint8_t>(a + 64));
}

void Math::init_math() {
    make_sqrtbl();
}

void Math::make_sqrtbl() {
    for (unsigned i = 0; i < 256; i++) sqrtbl[i] = static_cast<uint16_t>(i * i - i + 1);
}

uint8_t Math::sqrtw(uint16_t n) const {
    unsigned result = 0;
    for (unsigned bit = 128; bit != 0; bit >>= 1) {
        const unsigned c = result + bit;
        if (sqrtbl[c] <= n) result = c;
    }
    return static_cast<uint8_t>(result);
}

} // namespace quelm
