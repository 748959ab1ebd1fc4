// ICBM waves: the waits, the launches, the bursts that catch them, the strikes
// and the MIRV split with its walk over the neighbouring slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "attack/round.h"
#include "support/disc_art.h"
#include "support/game_fixture.h"

using namespace quelm;
using namespace quelm::test;

namespace {

class IcbmTest : public GameTest {
protected:
    IcbmTest() { start(1, 1); }
    void start(uint16_t round, uint8_t three) {
        g.round = round;
        g.level = round;
        g.bonus_rate = 1;
        g.three_base_mode = three;
        g.score.init_score();
        g.city.init_ground();
        g.missiles.init_icbm();
        g.bursts.init_burst();
        g.base.init_base();
    }
    // One flying missile in entry 0, alone.
    MSLREC& fly(uint8_t state, int x0, int y0, int x1, int y1, uint8_t target = 1) {
        for (auto& e : g.missiles.icbms) e.state = MSL_FREE;
        MSLREC& w = g.missile;
        w = MSLREC{};
        w.state = state;
        w.x0 = static_cast<uint16_t>(x0);
        w.y0 = static_cast<uint8_t>(y0);
        w.x1 = static_cast<uint16_t>(x1);
        w.y1 = static_cast<uint8_t>(y1);
        w.target = target;
        g.drawmsl.fire_missile();
        g.missiles.icbms[0] = w;
        g.missiles.icbmnum = 1;
        g.missiles.icbmspd = 256;
        return g.missiles.icbms[0];
    }
    void burst_at(int x, int y) {
        g.bursts.set_burst(static_cast<int16_t>(x), static_cast<uint8_t>(y));
        g.bursts.burst(); // growing, stage 0 on the screen
    }
};

TEST_F(IcbmTest, WavesWaitForTheirTimes) {
    const ATTACK& a = attack[1];
    ASSERT_EQ(g.missiles.icbmnum, 11);
    EXPECT_EQ(g.missiles.icbmspd, 179);
    EXPECT_EQ(g.missiles.marvhead, 1);
    unsigned e = 0;
    for (unsigned w = 0; w < 3; w++) {
        for (unsigned k = 0; k < a.icbm_count[w] + a.mirv_count[w]; k++, e++) {
            const MSLREC& ms = g.missiles.icbms[e];
            EXPECT_EQ(ms.state, k < a.icbm_count[w] ? MSL_WAITING : MSL_WAITING_MIRV) << e;
            EXPECT_GE(ms.timer, 5 * a.wave_time[w]) << e;
            EXPECT_LE(ms.timer, 5 * a.wave_time[w] + 7) << e;
        }
    }
    EXPECT_EQ(g.missiles.icbms[e].state, MSL_FREE);
    EXPECT_EQ(g.missiles.abmnum, 0);
    EXPECT_EQ(g.missiles.abmspd, 4608);
}

TEST_F(IcbmTest, EachLaunchesOnTheFrameItsTimerNames) {
    std::vector<int> timer(11);
    for (int e = 0; e < 11; e++) timer[e] = g.missiles.icbms[e].timer;
    std::vector<int> launched(11, -1);
    for (int frame = 0; frame < 200; frame++) {
        EXPECT_EQ(g.missiles.move_icbm(), 1); // waiting entries keep the round going
        for (int e = 0; e < 11; e++) {
            const MSLREC& ms = g.missiles.icbms[e];
            if (launched[e] < 0 && (ms.state == MSL_FLYING || ms.state == MSL_MIRV)) {
                launched[e] = frame;
                EXPECT_EQ(ms.y0, 8);
                EXPECT_GE(ms.x0, 20);
                EXPECT_LE(ms.x0, 299);
                if (ms.state == MSL_MIRV) {
                    EXPECT_GE(ms.timer, 50);
                    EXPECT_LE(ms.timer, 109);
                }
            }
        }
    }
    for (int e = 0; e < 11; e++) EXPECT_EQ(launched[e], timer[e]) << e;
    EXPECT_GE(launched[0], 35);
    EXPECT_LE(launched[0], 42);
}

TEST_F(IcbmTest, SplitHeightsWithSixWarheads) {
    start(23, 1);
    ASSERT_EQ(g.missiles.marvhead, 6);
    std::vector<int> height(MAX_ICBM, -1);
    for (int frame = 0; frame < 200; frame++) {
        g.missiles.move_icbm();
        for (unsigned e = 0; e < MAX_ICBM; e++) {
            const MSLREC& ms = g.missiles.icbms[e];
            if (ms.state == MSL_MIRV && ms.timer != 199 && height[e] < 0) height[e] = ms.timer;
        }
    }
    int carriers = 0;
    for (const int h : height)
        if (h >= 0) {
            carriers++;
            EXPECT_GE(h, 10);
            EXPECT_LE(h, 69);
        }
    EXPECT_EQ(carriers, 2); // row 23's two carriers
}

TEST_F(IcbmTest, ABurstCatchesAMissileAndScoresAboveRow174) {
    struct Case {
        int y;
        uint32_t points;
    };
    for (const Case c : {Case{173, 25 * 3}, Case{174, 0}, Case{120, 25 * 3}}) {
        start(5, 1); // bonus_rate 3 in round 5
        g.bonus_rate = 3;
        g.score.score = 0;
        const std::vector<uint8_t> sky = screen();
        fly(MSL_FLYING, 100, c.y - 40, 100, 187);
        g.missiles.icbmspd = 255; // one row a frame after the first
        while (g.missiles.icbms[0].y < c.y) g.missiles.move_icbm();
        ASSERT_EQ(g.missiles.icbms[0].y, c.y);
        burst_at(100, c.y);
        EXPECT_EQ(g.missiles.move_icbm(), 0);
        EXPECT_EQ(g.missiles.icbms[0].state, MSL_FREE);
        EXPECT_EQ(g.missiles.icbmnum, 0);
        EXPECT_EQ(g.score.score, c.points) << c.y;
        // A new burst at the head, and the trail gone.
        EXPECT_EQ(g.bursts.burstnum, 2);
        EXPECT_EQ(g.bursts.bursts[1].state, BURST_NEW);
        EXPECT_EQ(g.bursts.bursts[1].x, 100);
        EXPECT_EQ(g.bursts.bursts[1].y, c.y);
        // The trail is gone; what is left is the first stage of the burst that caught it.
        std::vector<uint8_t> want = sky;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++)
                if (in_disc(0, 100, c.y, x, y)) want[320 * y + x] ^= 7;
        EXPECT_EQ(screen(), want);
    }
}

