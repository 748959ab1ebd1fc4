// Bombers: the waves they come in, their flight across the screen and off its
// edges with every pixel put back, their bombs, the bursts that bring them
// down and the drone that follows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/bombrdat.h"
#include "support/game_fixture.h"

using namespace quelm;
using namespace quelm::test;

namespace {

// "" when the screens are alike, else where they first differ and how often.
std::string differs(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0, first = -1;
    for (int i = 0; i < 64000; i++)
        if (a[i] != b[i]) {
            if (first < 0) first = i;
            n++;
        }
    if (n == 0) return "";
    return std::to_string(n) + " pixels, the first at (" + std::to_string(first % 320) + ", " +
           std::to_string(first / 320) + ")";
}

class BomberTest : public GameTest {
protected:
    BomberTest() {
        start(2);
        g.first_init = 0; // the pictures are converted; later set-ups only reset
        unpack_gdata(RBMBR, RBMBR_W, RBMBR_H, right_art);
        unpack_gdata(LBMBR, LBMBR_W, LBMBR_H, left_art);
    }
    void start(uint16_t round) {
        g.round = round;
        g.level = std::min<uint16_t>(round, 30);
        g.bonus_rate = std::min<uint16_t>(static_cast<uint16_t>((round + 4) / 3), 99);
        g.three_base_mode = 1;
        g.score.init_score();
        g.round = 1; // a game's ground is laid out in its first round
        g.city.init_ground();
        g.round = round;
        g.missiles.init_icbm();
        g.bomber.init_bomber();
        g.bursts.init_burst();
        g.base.init_base();
    }
    // An empty sky: no ICBM waiting or flying.
    void clear_icbms() {
        for (auto& e : g.missiles.icbms) e.state = MSL_FREE;
        g.missiles.icbmnum = 0;
    }
    // A bomber alone in entry 0 and its picture on the screen, as the frame
    // before left it; drops given in the order they are reached.
    BOMBERREC& put(uint8_t dir, int x, int y = 64, std::vector<int> drops = {}) {
        for (auto& b : g.bomber.bmbrs) b.state = BMBR_FREE;
        BOMBERREC& b = g.bomber.bmbrs[0];
        b = BOMBERREC{};
        b.state = BMBR_FLYING;
        b.dir = dir;
        b.x = static_cast<int16_t>(x);
        b.y = static_cast<uint8_t>(y);
        b.count = static_cast<uint8_t>(drops.size());
        for (size_t j = 0; j < drops.size(); j++)
            b.drop_x[drops.size() - 1 - j] = static_cast<int16_t>(drops[j]);
        g.bomber.bmbrnum = 1;
        g.bomber.bmbr = b;
        g.bomber.draw_bomber();
        return b;
    }
    // The screen `base` with the picture of a bomber at (x, y) toggled onto it,
    // cut at the screen's edges and above the score line.
    std::vector<uint8_t> with_bomber(std::vector<uint8_t> s, uint8_t dir, int x, int y) const {
        if (x < 0) return s;
        const uint8_t* art = dir == 0 ? right_art : left_art;
        const int e = x & ~1;
        for (int r = 0; r < 6; r++)
            for (int i = 0; i < 24; i++) {
                const int px = e - 22 + i, py = y + r;
                if (px >= 0 && px < 320 && py >= 8 && py < 200) s[320 * py + px] ^= art[24 * r + i];
            }
        return s;
    }
    // A burst on the screen already, at the given stage.
    void burst_at(int x, int y, uint8_t size, uint8_t state = BURST_GROW) {
        BURSTREC& b = g.bursts.bursts[g.bursts.burstnum++];
        b.state = state;
        b.size = size;
        b.timer = static_cast<uint8_t>(2 * size);
        b.x = static_cast<int16_t>(x);
        b.y = static_cast<uint8_t>(y);
    }

