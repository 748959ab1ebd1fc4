// Host mouse motion to mickeys, at the size the picture is shown.
#include <gtest/gtest.h>

#include <cstdlib>

#include "machine/pc/mickeys.h"

using quelm::MickeyScaler;

namespace {

TEST(Mickeys, TwoToAPixelOfThePictureAsShown) {
    struct Case {
        int dx, dy, w, h, mx, my;
    };
    const Case cases[] = {
        {1, 1, 320, 200, 2, 2},     // shown at its own size
        {3, 3, 960, 600, 2, 2},     // three times as large
        {-3, -3, 960, 600, -2, -2}, // both ways
        {4, 24, 1280, 960, 2, 10},  // 4:3 on the screen: rows are taller than columns
        {10, 0, 320, 200, 20, 0},   {0, 0, 960, 720, 0, 0},
        {5, 5, 0, 0, 0, 0}, // no picture, no motion
    };
    for (const Case& c : cases) {
        MickeyScaler s;
        int32_t mx = 0, my = 0;
        s.move(c.dx, c.dy, c.w, c.h, mx, my);
        EXPECT_EQ(mx, c.mx) << c.dx << " over " << c.w;
        EXPECT_EQ(my, c.my) << c.dy << " over " << c.h;
    }
}

TEST(Mickeys, FractionsAreCarriedSoSlowMotionArrives) {
    // At 4x, one host pixel is half a mickey: every second one makes one.
    MickeyScaler s;
    int32_t mx = 0, my = 0;
    for (int i = 0; i < 7; i++) s.move(1, -1, 1280, 800, mx, my);
    EXPECT_EQ(mx, 3);
    EXPECT_EQ(my, -3);
    s.move(1, -1, 1280, 800, mx, my);
    EXPECT_EQ(mx, 4);
    EXPECT_EQ(my, -4);
    // Back and forth leaves nothing behind.
    for (int i = 0; i < 5; i++) {
        s.move(3, 3, 1280, 800, mx, my);
        s.move(-3, -3, 1280, 800, mx, my);
    }
    EXPECT_EQ(mx, 4);
    EXPECT_EQ(my, -4);
    s.move(1, 0, 1280, 800, mx, my);
    s.reset();
    s.move(1, 0, 1280, 800, mx, my);
    EXPECT_EQ(mx, 4); // the two halves were never put together
}

TEST(Mickeys, AnyMotionIsTheSumOfItsParts) {
    // However the host splits a motion into events, the mickeys come out the
    // same to within the one still short of whole.
    const int steps[] = {1, 2, 3, 5, 7, 11, -4, 13, -17, 19};
    for (int w : {320, 333, 960, 1000, 1366, 2560}) {
        MickeyScaler s;
        int32_t mx = 0, my = 0;
        int total = 0;
        for (int round = 0; round < 50; round++)
            for (int d : steps) {
                s.move(d, 0, w, w * 5 / 8, mx, my);
                total += d;
            }
        const int64_t exact = int64_t{total} * 640 / w;
        EXPECT_LE(std::abs(mx - exact), 1) << w;
    }
}

} // namespace