TEST_F(IcbmTest, TheHitTestLooksAtTheHeadBeforeTheMove) {
    // Inside a burst at the start of the frame: destroyed, though it would arrive now.
    fly(MSL_FLYING, 100, 150, 100, 152, 1);
    burst_at(100, 150);
    g.missiles.move_icbm();
    EXPECT_EQ(g.missiles.icbms[0].state, MSL_FREE);
    EXPECT_EQ(g.city.cities[0].state, CITY_OK);
    // Entering a burst and arriving in the same frame: it arrives, bursts and hits.
    g.bursts.init_burst();
    fly(MSL_FLYING, 61, 180, 61, 187, 1);
    g.missiles.icbmspd = 4000;
    burst_at(61, 186);
    g.missiles.move_icbm();
    EXPECT_EQ(g.missiles.icbms[0].state, MSL_DONE);
    EXPECT_EQ(g.city.cities[0].state, CITY_HIT);
    EXPECT_EQ(g.bursts.burstnum, 2);
    EXPECT_EQ(g.bursts.bursts[1].x, 61);
    EXPECT_EQ(g.bursts.bursts[1].y, 187);
}

TEST_F(IcbmTest, AStrikeBurstsHitsItsSlotAndIsErasedNextFrame) {
    const std::vector<uint8_t> before = screen();
    fly(MSL_FLYING, 200, 150, 159, 175, 4); // base 1's slot
    int frames = 0;
    while (g.missiles.icbms[0].state == MSL_FLYING) {
        g.missiles.move_icbm();
        ASSERT_LT(++frames, 500);
    }
    EXPECT_EQ(g.missiles.icbms[0].state, MSL_DONE);
    EXPECT_EQ(g.city.bases[1].state, BASE_HIT);
    EXPECT_EQ(g.bursts.bursts[0].state, BURST_NEW);
    EXPECT_EQ(g.bursts.bursts[0].x, 159);
    EXPECT_EQ(g.bursts.bursts[0].y, 175);
    EXPECT_EQ(g.missiles.move_icbm(), 0);
    EXPECT_EQ(g.missiles.icbms[0].state, MSL_FREE);
    // The sky is whole again (the base below now shows OUT).
    const std::vector<uint8_t> now = screen();
    EXPECT_TRUE(std::equal(now.begin(), now.begin() + 320 * 190, before.begin()));
}

