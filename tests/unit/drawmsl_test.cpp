// The missile record: launch, flight by path length, and the erase that walks
// the line again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "support/game_fixture.h"

using namespace quelm;
using namespace quelm::test;

namespace {

// Launches one missile at a time in the game's single record, flies it frame by frame and compares
// the picture with a line worked out separately by line_pixel. Head and trail are put on the
// screen by XOR, so erasing along the same path must bring back whatever was there before. The
// order is launch, then draw_missile once a frame, then erase_missile. Every launch overwrites the
// record, so a test with two missiles copies each one out and puts it back before erasing it.
class DrawMslTest : public GameTest {
protected:
    MSLREC& launch(int x0, int y0, int x1, int y1, uint16_t speed) {
        g.missile = MSLREC{};
        g.missile.state = MSL_FLYING;
        g.missile.x0 = static_cast<uint16_t>(x0);
        g.missile.y0 = static_cast<uint8_t>(y0);
        g.missile.x1 = static_cast<uint16_t>(x1);
        g.missile.y1 = static_cast<uint8_t>(y1);
        // The speed belongs to drawmsl, not to the record, and is set before fire_missile. It is
        // in 1/256 pixel of path a frame, so 179 is about 0.7 pixel and 1024 is 4.
        g.drawmsl.mslspd = speed;
        g.drawmsl.fire_missile();
        return g.missile;
    }
    // Head movement along the major axis in each of n frames.
    std::vector<int> steps(int n) {
        // Only y is measured, so this suits lines that are at least as tall as they are wide.
        std::vector<int> out;
        for (int i = 0; i < n; i++) {
            const int before = g.missile.y;
            g.drawmsl.draw_missile();
            out.push_back(std::abs(g.missile.y - before));
        }
        return out;
    }
};

// Pixel k of the line from (x0, y0) to (x1, y1): k steps along the major axis
// and as many along the minor one as the error term has overflowed by then.
std::pair<int, int> line_pixel(int x0, int y0, int x1, int y1, int k) {
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    const bool xmajor = dy < dx;
    const int major = xmajor ? dx : dy, minor = xmajor ? dy : dx;
    // The error term starts at half the major length, and a minor step needs a total strictly
    // above a multiple of it. From (160, 100) to (290, 140) the major length is 130: k = 1 gives
    // 65 + 40 = 105 and no step, k = 2 gives 145 and one step, so the pixel is (162, 101).
    const int total = major / 2 + k * minor;
    // Without the guard a total of 0 would give -1, and a line of no length would divide by zero.
    const int side = (total == 0 || major == 0) ? 0 : (total + major - 1) / major - 1;
    return xmajor ? std::pair{x0 + sx * k, y0 + sy * side} : std::pair{x0 + sx * side, y0 + sy * k};
}

struct Line {
    int x0, y0, x1, y1;
};

// The eight octants, the four axes and the four diagonals, from the middle of the sky.
const Line LINES[] = {
    {160, 100, 290, 140}, {160, 100, 200, 190}, {160, 100, 120, 190}, {160, 100, 30, 140},
    {160, 100, 30, 60},   {160, 100, 120, 10},  {160, 100, 200, 10},  {160, 100, 290, 60},
    {160, 100, 300, 100}, {160, 100, 160, 190}, {160, 100, 20, 100},  {160, 100, 160, 8},
    {160, 100, 250, 190}, {160, 100, 70, 10},   {160, 100, 70, 190},  {160, 100, 250, 10},
    {0, 0, 319, 199},     {319, 199, 0, 0},     {5, 8, 6, 190},       {300, 23, 24, 174},
};

TEST_F(DrawMslTest, TrailIsTheLineUpToTheHeadInEveryOctant) {
    for (const Line& l : LINES) {
        // About 0.7, 4 and 18 pixels a frame, so the head both rests for whole frames and jumps
        // over many pixels at once.
        for (const uint16_t speed : {179, 1024, 4608}) {
            scribble(static_cast<uint32_t>(l.x1 * 7 + l.y1 + speed));
            const std::vector<uint8_t> before = screen();
            launch(l.x0, l.y0, l.x1, l.y1, speed);
            const bool xmajor = std::abs(l.y1 - l.y0) < std::abs(l.x1 - l.x0);
            uint8_t arrived = 0;
            for (int frame = 0; !arrived; frame++) {
                // Stops a missile that never arrives from hanging the test.
                ASSERT_LT(frame, 2000);
                arrived = g.drawmsl.draw_missile();
                const MSLREC& ms = g.missile;
                // The head's distance along the major axis tells how many trail pixels lie behind
                // it. The wanted picture is then built afresh from the background in every frame,
                // so an error cannot cancel out over time.
                const int n = xmajor ? std::abs(ms.x - l.x0) : std::abs(ms.y - l.y0);
                std::vector<uint8_t> want = before;
                for (int k = 0; k < n; k++) {
                    const auto [x, y] = line_pixel(l.x0, l.y0, l.x1, l.y1, k);
                    want[320 * y + x] ^= MSL_TRAIL;
                }
                const auto [hx, hy] = line_pixel(l.x0, l.y0, l.x1, l.y1, n);
                ASSERT_EQ(ms.x, hx);
                ASSERT_EQ(ms.y, hy);
                want[320 * hy + hx] ^= MSL_HEAD;
                ASSERT_EQ(screen(), want) << l.x0 << "," << l.y0 << " -> " << l.x1 << "," << l.y1
                                          << " speed " << speed << " frame " << frame;
            }
            EXPECT_EQ(g.missile.x, l.x1);
            EXPECT_EQ(g.missile.y, l.y1);
            g.drawmsl.erase_missile();
            ASSERT_EQ(screen(), before);
        }
    }
}

TEST_F(DrawMslTest, EraseInMidFlightRestoresEveryPixel) {
    for (const Line& l : LINES) {
        for (int frames = 1; frames < 12; frames += 3) {
            scribble(static_cast<uint32_t>(frames + l.x1));
            const std::vector<uint8_t> before = screen();
            // At 307 a frame the head gets little more than a dozen pixels in ten frames, so none
            // of these lines has arrived when it is erased.
            launch(l.x0, l.y0, l.x1, l.y1, 307);
            for (int i = 0; i < frames; i++) g.drawmsl.draw_missile();
            g.drawmsl.erase_missile();
            ASSERT_EQ(screen(), before) << l.x1 << "," << l.y1 << " after " << frames;
        }
    }
}

TEST_F(DrawMslTest, VerticalLineAtSpeed179) {
    const MSLREC& ms = launch(100, 8, 100, 190, 179);
    EXPECT_EQ(ms.xcost, 0);
    EXPECT_EQ(ms.ycost, 255);
    // These steps fit an account that starts at 0, pays 255 for a pixel while it holds at most
    // 179, and drops by 179 after each frame: 0, 76 and 152 each allow a step, 228 does not, and
    // 49 does again.
    const std::vector<int> want = {1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 0, 1};
    EXPECT_EQ(steps(12), want);
}

TEST_F(DrawMslTest, VerticalLineAtSpeed255KeepsSteppingOnAnEqualAllowance) {
    launch(100, 8, 100, 190, 255);
    const std::vector<int> want = {2, 1, 1, 1, 1, 1};
    EXPECT_EQ(steps(6), want);
}

TEST_F(DrawMslTest, PathCosts) {
    struct Case {
        Line l;
        uint16_t xcost, ycost;
    };
    // The costs are the line's direction scaled to 256: 256 / sqrt(2) rounds down to 181. Along an
    // axis the value is 255, not 256.
    const Case cases[] = {
        {{10, 50, 300, 50}, 255, 0},    // horizontal: x-major
        {{100, 8, 100, 190}, 0, 255},   // vertical
        {{50, 50, 150, 150}, 181, 181}, // 45 degrees: y-major
        {{150, 50, 50, 150}, 181, 181},
    };
    for (const Case& c : cases) {
        const MSLREC& ms = launch(c.l.x0, c.l.y0, c.l.x1, c.l.y1, 256);
        EXPECT_EQ(ms.xcost, c.xcost);
        EXPECT_EQ(ms.ycost, c.ycost);
    }
    // The diagonal is y-major: a frame of 362 takes exactly one diagonal step.
    launch(50, 50, 150, 150, 362);
    g.drawmsl.draw_missile();
    EXPECT_EQ(g.missile.y, 52); // 0 -> 181 -> 362 (still <= 362) -> 543
    EXPECT_EQ(g.missile.x, 52);
}

TEST_F(DrawMslTest, ZeroLengthLineArrivesAtOnceWithoutTrail) {
    scribble();
    const std::vector<uint8_t> before = screen();
    launch(77, 77, 77, 77, 179);
    // The head is on the screen from the launch, before the first draw_missile.
    EXPECT_EQ(px(77, 77), before[320 * 77 + 77] ^ MSL_HEAD);
    EXPECT_EQ(g.drawmsl.draw_missile(), 1);
    std::vector<uint8_t> want = before;
    want[320 * 77 + 77] ^= MSL_HEAD;
    EXPECT_EQ(screen(), want);
    g.drawmsl.erase_missile();
    EXPECT_EQ(screen(), before);
}

TEST_F(DrawMslTest, CrossingTrailsHideTheSharedPixelUntilOneIsErased) {
    // The diagonal is about 141 pixels long, some 36200 in speed units, so 40000 brings it home in
    // one frame.
    launch(100, 50, 200, 150, 40000);
    g.drawmsl.draw_missile();
    const MSLREC a = g.missile;
    launch(200, 50, 100, 150, 40000);
    g.drawmsl.draw_missile();
    const MSLREC b = g.missile;
    // Both diagonals pass (150, 100): the shared pixel carries neither trail.
    EXPECT_EQ(px(150, 100) & MSL_TRAIL, 0);
    g.missile = a;
    g.drawmsl.erase_missile();
    EXPECT_EQ(px(150, 100) & MSL_TRAIL, MSL_TRAIL); // b's trail is whole again
    // Pixel 100 is left out because it holds the head, not the trail.
    for (int k = 0; k < 100; k++) {
        const auto [x, y] = line_pixel(200, 50, 100, 150, k);
        EXPECT_EQ(px(x, y), MSL_TRAIL) << k;
    }
    g.missile = b;
    g.drawmsl.erase_missile();
    for (int i = 0; i < 64000; i++) ASSERT_EQ(vram()[i], 0) << i;
}

TEST_F(DrawMslTest, RecordsOffTheScreenWriteNothing) {
    // A record whose points lie off the frame toggles only what is on it.
    scribble();
    const std::vector<uint8_t> before = screen();
    // The line starts on the screen and leaves it through both the right and the bottom edge. Its
    // length of about 108 pixels fits in one frame at this speed.
    launch(310, 190, 400, 250, 30000);
    g.drawmsl.draw_missile();
    g.drawmsl.erase_missile();
    EXPECT_EQ(screen(), before);
}

} // namespace
