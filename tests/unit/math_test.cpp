// Angles, the two constant tables, the sine products and the square root.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "math/math.h"

using namespace quelm;

// A full turn is 256 units, so the 128 entries cover half a turn and entry 64 is the quarter.
// Adding 0.5 before floor rounds to nearest; entries 62 to 66 would round to 256 and are held at
// 255 to fit a byte.
TEST(MathTables, SineTableIsTheFormulaEntryForEntry) {
    for (int i = 0; i < 128; i++) {
        const double v = std::floor(256.0 * std::sin(i * std::numbers::pi / 128.0) + 0.5);
        EXPECT_EQ(sintbl[i], std::min(255.0, v)) << "entry " << i;
    }
    // The near-ties and the clipped top.
    EXPECT_EQ(sintbl[26], 152);
    // 256 times the sine is about 157.499 here, so a slightly coarse sine or pi could tip the
    // entry to 158. Entry 101 is its mirror image, 128 - 27.
    EXPECT_EQ(sintbl[27], 157);
    EXPECT_EQ(sintbl[101], 157);
    EXPECT_EQ(sintbl[102], 152);
    for (int i = 60; i <= 68; i++) EXPECT_EQ(sintbl[i], 255) << i;
    for (int i = 1; i < 64; i++) EXPECT_EQ(sintbl[i], sintbl[128 - i]) << i;
}

// x picks the row of 64 and y the place in it. Both are non-negative, so the angles stay within
// the first quarter, 0 to 64.
TEST(MathTables, ArctangentTableIsTheFormulaEntryForEntry) {
    for (int x = 0; x < 64; x++)
        for (int y = 0; y < 64; y++) {
            // atan2 calls the zero vector 0; the table points it down like the rest of x = 0.
            const double v = (x == 0 && y == 0)
                                 ? 64.0
                                 : std::floor(std::atan2(y, x) * 128.0 / std::numbers::pi + 0.5);
            EXPECT_EQ(atntbl[x * 64 + y], v) << "x " << x << " y " << y;
        }
    // For x = 1, y = 2 the angle is 63.43 degrees, and 63.43 x 128 / 180 = 45.1, stored as 45.
    const uint8_t row1[] = {0, 32, 45, 51, 54, 56};
    for (int y = 0; y < 6; y++) EXPECT_EQ(atntbl[64 + y], row1[y]);
    const uint8_t row63_end[] = {31, 31, 32, 32};
    for (int y = 0; y < 4; y++) EXPECT_EQ(atntbl[63 * 64 + 60 + y], row63_end[y]);
}

// Angles run from 0 along positive x through 64 along positive y. The cases cover all four
// quadrants, inputs beyond the table's 0 to 63, and -32768, whose magnitude does not fit in 16
// signed bits. (3, 4) gives 37.8, so 38; mirrored in x it is 128 - 38 = 90.
TEST(Math, Arctangent) {
    struct Case {
        int16_t x, y;
        uint8_t angle;
    };
    const Case cases[] = {
        {0, 0, 64},         {5, 0, 0},
        {0, 5, 64},         {-5, 0, 128},
        {0, -5, 192},       {1, 1, 32},
        {-1, -1, 160},      {1, -1, 224},
        {-1, 1, 96},        {1000, 10, 0},
        {10, 1000, 64},     {-32768, 0, 128},
        {0, -32768, 192},   {-32768, -32768, 160},
        {32767, 32767, 32}, {100, 100, 32},
        {64, 1, 0},         {3, 4, 38},
        {-3, 4, 90},
    };
    for (const Case& c : cases) EXPECT_EQ(atn(c.x, c.y), c.angle) << c.x << "," << c.y;
}

// sinmul rounds down before the sign of the second half turn is applied: -1 at angle 1 gives -1,
// yet 1 at angle 129 gives 0. sinmulu drops the low six bits of r first: 100 becomes 1, 1 x 255 =
// 255, and a quarter of that is 63.
TEST(Math, SineProducts) {
    struct Case {
        int16_t (*f)(int16_t, uint8_t);
        const char* name;
        int16_t r;
        uint8_t a;
        int16_t v;
    };
    const Case cases[] = {
        {sinmul, "sinmul", 100, 64, 99},        {sinmul, "sinmul", 100, 192, -99},
        {cosmul, "cosmul", 100, 0, 99},         {sinmul, "sinmul", -1, 1, -1},
        {sinmul, "sinmul", 1, 129, 0},          {sinmul, "sinmul", 1, 1, 0},
        {cosmul, "cosmul", 100, 128, -99},      {sinmul, "sinmul", 32767, 64, 32639},
        {sinmul, "sinmul", -32768, 64, -32640}, {sinmul, "sinmul", 256, 26, 152},
        {sinmulu, "sinmulu", 100, 64, 63},      {sinmulu, "sinmulu", 8192, 64, 8160},
        {sinmulu, "sinmulu", -8192, 64, -8160}, {sinmulu, "sinmulu", 8255, 192, -8160},
        {cosmulu, "cosmulu", 640, 0, 637},      {sinmulu, "sinmulu", -1, 0, 0},
        {sinmulu, "sinmulu", -64, 64, -64},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.f(c.r, c.a), c.v) << c.name << "(" << c.r << ", " << int(c.a) << ")";
}

TEST(Math, HalfTurnNegatesExactly) {
    for (int r = -32768; r <= 32767; r += 97)
        for (int a = 0; a < 128; a++) {
            const auto rr = static_cast<int16_t>(r);
            EXPECT_EQ(sinmul(rr, static_cast<uint8_t>(a + 128)),
                      static_cast<int16_t>(-sinmul(rr, static_cast<uint8_t>(a))));
        }
}

// The range ends where r / 64, rounded down, times 255 still fits 16 signed bits: 8255 gives 128 x
// 255 = 32640, but 8256 would give 32895.
TEST(Math, CheapProductAgreesWithinRange) {
    // Within -8192..8255 only the low six bits of r are lost.
    for (int r = -8192; r <= 8255; r += 13)
        for (int a = 0; a < 256; a += 5) {
            const int exact = sinmul(static_cast<int16_t>(r), static_cast<uint8_t>(a));
            const int cheap = sinmulu(static_cast<int16_t>(r), static_cast<uint8_t>(a));
            EXPECT_LE(std::abs(exact - cheap), 64) << r << " " << a;
        }
}

TEST(Math, SquareRoot) {
    Math m;
    m.init_math();
    struct Case {
        uint16_t n;
        uint8_t root;
    };
    // Roots round to nearest, so root k serves k * k - k + 1 up to k * k + k: 10100 still gives
    // 100 and 10101 gives 101. From 65281 on the nearest root is 256, held at 255.
    const Case cases[] = {{0, 0},       {1, 1},       {2, 1},       {3, 2},
                          {6, 2},       {7, 3},       {64770, 254}, {64771, 255},
                          {65535, 255}, {10000, 100}, {10100, 100}, {10101, 101}};
    for (const Case& c : cases) EXPECT_EQ(m.sqrtw(c.n), c.root) << c.n;
    // n is wider than 16 bits because a uint16_t would wrap to 0 and never end the loop.
    for (unsigned n = 0; n < 65536; n++) {
        const double r = std::min(255.0, std::floor(std::sqrt(double(n)) + 0.5));
        ASSERT_EQ(m.sqrtw(static_cast<uint16_t>(n)), r) << n;
    }
}