TEST_F(IcbmTest, CarrierSplitsOnlyWhileABaseStands) {
    for (const bool bases_left : {true, false}) {
        start(2, 1);
        if (!bases_left) g.base.basenum = 0;
        fly(MSL_MIRV, 150, 8, 121, 187, 3).timer = 60;
        g.missiles.icbmspd = 255; // one pixel a frame, straight enough
        int frame = 0;
        while (g.missiles.icbms[0].y < 60) {
            g.missiles.move_icbm();
            ASSERT_LT(++frame, 300);
        }
        if (bases_left) {
            EXPECT_EQ(g.missiles.icbmnum, 2); // marvhead 1 in round 2
            EXPECT_EQ(g.missiles.icbms[0].timer, 199);
            EXPECT_EQ(g.missiles.icbms[1].state, MSL_FLYING);
            EXPECT_EQ(g.missiles.icbms[1].x0, g.missiles.icbms[0].x);
            EXPECT_EQ(g.missiles.icbms[1].y0, g.missiles.icbms[0].y);
        } else {
            EXPECT_EQ(g.missiles.icbmnum, 1);
            EXPECT_EQ(g.missiles.icbms[0].state, MSL_MIRV);
        }
        // It flies on to its own target and never splits again.
        for (int i = 0; i < 200; i++) g.missiles.move_icbm();
        EXPECT_EQ(g.missiles.icbmnum, 0);
        EXPECT_EQ(g.city.cities[2].state, CITY_HIT);
    }
}

TEST_F(IcbmTest, CarrierArrivingAtItsSplitHeightDoesNotSplit) {
    fly(MSL_MIRV, 121, 180, 121, 187, 3).timer = 187;
    g.missiles.icbmspd = 4000;
    g.missiles.move_icbm();
    EXPECT_EQ(g.missiles.icbms[0].state, MSL_DONE);
    EXPECT_EQ(g.missiles.icbmnum, 1);
}

TEST_F(IcbmTest, BomberWavesStartOnTheirExactFrames) {
    auto waves = [&](uint16_t round) {
        start(round, 1);
        std::vector<int> started;
        uint8_t wave = 0;
        for (int frame = 0; frame < 400; frame++) {
            g.missiles.move_icbm();
            if (g.missiles.bomber_wave != wave) {
                wave = g.missiles.bomber_wave;
                started.push_back(frame);
            }
        }
        EXPECT_EQ(g.missiles.wave_clock, 400);
        return started;
    };
    // Row 1 sends no bombers, yet its three waves still pass in turn.
    EXPECT_EQ(waves(1), (std::vector<int>{35, 75, 120}));
    // Row 2: the third wave has time 0 and never comes.
    EXPECT_EQ(waves(2), (std::vector<int>{35, 140}));
}

// The slots the warheads of one split go to.
struct Walk {
    uint8_t marvhead, three, target;
    int x0, y0, x1, y1; // the carrier's line; it splits half-way
    int parity;         // the random draw's lowest bit, which rounds k
    std::vector<int> slots;
};

class MarvWalk : public IcbmTest, public ::testing::WithParamInterface<Walk> {};

