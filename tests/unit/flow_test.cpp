// The game flow's pieces: round parameters, the round set-up, and the two
// waits on the game tick.
#include <gtest/gtest.h>

#include "support/game_fixture.h"

using namespace quelm;
using namespace quelm::test;

namespace {

TEST(RoundParams, LevelsAndRates) {
    struct Case {
        uint16_t round, level, level2, bonus_rate;
    };
    const Case cases[] = {{0, 0, 0, 1},    {1, 1, 0, 1},    {2, 2, 0, 2},    {5, 5, 0, 3},
                          {16, 16, 0, 6},  {29, 29, 0, 11}, {30, 30, 0, 11}, {31, 15, 1, 11},
                          {46, 30, 1, 16}, {45, 29, 1, 16}};
    for (const Case& c : cases) {
        const RoundParams p = round_params(c.round, [] { return 12345; });
        EXPECT_EQ(p.level, c.level) << c.round;
        EXPECT_EQ(p.level2, c.level2) << c.round;
        EXPECT_EQ(p.bonus_rate, c.bonus_rate) << c.round;
    }
    // From round 47 on: a row from 15 to 30 at random.
    struct Late {
        uint16_t round, level2, bonus_rate;
    };
    for (const Late c :
         {Late{47, 2, 17}, Late{63, 3, 22}, Late{293, 17, 99}, Late{65535, 4095, 99}})
        for (int r = 0; r < 40; r++) {
            const RoundParams p = round_params(c.round, [r] { return r; });
            EXPECT_EQ(p.level, r % 16 + 15);
            EXPECT_EQ(p.level2, c.level2) << c.round;
            EXPECT_EQ(p.bonus_rate, c.bonus_rate) << c.round;
        }
}

class FlowTest : public GameTest {
protected:
    FlowTest() {
        g.flow.new_game(); // installs the clock
    }
};

TEST_F(FlowTest, NewGameDoesTheOneTimeWorkOnce) {
    EXPECT_EQ(g.first_init, 0);
    EXPECT_TRUE(m.clock_running());
    EXPECT_EQ(g.round, 1);
    EXPECT_EQ(g.score.bonus_city, 1);
    EXPECT_EQ(g.math.sqrtw(10000), 100);
    ASSERT_NE(g.bursts.burst_image[7], nullptr);
    const GIMAGE steps = g.bursts.burst_image[7];
    g.flow.new_game();
    EXPECT_EQ(g.bursts.burst_image[7], steps); // not converted again
}

TEST_F(FlowTest, RoundSetUpPreparesEveryModule) {
    g.round = 31;
    g.count1 = 77;
    g.flow.init_round();
    EXPECT_EQ(g.count1, 0);
    EXPECT_EQ(g.level, 15);
    EXPECT_EQ(g.level2, 1);
    EXPECT_EQ(g.bonus_rate, 11);
    EXPECT_EQ(g.missiles.icbmnum, 21); // row 15
    EXPECT_EQ(g.missiles.icbmspd, 768);
    EXPECT_EQ(g.bursts.burstnum, 0);
    EXPECT_EQ(g.bursts.burst_max, 8);
    EXPECT_EQ(g.base.basenum, 3);
    EXPECT_EQ(g.base.aim_x, 160);
    EXPECT_EQ(g.base.aim_y, 99);
    // The ground strip is drawn, the sky is clear but for the cursor.
    for (int x = 0; x < 320; x++) EXPECT_EQ(at(x, 195), 5) << x;
    int lit = 0;
    for (int y = 16; y < 170; y++)
        for (int x = 0; x < 320; x++) lit += at(x, y) != 0;
    EXPECT_GT(lit, 0);
    EXPECT_LE(lit, 8 * 7);
}

TEST_F(FlowTest, WaitSec10CountsGameTicks) {
    for (const uint16_t n : {1, 2, 20, 50}) {
        const uint64_t start = m.now();
        g.flow.wait_sec10(n);
        const uint64_t took = m.now() - start;
        // The first step ends at the next tick: up to one tick short.
        EXPECT_GT(took, 18u * (n - 1)) << n;
        EXPECT_LE(took, 18u * n) << n;
    }
}

TEST_F(FlowTest, KeywaitEndsOnAKeyOrAFireControl) {
    // Nothing pressed: n + 1 polls a tick apart.
    uint64_t start = m.now();
    EXPECT_EQ(g.flow.keywait(10), 0);
    EXPECT_GT(m.now() - start, 18u * 10);
    EXPECT_LE(m.now() - start, 18u * 11);
    // A character already typed ends it at once.
    m.type_char('x');
    start = m.now();
    EXPECT_EQ(g.flow.keywait(300), 1);
    EXPECT_EQ(m.now(), start);
    // A fire control held: the mouse button, or the key F.
    m.set_buttons(1);
    EXPECT_EQ(g.flow.keywait(300), 1);
    m.set_buttons(0);
    m.key_scan(0x21);
    EXPECT_EQ(g.flow.keywait(300), 1);
    m.key_scan(0xa1);
    // A key typed during the wait ends it at the next poll.
    m.on_tick = [&](uint64_t t) {
        if (t == start + 100) m.type_char('q');
    };
    start = m.now();
    EXPECT_EQ(g.flow.keywait(300), 1);
    EXPECT_LE(m.now() - start, 100u + 18u);
    // Direction keys do not count.
    m.on_tick = nullptr;
    m.key_scan(0x48);
    EXPECT_EQ(g.flow.keywait(3), 0);
}

} // namespace
