// Bursts: the collision map, the stage schedule, the step images on the screen
// and at its edges, the requests and the smart bombs' early warning.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "data/expdat.h"
#include "support/disc_art.h"
#include "support/game_fixture.h"

using namespace quelm;
using namespace quelm::test;

namespace {

class BurstTest : public GameTest {
protected:
    BurstTest() {
        use_disc_art(g);
        g.level = 1;
        g.round = 1;
        g.bursts.init_burst();
    }
    uint8_t map(int dx, int dy) const { return g.bursts.burst_map[dy + 17][dx + 20]; }
    // The screen with a disc of stage s (or none for s < 0) toggled onto `base`.
    std::vector<uint8_t> with_disc(const std::vector<uint8_t>& base, int s, int x, int y) const {
        std::vector<uint8_t> out = base;
        if (s < 0) return out;
        for (int py = 0; py < 200; py++)
            for (int px = 0; px < 320; px++)
                if (in_disc(s, x, y, px, py)) out[320 * py + px] ^= 7;
        return out;
    }
    BURSTREC& only() { return g.bursts.bursts[0]; }
};

TEST_F(BurstTest, MapHoldsTheSmallestCoveringStage) {
    // From the disc table itself: the smallest stage whose rows reach the offset.
    for (int dy = -17; dy <= 17; dy++)
        for (int dx = -20; dx <= 20; dx++) {
            int want = 255;
            for (int s = 7; s >= 0; s--) {
                const int half = burst_height[s] / 2;
                if (std::abs(dy) > half) continue;
                const int hw =
                    disc_half_width(static_cast<uint8_t>(s), static_cast<uint8_t>(dy + half));
                if (std::abs(dx) <= hw) want = s;
            }
            const uint8_t v = map(dx, dy);
            if (want != 255) {
                ASSERT_EQ(v, want) << dx << "," << dy;
            } else {
                ASSERT_TRUE(v == BURST_MARGIN || v == BURST_FAR) << dx << "," << dy;
            }
        }
}

TEST_F(BurstTest, MapReachAndMargins) {
    struct Case {
        int dx, dy;
        uint8_t v;
    };
    const Case cases[] = {
        {0, 0, 0},  {3, 0, 0},   {-3, 0, 0},      {0, 2, 0},     {0, -2, 0},    {4, 0, 1},
        {0, 3, 1},  {17, 0, 7},  {-17, 0, 7},     {0, 14, 7},    {0, -14, 7},   {16, 0, 7},
        {15, 0, 6}, {0, 12, 6},  {18, 0, 9},      {20, 0, 9},    {-20, 0, 9},   {0, 15, 9},
        {0, 17, 9}, {0, -17, 9}, {-20, -17, 255}, {20, 17, 255}, {15, 12, 255}, {2, -14, 7},
    };
    for (const Case& c : cases) EXPECT_EQ(map(c.dx, c.dy), c.v) << c.dx << "," << c.dy;
    // The largest disc spans rows 3..31 and columns 3..37 of the map.
    for (int r = 0; r < 35; r++)
        for (int c = 0; c < 41; c++)
            if (g.bursts.burst_map[r][c] < 8) {
                EXPECT_GE(r, 3);
                EXPECT_LE(r, 31);
                EXPECT_GE(c, 3);
                EXPECT_LE(c, 37);
            }
}

TEST_F(BurstTest, HitTestFollowsTheStageOnTheScreen) {
    g.bursts.set_burst(160, 100);
    EXPECT_EQ(g.bursts.hit_burst(160, 100), 0); // requested, not yet shown
    g.bursts.burst();
    struct Case {
        int dx, dy;
        int first_frame; // the step after which it is first caught; -1 never
    };
    const Case cases[] = {{0, 0, 0},    {3, 0, 0},    {0, 2, 0},    {4, 0, 2},   {17, 0, 14},
                          {-17, 0, 14}, {0, 14, 14},  {0, -14, 14}, {18, 0, -1}, {0, 15, -1},
                          {-18, 0, -1}, {0, -15, -1}, {20, 17, -1}};
    std::vector<int> first(std::size(cases), -1);
    for (int frame = 0; frame < 30; frame++) {
        for (size_t i = 0; i < std::size(cases); i++)
            if (first[i] < 0 && g.bursts.hit_burst(static_cast<int16_t>(160 + cases[i].dx),
                                                   static_cast<uint8_t>(100 + cases[i].dy)))
                first[i] = frame;
        g.bursts.burst();
    }
    for (size_t i = 0; i < std::size(cases); i++)
        EXPECT_EQ(first[i], cases[i].first_frame) << cases[i].dx << "," << cases[i].dy;
}

struct Step {
    uint8_t state;
    int shown; // stage on the screen after the step, -1 for none
};

// Steps the burst frame by frame: its state, its stage and the whole screen.
void check_schedule(Game& g, const std::vector<Step>& want, const BURSTREC& b,
                    const std::function<std::vector<uint8_t>(int)>& expected) {
    for (size_t frame = 0; frame < want.size(); frame++) {
        const uint8_t active = g.bursts.burst();
        ASSERT_EQ(b.state, want[frame].state) << "frame " << frame;
        if (want[frame].shown >= 0) {
            ASSERT_EQ(b.size, want[frame].shown) << "frame " << frame;
        }
        ASSERT_EQ(active, want[frame].state != BURST_FREE ? 1 : 0) << "frame " << frame;
        ASSERT_TRUE(expected(want[frame].shown) ==
                    std::vector<uint8_t>(g.frame.vram(), g.frame.vram() + 64000))
            << "frame " << frame;
    }
}

TEST_F(BurstTest, ScheduleWithFullGrowth) {
    scribble();
    const std::vector<uint8_t> base = screen();
    g.bursts.set_burst(101, 90);
    std::vector<Step> want;
    for (int s = 0; s <= 6; s++) want.insert(want.end(), 2, Step{BURST_GROW, s});
    want.insert(want.end(), 2, Step{BURST_SHRINK, 7});
    for (int k = 8; k <= 13; k++) want.insert(want.end(), 2, Step{BURST_SHRINK, 14 - k});
    want.push_back({BURST_SHRINK, 0});
    want.push_back({BURST_FREE, -1});
    ASSERT_EQ(want.size(), 30u);
    check_schedule(g, want, only(), [&](int s) { return with_disc(base, s, 101, 90); });
    EXPECT_EQ(g.bursts.burstnum, 0);
}

TEST_F(BurstTest, ScheduleOfTheAttractRoundsFirstBursts) {
    g.level = 0;
    g.round = 0;
    g.bursts.init_burst();
    EXPECT_EQ(g.bursts.burst_max, 5);
    const std::vector<uint8_t> base = screen();
    g.bursts.set_burst(60, 60);
    std::vector<Step> want;
    for (int s = 0; s <= 3; s++) want.insert(want.end(), 2, Step{BURST_GROW, s});
    want.insert(want.end(), 2, Step{BURST_SHRINK, 4});
    for (int s = 3; s >= 1; s--) want.insert(want.end(), 2, Step{BURST_SHRINK, s});
    want.push_back({BURST_SHRINK, 0});
    want.push_back({BURST_FREE, -1});
    ASSERT_EQ(want.size(), 18u);
    check_schedule(g, want, only(), [&](int s) { return with_disc(base, s, 60, 60); });
}

TEST_F(BurstTest, AttractBurstsGrowFullyFromFrame25) {
    g.level = 0;
    g.round = 0;
    g.bursts.init_burst();
    g.count1 = 24;
    g.bursts.set_burst(60, 60);
    g.bursts.burst();
    EXPECT_EQ(g.bursts.burst_max, 5);
    g.count1 = 25;
    for (int i = 0; i < 14; i++) g.bursts.burst();
    EXPECT_EQ(g.bursts.burst_max, 8);
    EXPECT_EQ(only().state, BURST_SHRINK);
    EXPECT_EQ(only().size, 7);
}

TEST_F(BurstTest, BurstsAtTheEdgesAreCutAndRestored) {
    struct Case {
        int16_t x;
        uint8_t y;
    };
    const Case cases[] = {{0, 0},     {319, 0},   {0, 199},  {319, 199}, {160, 187}, {3, 187},
                          {316, 187}, {160, 2},   {1, 100},  {318, 100}, {-5, 60},   {-40, 60},
                          {-96, 60},  {160, 199}, {24, 174}, {296, 174}};
    uint8_t palette[256][3];
    std::memcpy(palette, m.palette(), sizeof palette);
    for (const Case& c : cases) {
        scribble(static_cast<uint32_t>(c.x + 1000 * c.y));
        const std::vector<uint8_t> base = screen();
        g.bursts.init_burst();
        g.bursts.set_burst(c.x, c.y);
        for (int frame = 0; frame < 30; frame++) {
            g.bursts.burst();
            const BURSTREC& b = only();
            const int shown = b.state == BURST_FREE ? -1 : b.size;
            ASSERT_EQ(screen(), with_disc(base, shown, c.x, c.y))
                << c.x << "," << int(c.y) << " frame " << frame;
        }
        EXPECT_EQ(screen(), base);
    }
    // Nothing was written beyond the frame buffer into what lies after it.
    EXPECT_EQ(std::memcmp(palette, m.palette(), sizeof palette), 0);
}

TEST_F(BurstTest, RequestsMergeOnlyWhileNew) {
    g.bursts.set_burst(100, 100);
    g.bursts.set_burst(100, 100);
    EXPECT_EQ(g.bursts.burstnum, 1);
    g.bursts.set_burst(101, 100);
    EXPECT_EQ(g.bursts.burstnum, 2);
    g.bursts.burst();
    g.bursts.set_burst(100, 100); // the first is growing now
    EXPECT_EQ(g.bursts.burstnum, 3);
    EXPECT_EQ(g.bursts.bursts[2].state, BURST_NEW);
    // A freed record is reused from the lowest index.
    g.bursts.bursts[0].state = BURST_FREE;
    g.bursts.burstnum--;
    g.bursts.set_burst(7, 7);
    EXPECT_EQ(g.bursts.bursts[0].x, 7);
}

TEST_F(BurstTest, TheEightyFirstRequestIsDroppedWithItsMessage) {
    for (int i = 0; i < 80; i++) g.bursts.set_burst(static_cast<int16_t>(i * 4), 100);
    EXPECT_EQ(g.bursts.burstnum, 80);
    g.text.GOTOXY(5, 5);
    g.bursts.set_burst(1, 1);
    EXPECT_EQ(g.bursts.burstnum, 80);
    for (const BURSTREC& b : g.bursts.bursts) EXPECT_FALSE(b.x == 1 && b.y == 1);
    // The message went to text row 1 from column 0: 31 characters.
    EXPECT_EQ(g.text.char_y, 1);
    EXPECT_EQ(g.text.char_x, 31);
}

TEST_F(BurstTest, WatchWarnsOneStageAhead) {
    g.bursts.set_burst(160, 100);
    g.bursts.burst();
    g.bursts.burst(); // size 0, growing
    ASSERT_EQ(only().size, 0);
    EXPECT_EQ(g.bursts.watch_burst(164, 100), 1); // stage 1 reaches it next
    EXPECT_EQ(g.bursts.hit_burst(164, 100), 0);
    g.bursts.avoid_angle = 99;
    EXPECT_EQ(g.bursts.watch_burst(170, 100), 2); // within the full disc
    EXPECT_EQ(g.bursts.avoid_angle, 0);           // straight away to the right
    EXPECT_EQ(g.bursts.watch_burst(160, 85), 4);  // margin above: away is up
    EXPECT_EQ(g.bursts.avoid_angle, 192);
    EXPECT_EQ(g.bursts.watch_burst(141, 100), 4);
    EXPECT_EQ(g.bursts.avoid_angle, 128);
    g.bursts.avoid_angle = 99;
    EXPECT_EQ(g.bursts.watch_burst(100, 100), 0);
    EXPECT_EQ(g.bursts.watch_burst(160, 120), 0); // row 20 away: beyond the map
    EXPECT_EQ(g.bursts.avoid_angle, 99);
    // While the burst shrinks, the warning still runs one stage ahead of the disc.
    for (int i = 0; i < 17; i++) g.bursts.burst();
    ASSERT_EQ(only().state, BURST_SHRINK);
    const uint8_t size = only().size;
    ASSERT_EQ(size, 5);
    EXPECT_EQ(g.bursts.watch_burst(160 + 15, 100), 1); // stage 6
    EXPECT_EQ(g.bursts.hit_burst(160 + 15, 100), 0);
    EXPECT_EQ(g.bursts.watch_burst(160 + 17, 100), 2); // stage 7 only
}

TEST_F(BurstTest, WatchBetweenTwoBursts) {
    g.bursts.set_burst(100, 100);
    g.bursts.set_burst(130, 100);
    g.bursts.burst();
    // Exactly between them: the vectors cancel and atn(0, 0) points down.
    EXPECT_EQ(g.bursts.watch_burst(115, 100), 2);
    EXPECT_EQ(g.bursts.avoid_angle, 64);
    // In the margin of the first and the full disc of the second: the full disc decides,
    // and the way out is the sum of both vectors.
    EXPECT_EQ(g.bursts.watch_burst(119, 100), 2);
    EXPECT_EQ(g.bursts.avoid_angle, 0);
    EXPECT_EQ(g.bursts.watch_burst(111, 100), 2);
    EXPECT_EQ(g.bursts.avoid_angle, 128);
    // Margins only.
    g.bursts.bursts[1].x = 136;
    EXPECT_EQ(g.bursts.watch_burst(118, 100), 4);
    EXPECT_EQ(g.bursts.avoid_angle, 64);
}

// The map is built from the disc table, the step images from the drawn stages:
// both must be the same discs.
TEST_F(BurstTest, DrawnStagesAreTheDiscsOfTheMap) {
    const uint8_t* art[8] = {EXP2, EXP4, EXP6, EXP8, EXP10, EXP11, EXP12, EXP13};
    for (unsigned s = 0; s < 8; s++)
        for (unsigned i = 0; i < unsigned(burst_width[s] * burst_height[s]); i++)
            EXPECT_EQ(art[s][i], disc_stages()[s][i]) << "stage " << s << " byte " << i;
}

} // namespace