TEST_P(MarvWalk, WarheadsFanOutOverTheNeighbours) {
    const Walk& w = GetParam();
    start(1, w.three);
    g.missiles.marvhead = w.marvhead;
    fly(MSL_MIRV, w.x0, w.y0, w.x1, w.y1, w.target);
    g.missile.x = static_cast<uint16_t>((w.x0 + w.x1) / 2);
    g.missile.y = static_cast<uint8_t>((w.y0 + w.y1) / 2);
    // Seed so that the first draw, which rounds k, has the parity wanted.
    uint32_t seed = 1;
    for (;; seed++) {
        Random r;
        r.srand(seed);
        if (r.rand() % 2 == w.parity) break;
    }
    g.rng.srand(seed);
    g.missiles.set_marv();
    std::vector<int> slots;
    for (unsigned e = 1; e < MAX_ICBM; e++) {
        const MSLREC& ms = g.missiles.icbms[e];
        if (ms.state == MSL_FREE) break;
        slots.push_back(ms.target);
        EXPECT_EQ(ms.state, MSL_FLYING);
        EXPECT_EQ(ms.x0, g.missile.x);
        EXPECT_EQ(ms.y0, g.missile.y);
        EXPECT_LE(std::abs(int(ms.x1) - g.city.target_x[ms.target]), 4);
    }
    EXPECT_EQ(slots, w.slots);
    EXPECT_EQ(g.missiles.icbmnum, 1 + w.slots.size());
}

// Steep lines fall more than they cross; the targets' centres are in the layout tables.
INSTANTIATE_TEST_SUITE_P(
    Table, MarvWalk,
    ::testing::Values(
        // Steep, left half: up to k towards the left edge, then the right of t.
        Walk{2, 1, 2, 100, 8, 91, 187, 0, {1, 3}}, Walk{1, 1, 2, 100, 8, 91, 187, 0, {3}},
        Walk{6, 1, 1, 60, 8, 61, 187, 0, {0, 2, 3, 4, 5, 6}},
        Walk{6, 1, 3, 120, 8, 121, 187, 1, {2, 1, 0, 4, 5, 6}},
        // Steep, right half: up to k towards the right edge, then the left of t.
        Walk{1, 1, 6, 220, 8, 227, 187, 0, {5}}, Walk{2, 1, 4, 160, 8, 159, 175, 0, {5, 3}},
        Walk{6, 1, 8, 290, 8, 295, 175, 0, {7, 6, 5, 4, 3, 2}},
        Walk{6, 0, 7, 290, 8, 293, 187, 1, {6, 5, 4, 3, 2, 1}},
        Walk{6, 1, 5, 190, 8, 197, 187, 1, {6, 7, 8, 4, 3, 2}},
        // Shallow: first to the side it comes from.
        Walk{2, 1, 4, 20, 100, 159, 175, 0, {3, 2}}, Walk{2, 1, 4, 299, 100, 159, 175, 0, {5, 6}},
        Walk{2, 1, 0, 200, 100, 23, 175, 1, {1, 2}},
        Walk{6, 1, 8, 20, 100, 295, 175, 0, {7, 6, 5, 4, 3, 2}},
        Walk{6, 1, 0, 299, 110, 23, 175, 0, {1, 2, 3, 4, 5, 6}},
        Walk{2, 0, 7, 299, 150, 293, 187 - 100, 0, {6, 5}}));

TEST_F(IcbmTest, SplitStopsWhenTheTableIsNearlyFull) {
    g.missiles.marvhead = 6;
    fly(MSL_MIRV, 160, 8, 159, 175, 4);
    for (unsigned e = 1; e < 48; e++) g.missiles.icbms[e].state = MSL_FLYING;
    g.missiles.icbmnum = 48;
    g.missile.x = 160;
    g.missile.y = 90;
    g.missiles.set_marv();
    EXPECT_EQ(g.missiles.icbmnum, 49);
    EXPECT_EQ(g.missiles.icbms[48].state, MSL_FLYING);
    EXPECT_EQ(g.missiles.icbms[49].state, MSL_FREE);
}

} // namespace