    uint8_t right_art[24 * 6];
    uint8_t left_art[24 * 6];
};

// ---- waves ---------------------------------------------------------------------

TEST_F(BomberTest, AWaveOfOneOrTwoTakesTheLowestFreeEntries) {
    struct Case {
        const char* name;
        uint8_t n;
        std::vector<int> busy; // entries already in use
        std::vector<int> filled;
        bool message;
    };
    const Case cases[] = {
        {"one", 1, {}, {0}, false},
        {"two", 2, {}, {0, 1}, false},
        {"none", 0, {}, {}, false},
        {"three starts nothing", 3, {}, {}, false},
        // The table is checked before the count is: an unknown count that
        // would not fit is reported all the same.
        {"255 starts nothing, reported", 255, {}, {}, true},
        {"into the gaps", 2, {0, 2, 3}, {1, 4}, false},
        {"the tenth fits", 1, {0, 1, 2, 3, 4, 5, 6, 8, 9}, {7}, false},
        {"one too many", 2, {0, 1, 2, 3, 4, 5, 6, 8, 9}, {}, true},
        {"a full table", 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, true},
        {"nothing asked of a full table", 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, false},
        {"an unknown count past the table", 3, {0, 1, 2, 3, 4, 5, 6, 7}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.bomber.init_bomber();
        m.console_text.clear();
        for (int i : c.busy) g.bomber.bmbrs[i].state = BMBR_DOWN;
        g.bomber.bmbrnum = static_cast<uint8_t>(c.busy.size());
        g.bomber.start_bomber(c.n);
        EXPECT_EQ(g.bomber.bmbrnum, c.busy.size() + c.filled.size());
        std::vector<int> flying;
        for (int i = 0; i < 10; i++)
            if (g.bomber.bmbrs[i].state == BMBR_FLYING) flying.push_back(i);
        EXPECT_EQ(flying, c.filled);
        EXPECT_EQ(m.console_text, c.message ? "MAX_BOMBER exceeded\n" : "");
    }
}

TEST_F(BomberTest, TwoComeFromEachSideOneFromASideBit7Chooses) {
    g.bomber.start_bomber(2);
    EXPECT_EQ(g.bomber.bmbrs[0].dir, 0);
    EXPECT_EQ(g.bomber.bmbrs[0].x, -1);
    EXPECT_EQ(g.bomber.bmbrs[1].dir, 1);
    EXPECT_EQ(g.bomber.bmbrs[1].x, 344);
    int sides[2] = {};
    for (int k = 0; k < 200; k++) {
        g.bomber.init_bomber();
        Random next = g.rng;
        const bool bit7 = (next.rand() & 0x80) != 0;
        g.bomber.start_bomber(1);
        const BOMBERREC& b = g.bomber.bmbrs[0];
        ASSERT_EQ(b.dir, bit7 ? 0 : 1);
        ASSERT_EQ(b.x, bit7 ? -1 : 344);
        sides[b.dir]++;
    }
    EXPECT_GT(sides[0], 50);
    EXPECT_GT(sides[1], 50);
}

TEST_F(BomberTest, BombsAboardByRoundAndDropsInTheOrderOfTheWay) {
    struct Case {
        uint16_t round;
        uint8_t bombs;
    };
    for (const Case c : {Case{0, 2}, Case{1, 1}, Case{14, 1}, Case{15, 2}, Case{29, 2}, Case{30, 3},
                         Case{31, 3}, Case{293, 3}}) {
        SCOPED_TRACE(c.round);
        g.round = c.round;
        for (int k = 0; k < 50; k++) {
            g.bomber.init_bomber();
            g.bomber.start_bomber(2);
            for (const BOMBERREC& b : {g.bomber.bmbrs[0], g.bomber.bmbrs[1]}) {
                ASSERT_EQ(b.count, c.bombs);
                ASSERT_GE(b.y, 60);
                ASSERT_LE(b.y, 69);
                for (int j = 0; j < b.count; j++) {
                    ASSERT_GE(b.drop_x[j], 64);
                    ASSERT_LE(b.drop_x[j], 303);
                    // The next one on the way is always the last.
                    if (j > 0) {
                        if (b.dir == 0)
                            ASSERT_GE(b.drop_x[j - 1], b.drop_x[j]);
                        else
                            ASSERT_LE(b.drop_x[j - 1], b.drop_x[j]);
                    }
                }
            }
        }
    }
}

TEST_F(BomberTest, TheRoundSetUpFreesTheTableAndConvertsThePicturesOnce) {
    g.bomber.start_bomber(2);
    const GIMAGE r = g.bomber.rbmbr_image, l = g.bomber.lbmbr_image;
    ASSERT_NE(r, nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(std::equal(right_art, right_art + 144, r));
    EXPECT_TRUE(std::equal(left_art, left_art + 144, l));
    g.bomber.init_bomber();
    EXPECT_EQ(g.bomber.bmbrnum, 0);
    for (const auto& b : g.bomber.bmbrs) EXPECT_EQ(b.state, BMBR_FREE);
    EXPECT_EQ(g.bomber.rbmbr_image, r);
    EXPECT_EQ(g.bomber.lbmbr_image, l);
    EXPECT_EQ(g.bomber.bomber(), 0);
}

// ---- flight --------------------------------------------------------------------

// A bomber crosses the whole screen. Every frame the screen is the scribbled
// background with exactly its picture toggled in, cut at the edges; it is
// freed on the first frame its picture has left the far edge, and leaves the
// screen as it found it.
struct Crossing {
    const char* name;
    uint8_t dir;
    bool fast; // no base standing, no ABM in flight
    int y;
    uint16_t count1; // the first frame's parity sets the 2/3 rhythm
};

class BomberCrossing : public BomberTest, public ::testing::WithParamInterface<Crossing> {};

TEST_P(BomberCrossing, EveryFrameShowsExactlyItsPictureAndItLeavesNothing) {
    const Crossing& c = GetParam();
    clear_icbms();
    if (c.fast) g.base.basenum = 0;
    g.count1 = c.count1;
    put(c.dir, c.dir == 0 ? -1 : 344, c.y);
    scribble();
    const std::vector<uint8_t> before = screen();
    int x = c.dir == 0 ? -1 : 344;
    bool seen = false;
    for (int frame = 0; frame < 400; frame++) {
        const int step = c.fast ? 4 : (g.count1 & 1) ? 3 : 2;
        x += c.dir == 0 ? step : -step;
        const uint8_t active = g.bomber.bomber();
        g.count1++;
        const BOMBERREC& b = g.bomber.bmbrs[0];
        const bool visible = x >= 0 && x <= 341;
        const bool gone = c.dir == 0 ? x >= 342 : x < 0;
        ASSERT_EQ(active, gone ? 0 : 1) << "x " << x;
        ASSERT_EQ(b.state, gone ? BMBR_FREE : BMBR_FLYING) << "x " << x;
        ASSERT_EQ(g.bomber.bmbrnum, gone ? 0 : 1);
        if (gone) {
            ASSERT_TRUE(seen);
            EXPECT_EQ(differs(screen(), before), "");
            return;
        }
        ASSERT_EQ(b.x, x);
        seen |= visible;
        ASSERT_EQ(differs(screen(), visible ? with_bomber(before, c.dir, x, c.y) : before), "")
            << "x " << x;
    }
    FAIL() << "never left";
}

INSTANTIATE_TEST_SUITE_P(
    Flights, BomberCrossing,
    ::testing::Values(Crossing{"right", 0, false, 64, 0}, Crossing{"right_odd", 0, false, 60, 1},
                      Crossing{"right_fast", 0, true, 69, 0}, Crossing{"left", 1, false, 65, 0},
                      Crossing{"left_odd", 1, false, 67, 1}, Crossing{"left_fast", 1, true, 61, 0},
                      // Beyond what the game asks, still inside the buffer: cut
                      // by the score line and by the bottom row.
                      Crossing{"right_under_the_score_line", 0, false, 4, 0},
                      Crossing{"left_at_the_bottom", 1, true, 197, 1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(BomberTest, StepsAreFourWithoutDefenceElseTwoAndThree) {
    struct Case {
        const char* name;
        uint8_t basenum, abmnum;
        uint16_t count1;
        int step;
    };
    const Case cases[] = {
        {"even frame", 3, 0, 10, 2},         {"odd frame", 3, 0, 11, 3},
        {"no base, no ABM", 0, 0, 10, 4},    {"no base, no ABM, odd", 0, 0, 11, 4},
        {"no base, an ABM up", 0, 1, 10, 2}, {"one base left", 1, 0, 11, 3},
    };
    for (const Case& c : cases) {
        for (uint8_t dir = 0; dir < 2; dir++) {
            SCOPED_TRACE(std::string(c.name) + (dir ? " left" : " right"));
            clear_icbms();
            g.base.basenum = c.basenum;
            g.missiles.abmnum = c.abmnum;
            g.count1 = c.count1;
            put(dir, 160);
            g.bomber.bomber();
            g.bomber.bomber(); // the second pass removes the first picture
            EXPECT_EQ(g.bomber.bmbrs[0].x - 160, (dir == 0 ? 2 : -2) * c.step);
            g.bomber.bmbrs[0].state = BMBR_FREE;
        }
    }
}

TEST_F(BomberTest, ALeftFlierAtZeroIsStillDrawnAndGoesOnTheNextFrame) {
    clear_icbms();
    g.count1 = 0;
    scribble();
    const std::vector<uint8_t> before = screen();
    put(1, 2); // 2 - 2 = 0: the picture's last two pixels show
    g.bomber.bomber();
    EXPECT_EQ(g.bomber.bmbrs[0].state, BMBR_FLYING);
    EXPECT_EQ(differs(screen(), with_bomber(before, 1, 0, 64)), "");
    EXPECT_NE(differs(screen(), before), "");
    g.count1 = 1;
    g.bomber.bomber();
    EXPECT_EQ(g.bomber.bmbrs[0].state, BMBR_FREE);
    EXPECT_EQ(differs(screen(), before), "");
}

// ---- bombs ---------------------------------------------------------------------

TEST_F(BomberTest, BombsAreReleasedAtTheirPointsOnePerFrame) {
    struct Case {
        const char* name;
        uint8_t dir;
        int x;                  // before the frame's step of 2
        std::vector<int> drops; // in the order they are reached
        bool dropped;
        int left; // bombs still aboard
    };
    const Case cases[] = {
        {"right, reaches the point", 0, 98, {100}, true, 0},
        {"right, one short", 0, 97, {100}, false, 1},
        {"right, past the point", 0, 150, {100}, true, 0},
        {"left, reaches the point", 1, 102, {100}, true, 0},
        {"left, one short", 1, 103, {100}, false, 1},
        {"two points passed: one bomb a frame", 0, 120, {90, 100}, true, 1},
        {"right, the release point on the last column", 0, 329, {300}, true, 0},
        {"left, the release point on the first column", 1, 14, {64}, true, 0},
        // Held back until the release point has left the screen: carried off.
        {"right, the release point past the edge", 0, 330, {300}, false, 1},
        {"left, the release point past the edge", 1, 13, {64}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_icbms();
        g.count1 = 0;
        // Two entries in use ahead of the first free one.
        g.missiles.icbms[0].state = MSL_WAITING;
        g.missiles.icbms[0].timer = 1000;
        g.missiles.icbms[1].state = MSL_WAITING;
        g.missiles.icbms[1].timer = 1000;
        g.missiles.icbmnum = 2;
        const std::vector<uint8_t> before = screen();
        put(c.dir, c.x, 66, c.drops);
        g.bomber.bomber();
        const int x = c.x + (c.dir == 0 ? 2 : -2);
        EXPECT_EQ(g.bomber.bmbrs[0].count, c.left);
        EXPECT_EQ(g.missiles.icbmnum, c.dropped ? 3 : 2);
        const MSLREC& b = g.missiles.icbms[2];
        if (!c.dropped) {
            EXPECT_EQ(b.state, MSL_FREE);
            EXPECT_EQ(differs(screen(), with_bomber(before, c.dir, x, 66)), "");
            continue;
        }
        EXPECT_EQ(b.state, MSL_MIRV);
        EXPECT_GE(b.timer, 110);
        EXPECT_LE(b.timer, 139);
        EXPECT_EQ(b.x0, x - 12);
        EXPECT_EQ(b.y0, 72);
        EXPECT_EQ(b.x, b.x0);
        EXPECT_EQ(b.y, b.y0);
        ASSERT_LT(b.target, g.city.maxtarget);
        EXPECT_LE(std::abs(static_cast<int>(b.x1) - g.city.target_x[b.target]), 4);
        EXPECT_EQ(b.y1, g.city.target_y[b.target]);
        // Its head under the bomber's middle, just below the picture.
        std::vector<uint8_t> want = with_bomber(before, c.dir, x, 66);
        want[320 * 72 + x - 12] ^= MSL_HEAD;
        EXPECT_EQ(differs(screen(), want), "");
    }
}

TEST_F(BomberTest, ABombWaitsForRoomInTheIcbmArray) {
    clear_icbms();
    for (auto& e : g.missiles.icbms) {
        e.state = MSL_WAITING;
        e.timer = 1000;
    }
    g.missiles.icbmnum = MAX_ICBM;
    put(0, 200, 64, {150});
    g.bomber.bomber();
    EXPECT_EQ(g.bomber.bmbrs[0].count, 1);
    EXPECT_EQ(g.missiles.icbmnum, MAX_ICBM);
    g.missiles.icbms[7].state = MSL_FREE;
    g.missiles.icbmnum--;
    g.bomber.bomber();
    EXPECT_EQ(g.bomber.bmbrs[0].count, 0);
    EXPECT_EQ(g.missiles.icbmnum, MAX_ICBM);
    EXPECT_EQ(g.missiles.icbms[7].state, MSL_MIRV);
}

TEST_F(BomberTest, ABombHeldBackPastTheEdgeLeavesWithItsBomber) {
    // A full array all the way across: nothing is released off the screen and
    // nothing is written beside the frame buffer (the fixture checks).
    for (uint8_t dir = 0; dir < 2; dir++) {
        SCOPED_TRACE(dir == 0 ? "right" : "left");
        clear_icbms();
        for (auto& e : g.missiles.icbms) {
            e.state = MSL_WAITING;
            e.timer = 1000;
        }
        g.missiles.icbmnum = MAX_ICBM;
        put(dir, dir == 0 ? 290 : 50, 64, {dir == 0 ? 300 : 64});
        for (int frame = 0; frame < 40 && g.bomber.bmbrnum; frame++) {
            // Room again while the bomber is still on view, its release
            // point no longer.
            if (frame == 18) {
                g.missiles.icbms[3].state = MSL_FREE;
                g.missiles.icbmnum--;
            }
            g.bomber.bomber();
            g.count1++;
        }
        EXPECT_EQ(g.bomber.bmbrnum, 0);
        EXPECT_EQ(g.bomber.bmbrs[0].count, 1);
        EXPECT_EQ(g.missiles.icbms[3].state, MSL_FREE);
    }
}

// ---- hits ----------------------------------------------------------------------

TEST_F(BomberTest, ABurstOnTheBodyBringsItDown) {
    struct Case {
        const char* name;
        int dx, dy; // the burst's centre from (x, y + 3)
        uint8_t size;
        uint8_t state;
        bool hit;
    };
    const Case cases[] = {
        {"middle", -12, 0, 0, BURST_GROW, true},
        {"nose", -3, 0, 0, BURST_GROW, true},
        {"tail", -21, 0, 0, BURST_SHRINK, true},
        {"between the points, stage 0 misses", -7, -3, 0, BURST_GROW, false},
        {"above the body, stage 0 misses", -12, -3, 0, BURST_GROW, false},
        {"the full disc reaches 14 rows", -12, -14, 7, BURST_GROW, true},
        {"15 rows away is never caught", -12, -15, 7, BURST_GROW, false},
        {"a requested burst catches nothing yet", -12, 0, 0, BURST_NEW, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(2); // bonus rate 2
        clear_icbms();
        g.count1 = 0;
        scribble();
        const std::vector<uint8_t> before = screen();
        put(0, 158, 64);
        const int x = 160; // after the step
        burst_at(x + c.dx, 67 + c.dy, c.size, c.state);
        EXPECT_EQ(g.bomber.bomber(), 1);
        const BOMBERREC& b = g.bomber.bmbrs[0];
        // Hit or not, the picture stays where it is.
        EXPECT_EQ(differs(screen(), with_bomber(before, 0, x, 64)), "");
        if (!c.hit) {
            EXPECT_EQ(b.state, BMBR_FLYING);
            EXPECT_EQ(g.score.score, 0u);
            EXPECT_EQ(g.bursts.burstnum, 1);
            continue;
        }
        EXPECT_EQ(b.state, BMBR_DOWN);
        EXPECT_EQ(b.count, 10);
        EXPECT_EQ(g.score.score, 200u);
        ASSERT_EQ(g.bursts.burstnum, 2);
        const BURSTREC& nb = g.bursts.bursts[1];
        EXPECT_EQ(nb.state, BURST_NEW);
        EXPECT_EQ(nb.x, x - 12);
        EXPECT_EQ(nb.y, 67);
    }
}

TEST_F(BomberTest, TheWreckStaysTenFramesThenGoesWithoutATrace) {
    clear_icbms();
    scribble();
    const std::vector<uint8_t> before = screen();
    put(1, 202, 62);
    burst_at(200 - 12, 65, 3);
    const std::vector<uint8_t> wreck = with_bomber(before, 1, 200, 62);
    g.bomber.bomber();
    ASSERT_EQ(g.bomber.bmbrs[0].state, BMBR_DOWN);
    for (int frame = 1; frame <= 10; frame++) {
        g.count1++;
        const uint8_t active = g.bomber.bomber();
        const bool gone = frame == 10;
        EXPECT_EQ(active, gone ? 0 : 1) << frame;
        EXPECT_EQ(g.bomber.bmbrs[0].state, gone ? BMBR_FREE : BMBR_DOWN) << frame;
        EXPECT_EQ(g.bomber.bmbrs[0].x, 200); // a wreck does not move
        EXPECT_EQ(differs(screen(), gone ? before : wreck), "") << frame;
    }
    // The wreck was not hit again: one award, one burst requested.
    EXPECT_EQ(g.score.score, 100u * g.bonus_rate);
    EXPECT_EQ(g.bursts.burstnum, 2);
}

TEST_F(BomberTest, OnlyAVisibleBomberCanBeHit) {
    clear_icbms();
    g.count1 = 0;
    // Coming in from the right at 348, not yet drawn; a full disc over it.
    put(1, 350, 64);
    burst_at(348 - 12, 67, 7);
    g.bomber.bomber();
    EXPECT_EQ(g.bomber.bmbrs[0].state, BMBR_FLYING);
    EXPECT_EQ(g.score.score, 0u);
    // At the screen's edge, partly drawn, a disc there has it.
    put(0, 318, 64);
    burst_at(320 - 12, 67, 7);
    g.bomber.bomber();
    EXPECT_EQ(g.bomber.bmbrs[0].state, BMBR_DOWN);
    EXPECT_EQ(g.bursts.bursts[2].state, BURST_NEW);
    EXPECT_EQ(g.bursts.bursts[2].x, 320 - 12);
}

TEST_F(BomberTest, ShotInTheFrameItDropsItStillDrops) {
    clear_icbms();
    g.count1 = 0;
    put(0, 118, 64, {120});
    burst_at(120 - 12, 67, 2);
    g.bomber.bomber();
    EXPECT_EQ(g.bomber.bmbrs[0].state, BMBR_DOWN);
    EXPECT_EQ(g.missiles.icbmnum, 1);
    EXPECT_EQ(g.missiles.icbms[0].state, MSL_MIRV);
}

TEST_F(BomberTest, AttractPlayScoresNothingAndStaysSilent) {
    g.sound.pc_sound = 0; // the drone is FM only
    g.sound.sound_on = 1;
    g.sound.init_sound();
    struct Case {
        uint16_t round;
        bool drone;
        uint32_t score;
    };
    for (const Case c : {Case{2, true, 200}, Case{0, false, 0}}) {
        SCOPED_TRACE(c.round);
        g.sound.init_sound();
        g.score.init_score();
        clear_icbms();
        g.round = c.round;
        put(0, 100);
        g.bomber.bomber();
        EXPECT_EQ(g.sound.running(SND_BOMBER), c.drone);
        g.bomber.bmbrs[0].x = 400; // far off the right edge: it leaves
        g.bomber.bomber();
        EXPECT_EQ(g.bomber.bmbrnum, 0);
        EXPECT_FALSE(g.sound.running(SND_BOMBER));
        put(0, 100);
        burst_at(90, 67, 4);
        g.bomber.bomber();
        EXPECT_EQ(g.bomber.bmbrs[0].state, BMBR_DOWN);
        EXPECT_EQ(g.score.score, c.score);
        // A wreck keeps the drone going until it is cleared.
        EXPECT_EQ(g.sound.running(SND_BOMBER), c.drone);
        g.bursts.init_burst();
    }
}

} // namespace
