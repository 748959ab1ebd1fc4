// Target choice: a slot at random, an aim point a few pixels around its centre,
// drawn in a fixed order from the game's generator.
#include <gtest/gtest.h>

#include <set>

#include "support/game_fixture.h"

using namespace quelm;
using namespace quelm::test;

namespace {

// Draws targets many times through the smart object and reads the result from the shared missile
// record, or from smrt for set_starget. Every test calls layout first, which sets the round and
// the base mode before init_ground. Two tests check ranges by collecting values in sets, one
// replays the draws with a second generator, and the last repeats the choice with every city in
// ruins.
class TargetTest : public GameTest {
protected:
    void layout(uint8_t three) {
        g.round = 1;
        g.three_base_mode = three;
        g.city.init_ground();
    }
};

TEST_F(TargetTest, EverySlotOfTheLayoutAndNoOther) {
    for (const uint8_t three : {0, 1}) {
        layout(three);
        std::set<int> slots, bombs, smarts;
        for (int i = 0; i < 2000; i++) {
            g.smart.set_target();
            // Read before the next call, since set_target and set_bomb both write missile.target.
            slots.insert(g.missile.target);
            g.smart.set_bomb();
            bombs.insert(g.missile.target);
            g.smart.set_starget();
            smarts.insert(g.smart.smrt.target);
        }
        // Set equality works both ways: a slot out of range fails, and so does one never drawn.
        // With 2000 draws over at most nine slots, a miss by chance is practically impossible.
        const std::set<int> want = three ? std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}
                                         : std::set<int>{0, 1, 2, 3, 4, 5, 6, 7};
        EXPECT_EQ(slots, want);
        EXPECT_EQ(bombs, want);
        EXPECT_EQ(smarts, want);
    }
}

TEST_F(TargetTest, AimStaysWithinFourPixelsOfTheSlot) {
    for (const uint8_t three : {0, 1}) {
        layout(three);
        std::set<int> first, last;
        for (int i = 0; i < 3000; i++) {
            g.smart.set_target();
            const MSLREC& ms = g.missile;
            const int centre = g.city.target_x[ms.target];
            ASSERT_GE(ms.x1, centre - 4);
            ASSERT_LE(ms.x1, centre + 4);
            ASSERT_EQ(ms.y1, g.city.target_y[ms.target]);
            ASSERT_GE(ms.x0, 20);
            ASSERT_LE(ms.x0, 299);
            ASSERT_EQ(ms.y0, 8);
            if (ms.target == 0) first.insert(ms.x1);
            if (ms.target == g.city.maxtarget - 1) last.insert(ms.x1);
        }
        // Both ends of the offset must really occur: 19 to 27 is centre 23 plus or minus 4. The
        // last slot lies at 295 with three bases and at 293 otherwise.
        EXPECT_EQ(*first.begin(), 19);
        EXPECT_EQ(*first.rbegin(), 27);
        EXPECT_EQ(*last.begin(), three ? 291 : 289);
        EXPECT_EQ(*last.rbegin(), three ? 299 : 297);
    }
}

TEST_F(TargetTest, DrawsComeInTheirOrder) {
    layout(1);
    g.rng.srand(12345);
    // Seeded alike, this generator replays the game's draws. One draw too many, too few or out of
    // order shifts all values after it.
    Random r;
    r.srand(12345);
    g.smart.set_target();
    // One draw per statement, as C++ leaves open which operand of an expression is evaluated
    // first.
    const int x0 = 20 + r.rand() % 280;
    const int s = r.rand() % 9;
    // The remainder 0 to 8 less 4 gives an offset of -4 to 4.
    const int x1 = g.city.target_x[s] + r.rand() % 9 - 4;
    EXPECT_EQ(g.missile.x0, x0);
    EXPECT_EQ(g.missile.target, s);
    EXPECT_EQ(g.missile.x1, x1);

    // A warhead and a bomb keep the start point their caller gave them.
    g.missile.x0 = 123;
    g.missile.y0 = 77;
    // The slot is given, so just the offset is drawn.
    g.smart.set_marvtarget(5);
    EXPECT_EQ(g.missile.target, 5);
    EXPECT_EQ(g.missile.x1, g.city.target_x[5] + r.rand() % 9 - 4);
    EXPECT_EQ(g.missile.y1, 187);
    g.smart.set_bomb();
    const int sb = r.rand() % 9;
    EXPECT_EQ(g.missile.target, sb);
    EXPECT_EQ(g.missile.x1, g.city.target_x[sb] + r.rand() % 9 - 4);
    EXPECT_EQ(g.missile.x0, 123);
    EXPECT_EQ(g.missile.y0, 77);

    g.smart.set_starget();
    const int sx = 20 + r.rand() % 280;
    const int ss = r.rand() % 9;
    const int tx = g.city.target_x[ss] + r.rand() % 9 - 4;
    // Positions are scaled, x by 128 and y by 256: a start at x 20 is stored as 2560, and the
    // start row 8 as 2048.
    EXPECT_EQ(g.smart.smrt.x, sx * 128);
    EXPECT_EQ(g.smart.smrt.y, 8 * 256);
    EXPECT_EQ(g.smart.smrt.target, ss);
    EXPECT_EQ(g.smart.smrt.tx, tx * 128);
    EXPECT_EQ(g.smart.smrt.ty, g.city.target_y[ss] * 256);
}

TEST_F(TargetTest, RuinedSlotsKeepReceivingAttackers) {
    layout(1);
    for (auto& c : g.city.cities) c.state = CITY_RUINED;
    std::set<int> slots;
    for (int i = 0; i < 500; i++) {
        g.smart.set_target();
        slots.insert(g.missile.target);
    }
    // All nine slots still turn up, so a ruined city is neither skipped nor drawn again.
    EXPECT_EQ(slots.size(), 9u);
}

} // namespace
