// Smart bombs: the waves and their launch, the step along an angle, homing and
// the steering around bursts, kills and arrivals, the picture at every edge,
// and the warble.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "attack/round.h"
#include "data/bombrdat.h"
#include "support/game_fixture.h"

using namespace quelm;
using namespace quelm::test;

namespace {

class SmartTest : public GameTest {
protected:
    SmartTest() { start(8); }
    void start(uint16_t level, uint16_t round = 0xffff, uint16_t rate = 1) {
        g.level = level;
        g.bonus_rate = rate;
        g.count1 = 0;
        g.three_base_mode = 1;
        g.round = 1; // a new game's layout
        g.city.init_ground();
        g.round = round == 0xffff ? level : round;
        g.score.init_score();
        g.missiles.init_icbm();
        g.smart.init_smart();
        g.bursts.init_burst();
        g.base.init_base();
    }
    // One bomb flying alone in entry 0, at a pixel and aimed at a pixel.
    SMARTREC& fly(int px, int py, int tx, int ty, uint8_t target = 1) {
        for (auto& e : g.smart.smarts) e = SMARTREC{};
        SMARTREC& b = g.smart.smarts[0];
        b.state = SMART_FLYING;
        b.x = static_cast<uint16_t>(px * 128);
        b.y = static_cast<uint16_t>(py * 256);
        b.tx = static_cast<uint16_t>(tx * 128);
        b.ty = static_cast<uint16_t>(ty * 256);
        b.target = target;
        g.smart.smartnum = 1;
        return b;
    }
    // A burst shown at stage 0, growing.
    void burst_at(int x, int y) {
        g.bursts.set_burst(static_cast<int16_t>(x), static_cast<uint8_t>(y));
        g.bursts.burst();
    }
    // One frame of the mover; as the round loop does, count1 goes first.
    uint8_t frame() {
        g.count1++;
        return g.smart.smart_bomb();
    }
    uint8_t map(int dx, int dy) const { return g.bursts.burst_map[dy + 17][dx + 20]; }
    // An offset from a burst whose direction is `angle` and whose map cell
    // satisfies `ok`.
    template <class F> std::optional<std::pair<int, int>> offset(uint8_t angle, F ok) const {
        for (int dy = -17; dy <= 17; dy++)
            for (int dx = -20; dx <= 20; dx++)
                if ((dx || dy) &&
                    atn(static_cast<int16_t>(dx), static_cast<int16_t>(dy)) == angle &&
                    ok(map(dx, dy)))
                    return std::pair{dx, dy};
        return std::nullopt;
    }
    // A vector pointing at `angle` that reaches at least 12 rows down.
    static std::pair<int, int> heading(uint8_t angle) {
        for (int dy = 12; dy < 64; dy++)
            for (int dx = -200; dx <= 200; dx++)
                if (atn(static_cast<int16_t>(dx), static_cast<int16_t>(dy)) == angle)
                    return {dx, dy};
        ADD_FAILURE() << "no vector for angle " << int(angle);
        return {0, 12};
    }
};

// ---- waves ------------------------------------------------------------------------------

TEST_F(SmartTest, WavesWaitForTheirTimesInTheTable) {
    for (uint16_t row = 0; row <= 30; row++) {
        start(row);
        const ATTACK& a = attack[row];
        EXPECT_EQ(g.smart.smartspd, a.smart_speed) << row;
        unsigned e = 0;
        for (unsigned w = 0; w < 3; w++)
            for (unsigned k = 0; k < a.smart_count[w]; k++, e++) {
                const SMARTREC& b = g.smart.smarts[e];
                EXPECT_EQ(b.state, SMART_WAITING) << row << " entry " << e;
                EXPECT_GE(b.timer, 5 * a.smart_time[w]) << row << " entry " << e;
                EXPECT_LE(b.timer, 5 * a.smart_time[w] + 19) << row << " entry " << e;
            }
        EXPECT_EQ(g.smart.smartnum, e) << row;
        for (; e < MAX_SMART; e++) EXPECT_EQ(g.smart.smarts[e].state, SMART_FREE) << row;
        // Waiting bombs keep the round going; a row without any is quiet.
        EXPECT_EQ(g.smart.smart_bomb(), g.smart.smartnum != 0 ? 1 : 0) << row;
    }
}

TEST_F(SmartTest, TheRandomPartOfTheWaitCoversItsRange) {
    std::vector<bool> seen(20);
    for (int k = 0; k < 60; k++) {
        start(30); // four bombs at 5 * 5 + 0..19
        for (unsigned e = 0; e < 4; e++) seen[g.smart.smarts[e].timer - 25] = true;
    }
    for (unsigned r = 0; r < 20; r++) EXPECT_TRUE(seen[r]) << r;
}

TEST_F(SmartTest, ImagesAreConvertedOnlyAtTheFirstSetUp) {
    const GIMAGE even = g.smart.sbomb_even[0], odd = g.smart.sbomb_odd[1];
    ASSERT_NE(even, nullptr);
    ASSERT_NE(odd, nullptr);
    g.first_init = 0;
    g.smart.init_smart();
    EXPECT_EQ(g.smart.sbomb_even[0], even);
    EXPECT_EQ(g.smart.sbomb_odd[1], odd);
}

TEST_F(SmartTest, EachLaunchesOnTheFrameItsTimerNamesAndShowsOnlyBelowRowSix) {
    start(30);
    std::vector<int> timer(4);
    for (unsigned e = 0; e < 4; e++) timer[e] = g.smart.smarts[e].timer;
    const std::vector<uint8_t> before = screen();
    std::vector<int> launched(4, -1);
    for (int f = 0; f < 60; f++) {
        std::vector<uint8_t> was(4);
        for (unsigned e = 0; e < 4; e++) was[e] = g.smart.smarts[e].state;
        EXPECT_EQ(frame(), 1);
        for (unsigned e = 0; e < 4; e++) {
            const SMARTREC& b = g.smart.smarts[e];
            if (was[e] == SMART_WAITING && b.state == SMART_FLYING) {
                launched[e] = f;
                // The start of the target choice, four rows up: row 4.
                EXPECT_EQ(b.y, 4 * 256) << e;
                EXPECT_EQ(b.x % 128, 0) << e;
                EXPECT_GE(b.x / 128, 20) << e;
                EXPECT_LE(b.x / 128, 299) << e;
                EXPECT_LT(b.target, g.city.maxtarget) << e;
                EXPECT_EQ(b.ty, g.city.target_y[b.target] * 256) << e;
                EXPECT_LE(std::abs(b.tx / 128 - g.city.target_x[b.target]), 4) << e;
            }
        }
        // Nothing of a bomb shows while it is at row 6 or above.
        bool high = true;
        for (const SMARTREC& b : g.smart.smarts)
            if (b.state == SMART_FLYING && b.y / 256 > 6) high = false;
        if (high) {
            EXPECT_EQ(screen(), before) << "frame " << f;
        }
    }
    for (unsigned e = 0; e < 4; e++) EXPECT_EQ(launched[e], timer[e]) << e;
}

// ---- the step -----------------------------------------------------------------------------

TEST_F(SmartTest, StepAlongAnAngle) {
    struct Case {
        uint8_t angle;
        uint16_t speed;
        int dx, dy; // in the units of x (1/128) and y (1/256)
    };
    for (const Case c : {
             Case{0, 2, 2 * 127, 0},         // right: 255 / 2 = 127 per pixel of speed
             Case{64, 2, 0, 2 * 255},        // down
             Case{128, 2, -2 * 127, 0},      // left
             Case{192, 2, 0, -2 * 255},      // up
             Case{32, 4, 4 * 90, 4 * 181},   // down-right: cos 181 halved
             Case{160, 4, -4 * 90, -4 * 181} // up-left
         }) {
        SMARTREC& w = g.smart.smrt;
        w.x = 20000;
        w.y = 20000;
        g.smart.step_smart(c.angle, c.speed);
        EXPECT_EQ(w.x - 20000, c.dx) << int(c.angle);
        EXPECT_EQ(w.y - 20000, c.dy) << int(c.angle);
    }
    // Positions wrap in 16 bits: past the left edge x becomes large.
    g.smart.smrt.x = 100;
    g.smart.step_smart(128, 4);
    EXPECT_EQ(g.smart.smrt.x, static_cast<uint16_t>(100 - 4 * 127));
    EXPECT_EQ(Smart::pixel_x(g.smart.smrt.x), -4);
}

TEST_F(SmartTest, PixelsOfWrappedPositions) {
    struct Case {
        uint16_t v;
        int x, y;
    };
    for (const Case c : {Case{0, 0, 0}, Case{40959, 319, 159}, Case{65535, -1, -1},
                         Case{65535 - 128 * 96 + 1, -96, 208}, Case{256 * 187, 374, 187}}) {
        EXPECT_EQ(Smart::pixel_x(c.v), c.x) << c.v;
        EXPECT_EQ(Smart::pixel_y(c.v), c.y) << c.v;
    }
}

TEST_F(SmartTest, WithNoBurstCloseByABombMakesOneStepOfItsSpeed) {
    for (const auto& [tx, ty] : {std::pair{160, 187}, std::pair{40, 187}, std::pair{300, 187},
                                 std::pair{20, 60}, std::pair{300, 60}}) {
        fly(160, 50, tx, ty);
        frame();
        const SMARTREC& b = g.smart.smarts[0];
        const double dx = (b.x - 160 * 128) / 128.0, dy = (b.y - 50 * 256) / 256.0;
        const double len = std::hypot(dx, dy);
        EXPECT_GT(len, 1.9) << tx << "," << ty;
        EXPECT_LE(len, 2.0) << tx << "," << ty;
        // Towards the target.
        EXPECT_GT(dx * (tx - 160) + dy * (ty - 50), 0) << tx << "," << ty;
    }
}

TEST_F(SmartTest, AHeadingSeenFromPastTheLeftEdgeStillPointsBack) {
    // Pushed 3 pixels beyond the left edge: x has wrapped, but the bomb turns
    // right, towards its target, not left.
    fly(0, 100, 30, 187);
    const auto start_x = static_cast<uint16_t>(-3 * 128);
    g.smart.smarts[0].x = start_x;
    frame();
    EXPECT_GT(static_cast<int16_t>(g.smart.smarts[0].x - start_x), 0);
    EXPECT_GT(g.smart.smarts[0].y, 100 * 256);
}

// ---- steering around bursts -------------------------------------------------------------

TEST_F(SmartTest, BesideABurstTheEvasiveStepComesFirstAndTheHomingStepOnlyWhenItDiffers) {
    // r: what watch_burst says (2 within reach of the full disc, 4 in the margin);
    // the homing step is skipped only when h - 32 <= avoid <= h + 32 as plain numbers.
    struct Case {
        uint8_t r, avoid, h;
        bool homing;
    };
    for (const Case c : {Case{2, 40, 10, false}, Case{2, 50, 10, true}, Case{2, 250, 5, true},
                         Case{4, 40, 10, false}, Case{4, 96, 64, false}, Case{4, 128, 64, true},
                         Case{2, 32, 64, false}, Case{2, 32, 65, true}}) {
        SCOPED_TRACE(::testing::Message()
                     << "r " << int(c.r) << " avoid " << int(c.avoid) << " h " << int(c.h));
        start(8);
        for (auto& e : g.smart.smarts) e = SMARTREC{};
        g.smart.smartnum = 0;
        // A burst at stage 0 catches cells 0 and 1; 2..7 are in reach, 9 is margin.
        const auto off = offset(
            c.avoid, [&](uint8_t v) { return c.r == 2 ? v >= 2 && v < 8 : v == BURST_MARGIN; });
        ASSERT_TRUE(off.has_value());
        const int bx = 160, by = 100;
        burst_at(bx, by);
        const int px = bx + off->first, py = by + off->second;
        ASSERT_EQ(g.bursts.watch_burst(static_cast<int16_t>(px), static_cast<uint8_t>(py)), c.r);
        ASSERT_EQ(g.bursts.avoid_angle, c.avoid);
        // The heading is taken from where the evasive step has put the bomb:
        // the target lies at angle h from there.
        fly(px, py, 0, 0);
        g.smart.smrt = g.smart.smarts[0];
        g.smart.step_smart(c.avoid, static_cast<uint16_t>(c.r == 2 ? 4 : 2));
        const SMARTREC evaded = g.smart.smrt;
        const auto [hx, hy] = heading(c.h);
        SMARTREC& b = g.smart.smarts[0];
        b.tx = static_cast<uint16_t>((evaded.x / 128 + hx) * 128);
        b.ty = static_cast<uint16_t>((evaded.y / 256 + hy) * 256);
        SMARTREC want = evaded;
        if (c.homing) {
            g.smart.smrt = evaded;
            g.smart.step_smart(c.h, 2);
            want = g.smart.smrt;
        }
        frame();
        EXPECT_EQ(g.smart.smarts[0].state, SMART_FLYING);
        EXPECT_EQ(g.smart.smarts[0].x, want.x);
        EXPECT_EQ(g.smart.smarts[0].y, want.y);
    }
}

TEST_F(SmartTest, ABombBlownOverTheTopComesBackInsteadOfStriking) {
    // A burst just below a bomb at row 1 pushes it 4 rows up, over the top.
    burst_at(160, 12);
    ASSERT_EQ(g.bursts.watch_burst(160, 1), 2);
    ASSERT_EQ(g.bursts.avoid_angle, 192);
    fly(160, 1, 160, 187, 2);
    frame();
    const SMARTREC& b = g.smart.smarts[0];
    EXPECT_EQ(b.state, SMART_FLYING);
    EXPECT_LT(Smart::pixel_y(b.y), 0);
    EXPECT_EQ(g.city.cities[1].state, CITY_OK);
    EXPECT_EQ(g.bursts.burstnum, 1);
    // Once the burst is gone it homes in again, down into the sky.
    g.bursts.init_burst();
    for (int f = 0; f < 5; f++) frame();
    EXPECT_EQ(b.state, SMART_FLYING);
    EXPECT_GT(Smart::pixel_y(b.y), 4);
    EXPECT_EQ(g.city.cities[1].state, CITY_OK);
}

// ---- kills and arrivals -------------------------------------------------------------------

TEST_F(SmartTest, ABombCaughtAboveRow174ScoresFiftyTimesTheRate) {
    struct Case {
        uint16_t round;
        int row;
        uint16_t points;
    };
    for (const Case c : {Case{5, 173, 150}, Case{5, 174, 0}, Case{5, 100, 150}, Case{5, 8, 150},
                         Case{0, 100, 0}}) {
        SCOPED_TRACE(::testing::Message() << "round " << c.round << " row " << c.row);
        start(8, c.round, 3);
        burst_at(120, c.row);
        const std::vector<uint8_t> with_burst = screen();
        fly(121, c.row, 121, 187);
        g.smart.smrt = g.smart.smarts[0];
        g.smart.draw_smart(g.smart.smart_phase); // as the last frame left it
        EXPECT_EQ(frame(), 0);
        EXPECT_EQ(g.score.score, c.points);
        EXPECT_EQ(g.smart.smarts[0].state, SMART_FREE);
        EXPECT_EQ(g.smart.smartnum, 0);
        // Its own burst is requested where it was caught, and the picture is gone.
        EXPECT_EQ(g.bursts.burstnum, 2);
        EXPECT_EQ(g.bursts.bursts[1].state, BURST_NEW);
        EXPECT_EQ(g.bursts.bursts[1].x, 121);
        EXPECT_EQ(g.bursts.bursts[1].y, c.row);
        EXPECT_EQ(screen(), with_burst);
    }
}

TEST_F(SmartTest, ABombPushedAsideStillHitsItsSlotWhenItReachesTheRow) {
    // Slot 1 of the three-base layout is city 0; the bomb is 40 pixels off.
    const int tx = g.city.target_x[1];
    fly(tx + 40, 186, tx, 187, 1);
    g.smart.smarts[0].y = 187 * 256 - 5; // one step above the row
    frame();
    const SMARTREC& b = g.smart.smarts[0];
    EXPECT_EQ(b.state, SMART_FREE);
    EXPECT_EQ(g.smart.smartnum, 0);
    EXPECT_EQ(g.city.cities[0].state, CITY_HIT);
    EXPECT_EQ(g.score.score, 0);
    ASSERT_EQ(g.bursts.burstnum, 1);
    EXPECT_EQ(g.bursts.bursts[0].x, b.x / 128); // where the bomb is, not at the slot
    EXPECT_GT(g.bursts.bursts[0].x, tx + 30);
    EXPECT_EQ(g.bursts.bursts[0].y, 187);
    // A bomb aimed at a base slot passes the hit on to the base.
    fly(g.city.target_x[0], 174, g.city.target_x[0], 175, 0);
    g.smart.smarts[0].y = 175 * 256 - 1;
    frame();
    EXPECT_EQ(g.smart.smarts[0].state, SMART_FREE);
    EXPECT_EQ(g.city.bases[0].state, BASE_HIT);
}

TEST_F(SmartTest, AFlightEndsWithTheScreenAsItWas) {
    // From launch to arrival over a busy screen, then the bomb's burst is only requested.
    scribble(5);
    const std::vector<uint8_t> before = screen();
    for (auto& e : g.smart.smarts) e = SMARTREC{};
    g.smart.smarts[0].state = SMART_WAITING;
    g.smart.smarts[0].timer = 0;
    g.smart.smartnum = 1;
    int frames = 0;
    bool shown = false;
    while (g.smart.smartnum != 0 && frames < 200) {
        frame();
        frames++;
        if (screen() != before) shown = true;
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(g.smart.smartnum, 0);
    EXPECT_GT(frames, 80); // about 2 pixels a frame over 180 rows
    EXPECT_EQ(screen(), before);
}

// ---- the picture --------------------------------------------------------------------------

TEST_F(SmartTest, ThePictureLiesAroundItsPixelAndIsCutAtEveryEdge) {
    // Every position a bomb can hold, wrapped ones included: the pixels drawn
    // are the picture's that fall on rows 8..199 of the screen, seen from the
    // bomb's pixel; drawing again restores the screen; nothing lands beside it.
    const GIMAGE picture = g.smart.sbomb_even[0];
    const std::vector<uint8_t> zero(64000);
    auto check = [&](unsigned px, unsigned py, uint8_t phase) {
        SCOPED_TRACE(::testing::Message() << "x " << px << " y " << py << " phase " << int(phase));
        g.smart.smrt.x = static_cast<uint16_t>(px * 128 + 127);
        g.smart.smrt.y = static_cast<uint16_t>(py * 256 + 255);
        const int sx = Smart::pixel_x(g.smart.smrt.x), sy = Smart::pixel_y(g.smart.smrt.y);
        auto each_visible = [&](auto&& f) {
            for (int j = 0; j < 4; j++)
                for (int i = 0; i < 6; i++) {
                    const int x = sx - 2 + i, y = sy - 2 + j;
                    if (picture[6 * j + i] && x >= 0 && x <= 319 && y >= 8 && y <= 199)
                        f(x, y, picture[6 * j + i]);
                }
        };
        g.smart.draw_smart(phase);
        each_visible([&](int x, int y, uint8_t c) {
            EXPECT_EQ(at(x, y), c) << "at " << x << "," << y;
            at(x, y) ^= c;
        });
        EXPECT_EQ(std::memcmp(vram(), zero.data(), 64000), 0) << "drawn beside the picture";
        each_visible([&](int x, int y, uint8_t c) { at(x, y) ^= c; });
        g.smart.draw_smart(phase);
        EXPECT_EQ(std::memcmp(vram(), zero.data(), 64000), 0) << "not restored";
        std::fill(vram(), vram() + 64000, uint8_t{0});
    };
    std::fill(vram(), vram() + 64000, uint8_t{0});
    for (unsigned px = 0; px < 512; px++)
        for (unsigned py : {3u, 7u, 8u, 100u, 199u, 200u, 201u})
            check(px, py, static_cast<uint8_t>(px & 1));
    for (unsigned py = 0; py < 256; py++)
        for (unsigned px : {0u, 1u, 2u, 101u, 318u, 319u, 320u, 413u, 414u, 509u, 510u, 511u})
            check(px, py, static_cast<uint8_t>(py & 1));
}

// ---- sound --------------------------------------------------------------------------------

TEST_F(SmartTest, TheWarbleSoundsWhileABombFliesInGamesAndInAttractPlay) {
    g.sound.pc_sound = 0; // FM only
    g.sound.sound_on = 1;
    g.sound.init_sound();
    for (const uint16_t round : {uint16_t{8}, uint16_t{0}}) {
        SCOPED_TRACE(round);
        start(8, round);
        frame(); // only waiting
        EXPECT_FALSE(g.sound.running(SND_SMART));
        fly(160, 100, 160, 187);
        frame();
        EXPECT_TRUE(g.sound.running(SND_SMART));
        g.smart.smarts[0].y = 187 * 256 - 1;
        frame(); // arrives
        EXPECT_FALSE(g.sound.running(SND_SMART));
    }
}

} // namespace
