// The round-end tally: the points of the survivors, the bonus city, what the
// tally draws and where, how long each of its steps takes, and its silence
// after a round skipped from the pause.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "data/citydat.h"
#include "data/fontdat.h"
#include "data/gnddat.h"
#include "support/game_fixture.h"
#include "support/recording_machine.h"

using namespace quelm;
using namespace quelm::test;

namespace {

constexpr uint64_t TICK = 18; // clock interrupts to a game tick

struct BaseSet {
    uint8_t state, stock;
};

template <class M> class TallyOn : public GameOn<M> {
protected:
    using GameOn<M>::g;
    using GameOn<M>::m;

    TallyOn() { g.flow.new_game(); }

    // A finished numbered round as the flow hands it to the tally: the round's
    // screen, the cursor off, the bases and cities as given (cities standing
    // are the set bits of `standing`, the others in ruins).
    void round_over(uint16_t round, std::vector<BaseSet> bases, uint8_t standing,
                    uint8_t bonus_city) {
        g.round = round;
        g.flow.init_round();
        g.base.putaim();
        g.score.put_score();
        City& c = g.city;
        g.base.basenum = 0;
        for (uint8_t i = 0; i < c.maxbase; i++) {
            c.bases[i].state = bases[i].state;
            c.bases[i].stock = bases[i].stock;
            if (bases[i].state != BASE_OUT) g.base.basenum++;
        }
        c.citynum = 0;
        for (uint8_t i = 0; i < c.maxcity; i++) {
            c.cities[i].state = (standing >> i) & 1 ? CITY_OK : CITY_RUINED;
            if (c.cities[i].state == CITY_OK) c.citynum++;
        }
        g.score.bonus_city = bonus_city;
        // Start on a tick's boundary, so that every wait counts whole ticks.
        g.flow.wait_sec10(1);
    }

    // Runs the tally, noting the time of every award and the tally area as
    // it stood at the last wait, before the tally cleared it.
    void run_tally() {
        uint32_t last = g.score.score;
        awards.clear();
        picture.clear();
        m.on_tick = [&](uint64_t t) {
            // An award made after the interrupt of t - 1 shows here.
            if (g.score.score != last) {
                awards.push_back({t - 1, g.score.score - last});
                last = g.score.score;
            }
            const uint8_t* s = g.frame.vram();
            picture.assign(s, s + 64000);
        };
        start = m.now();
        g.tally.bonus_count();
        end = m.now();
        m.on_tick = nullptr;
        if (g.score.score != last) awards.push_back({end, g.score.score - last});
    }

    struct Award {
        uint64_t tick;
        uint32_t points;
    };
    std::vector<Award> awards;
    std::vector<uint8_t> picture;
    uint64_t start = 0, end = 0;
};

class TallyTest : public TallyOn<GuardedMachine> {
protected:
    void TearDown() override { EXPECT_TRUE(m.guards_intact()); }
};

constexpr uint8_t ALL = 0x3f;
const std::vector<BaseSet> FULL3 = {{BASE_READY, 14}, {BASE_READY, 14}, {BASE_READY, 14}};

TEST_F(TallyTest, SurvivorsScoreTheirPointsTimesTheRate) {
    struct Case {
        const char* name;
        uint16_t round;
        std::vector<BaseSet> bases;
        uint8_t standing;
        uint32_t points; // score points
        uint8_t stocks_after[3];
    };
    const Case cases[] = {
        {"round 1: 5 an ABM, 100 a city", 1, FULL3, ALL, 42 * 5 + 600, {0, 0, 0}},
        {"round 26 at rate 10", 26, FULL3, 0x21, (42 * 5 + 200) * 10, {0, 0, 0}},
        {"rate 99", 293, FULL3, ALL, (42 * 5 + 600) * 99, {0, 0, 0}},
        {"an emptied and a destroyed base give nothing",
         2,
         {{BASE_OUT, 0}, {BASE_READY, 3}, {BASE_HIT, 7}},
         0x01,
         (3 * 5 + 100) * 2,
         {0, 0, 7}},
        {"a base out with ABMs left gives nothing",
         1,
         {{BASE_OUT, 9}, {BASE_READY, 0}, {BASE_READY, 1}},
         0x00,
         5,
         {9, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.score.init_score();
        round_over(c.round, c.bases, c.standing, 0);
        run_tally();
        EXPECT_EQ(g.score.score, c.points);
        for (int i = 0; i < 3; i++) EXPECT_EQ(g.city.bases[i].stock, c.stocks_after[i]) << i;
        // One award each, in order: the ABMs, then the cities.
        uint32_t sum = 0;
        for (const Award& a : awards) sum += a.points;
        EXPECT_EQ(sum, c.points);
        for (size_t i = 1; i < awards.size(); i++)
            EXPECT_GE(awards[i].points, awards[i - 1].points);
    }
}

TEST_F(TallyTest, NothingLeftAndNoReserveShowsNothing) {
    round_over(3, {{BASE_OUT, 0}, {BASE_OUT, 0}, {BASE_OUT, 4}}, 0, 0);
    const std::vector<uint8_t> before = screen();
    run_tally();
    EXPECT_EQ(end, start); // not a tick waited
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(g.score.score, 0u);
    EXPECT_EQ(g.city.citynum, 0);
}

// The bonus city: which one is rebuilt, and what becomes of the reserve.
TEST_F(TallyTest, TheBonusCityRebuildsARuinAndSpendsTheReserve) {
    struct Case {
        const char* name;
        std::vector<BaseSet> bases;
        uint8_t standing, bonus_city, undead;
        std::set<int> rebuilt; // the cities that may be rebuilt, over many seeds
        uint8_t bonus_after;
    };
    const std::vector<BaseSet> none = {{BASE_OUT, 0}, {BASE_OUT, 0}, {BASE_OUT, 0}};
    const Case cases[] = {
        {"one ruin: that one", FULL3, 0x3b, 1, 0, {2}, 0},
        {"ruins 0, 3, 5: any but the right-most", FULL3, 0x16, 1, 0, {0, 3}, 0},
        {"two ruins: the left one", FULL3, 0x3c, 1, 0, {0}, 0},
        {"all ruined: any of the first five", FULL3, 0, 1, 0, {0, 1, 2, 3, 4}, 0},
        {"every base and city lost, the reserve held", none, 0, 1, 0, {0, 1, 2, 3, 4}, 0},
        {"all standing: the reserve stays", FULL3, ALL, 1, 0, {}, 1},
        {"no reserve: nothing rebuilt", FULL3, 0x0f, 0, 0, {}, 0},
        {"undead and no city: always one", FULL3, 0, 0, 1, {0, 1, 2, 3, 4}, 0},
        {"undead with a city: only from the reserve", FULL3, 0x01, 0, 1, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<int> seen;
        for (uint32_t seed = 1; seed <= 40; seed++) {
            g.undead = c.undead;
            g.score.init_score();
            round_over(5, c.bases, c.standing, c.bonus_city);
            const uint8_t standing_before = g.city.citynum;
            g.rng.srand(seed * 2654435761u);
            run_tally();
            int rebuilt = -1;
            for (int i = 0; i < 6; i++)
                if (!((c.standing >> i) & 1) && g.city.cities[i].state == CITY_OK) {
                    EXPECT_EQ(rebuilt, -1) << "two cities rebuilt";
                    rebuilt = i;
                }
            if (rebuilt >= 0) seen.insert(rebuilt);
            EXPECT_EQ(g.city.citynum, standing_before + (rebuilt >= 0 ? 1 : 0));
            EXPECT_EQ(g.score.bonus_city, c.bonus_after);
        }
        EXPECT_EQ(seen, c.rebuilt);
    }
    g.undead = 0;
}

// A round ended from the pause can leave a city hit but not yet in ruins: it
// still counts as standing, so the ruin beside it is the one rebuilt.
TEST_F(TallyTest, AFallingCityIsNotTheOneRebuilt) {
    for (uint32_t seed = 1; seed <= 10; seed++) {
        g.score.init_score();
        round_over(4, FULL3, 0x3c, 1); // 0 and 1 in ruins
        g.city.cities[0].state = CITY_HIT;
        g.city.cities[0].fuse = 4;
        g.city.citynum++;
        g.rng.srand(seed);
        run_tally();
        EXPECT_EQ(g.city.cities[0].state, CITY_HIT);
        EXPECT_EQ(g.city.cities[1].state, CITY_OK);
        EXPECT_EQ(g.city.citynum, 6);
    }
}

// The time from one award to the next, in game ticks, with no key pressed.
TEST_F(TallyTest, EachStepWaitsItsTicks) {
    struct Case {
        const char* name;
        std::vector<BaseSet> bases;
        uint8_t standing, bonus_city, undead;
        std::vector<uint64_t> gaps; // start to first award, award to award, last to end
    };
    const std::vector<BaseSet> two = {{BASE_READY, 1}, {BASE_OUT, 0}, {BASE_HIT, 5}};
    const std::vector<BaseSet> one = {{BASE_OUT, 0}, {BASE_READY, 1}, {BASE_OUT, 0}};
    const Case cases[] = {
        // Round line 31, an ABM 3, the city line 10 then 11 a city, the end 70.
        {
            "no reserve",
            two,
            0x11,
            0,
            0,
            {34, 21, 11, 70},
        },
        {"undead: no pause after the round line", two, 0x11, 0, 1, {3, 21, 11, 70}},
        {"a city rebuilt: 31, 200 and the end 70", one, 0x11, 1, 0, {34, 21, 11, 301}},
        {"nothing to rebuild: 100", one, ALL, 1, 0, {34, 21, 11, 11, 11, 11, 11, 100}},
        {"no city standing: no city line pause", one, 0, 1, 0, {34, 301}},
        {"no ABM left", {{BASE_READY, 0}, {BASE_OUT, 0}, {BASE_OUT, 0}}, 0x20, 0, 0, {31 + 21, 70}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.undead = c.undead;
        g.score.init_score();
        round_over(7, c.bases, c.standing, c.bonus_city);
        run_tally();
        std::vector<uint64_t> gaps;
        uint64_t t = start;
        for (const Award& a : awards) {
            gaps.push_back(a.tick - t);
            t = a.tick;
        }
        gaps.push_back(end - t);
        for (uint64_t& gap : gaps) {
            EXPECT_EQ(gap % TICK, 0u) << gap;
            gap /= TICK;
        }
        EXPECT_EQ(gaps, c.gaps);
    }
    g.undead = 0;
}

// A fire control held cuts every pause short, but the fixed waits stay.
TEST_F(TallyTest, AHeldFireControlSkipsThePausesOnly) {
    struct Case {
        const char* name;
        uint8_t standing, bonus_city;
        uint64_t ticks;
    };
    const Case cases[] = {
        {"cities standing, no reserve", 0x07, 0, 10 + 70},
        {"a city rebuilt", 0x07, 1, 10 + 200 + 70},
        {"the reserve kept", ALL, 1, 10 + 100},
        {"no city standing", 0, 1, 200 + 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.score.init_score();
        round_over(2, FULL3, c.standing, c.bonus_city);
        m.set_buttons(1);
        run_tally();
        m.set_buttons(0);
        EXPECT_EQ(end - start, c.ticks * TICK);
        // Every survivor was still counted.
        EXPECT_EQ(g.city.bases[0].stock + g.city.bases[1].stock + g.city.bases[2].stock, 0);
    }
}

// ---- the picture ----------------------------------------------------------------

// The pixels of one glyph cell drawn alone on black in colour c; a blank has none.
void expect_text(const std::vector<uint8_t>& s, int col, int row, const std::string& text,
                 uint8_t color) {
    for (size_t k = 0; k < text.size(); k++) {
        const int ch = static_cast<unsigned char>(text[k]);
        for (int y = 0; y < 8; y++) {
            const uint8_t bits = ch == ' ' ? 0 : FONT_DATA[8 * (ch - 0x21) + y];
            for (int x = 0; x < 8; x++) {
                const int px = 8 * (col + static_cast<int>(k)) + x, py = 8 * row + y;
                const uint8_t want = (bits >> (7 - x)) & 1 ? color : 0;
                ASSERT_EQ(s[320 * py + px], want)
                    << "'" << text << "' at " << col << "," << row << ": char " << k;
            }
        }
    }
}

// An image of w sprite columns toggled onto black with its right-most column at x.
void toggle(std::vector<uint8_t>& s, const uint8_t* image, int w, int h, int x, int y) {
    const int left = 2 * (x - w + 1 - 48);
    for (int r = 0; r < h; r++)
        for (int p = 0; p < 2 * w; p++) s[320 * (y + r) + left + p] ^= image[2 * w * r + p];
}

TEST_F(TallyTest, TheLinesAndIconsStandInTheirPlaces) {
    struct Case {
        const char* name;
        uint16_t round;
        std::vector<BaseSet> bases;
        uint8_t standing, bonus_city;
        const char *round_text, *abm_points, *city_points;
        bool rebuilds;
    };
    const Case cases[] = {
        {"round 1: 5 and 100", 1, FULL3, ALL, 1, "1", "5", "100", false},
        {"round 26: 50 and 1000, the city icon further left",
         26,
         {{BASE_READY, 14}, {BASE_OUT, 0}, {BASE_READY, 3}},
         0x2d,
         1,
         "26",
         "50",
         "1000",
         true},
        // Its own points pass 8000 and earn the city it then grants.
        {"a five-digit round at rate 99", 12345, FULL3, 0x01, 0, "12345", "495", "9900", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.score.init_score();
        round_over(c.round, c.bases, c.standing, c.bonus_city);
        const uint8_t counted = g.city.citynum;
        run_tally();
        const bool rebuilds = g.city.citynum > counted;
        EXPECT_EQ(rebuilds, c.rebuilds);
        const std::vector<uint8_t>& s = picture;
        ASSERT_FALSE(s.empty());
        const int dr = static_cast<int>(std::string(c.round_text).size());
        expect_text(s, 12, 6, "ROUND ", 2);
        expect_text(s, 18, 6, c.round_text, 1);
        expect_text(s, 18 + dr, 6, " COMPLETED", 2);
        expect_text(s, 17, 8, "BONUS", 1);
        expect_text(s, 8, 10, "*", 2);
        expect_text(s, 10, 10, c.abm_points, 2);
        const int dc = static_cast<int>(std::string(c.city_points).size());
        expect_text(s, 11 - dc, 14, "*", 2);
        expect_text(s, 12 - dc, 14, c.city_points, 2);
        if (rebuilds) expect_text(s, 15, 16, "BONUS CITY", 4);

        // The icons: the header ABM, one a counted ABM in lines of 27, the
        // header city, one a counted city, and the rebuilt one after them.
        std::vector<uint8_t> want(64000, 0);
        toggle(want, g.city.abm, ABM_W, ABM_H, 72, 82);
        int abms = 0;
        for (const BaseSet& b : c.bases)
            if (b.state == BASE_READY) abms += b.stock;
        for (int i = 0; i < abms; i++)
            toggle(want, g.city.abm, ABM_W, ABM_H, 101 + 3 * (i % 27), 82 + 8 * (i / 27));
        toggle(want, g.city.city1, CITY1_W, CITY1_H, 89 - 4 * dc, 108);
        for (int i = 0; i < counted + (rebuilds ? 1 : 0); i++)
            toggle(want, g.city.city1, CITY1_W, CITY1_H, 110 + 14 * i, 108);
        // Rows 80 to 119 but the text cells of rows 10 and 14.
        for (int y = 80; y < 120; y++)
            for (int x = 0; x < 320; x++) {
                if (y < 88 && x >= 64 && x < 104) continue;
                if (y >= 112 && x >= 8 * (11 - dc) && x < 96) continue;
                ASSERT_EQ(s[320 * y + x], want[320 * y + x]) << x << "," << y;
            }
    }
}

TEST_F(TallyTest, ItsAreaIsClearedAndTheCountedSurvivorsLeaveTheGround) {
    round_over(9, {{BASE_READY, 2}, {BASE_OUT, 0}, {BASE_READY, 14}}, 0x2b, 1);
    // Something in every row: the tally's area is cleared whatever it held.
    uint32_t seed = 7;
    for (int i = 0; i < 64000; i++) {
        seed = seed * 1103515245u + 12345u;
        vram()[i] = static_cast<uint8_t>(seed >> 16);
    }
    g.score.score_changed = 1;
    g.score.put_score();
    std::vector<uint8_t> before = screen();
    // What the tally takes off the ground: the counted cities and ABMs.
    std::vector<uint8_t> ground = before;
    const City& c = g.city;
    for (int i = 0; i < 6; i++)
        if (c.cities[i].state == CITY_OK)
            toggle(ground, c.city1, CITY1_W, CITY1_H, c.cities[i].x, 179);
    run_tally();
    const std::vector<uint8_t> after = screen();
    for (int y = 48; y < 144; y++)
        for (int x = 0; x < 320; x++) ASSERT_EQ(after[320 * y + x], 0) << x << "," << y;
    // Between the score line and the tally's area, and below it down to the
    // bases: as before.
    EXPECT_TRUE(
        std::equal(after.begin() + 320 * 8, after.begin() + 320 * 48, before.begin() + 320 * 8));
    EXPECT_TRUE(std::equal(after.begin() + 320 * 144, after.begin() + 320 * 174,
                           before.begin() + 320 * 144));
    // The cities' row outside the bases: the counted cities are gone.
    for (int i = 0; i < 6; i++) {
        const int left = 2 * (c.cities[i].x - CITY1_W + 1 - 48);
        for (int y = 179; y < 190; y++)
            for (int x = left; x < left + 2 * CITY1_W; x++)
                ASSERT_EQ(after[320 * y + x], ground[320 * y + x]) << "city " << i;
    }
    // The stock silhouettes of the counted bases are gone: their pictures
    // now match the base of an emptied stock.
    EXPECT_EQ(c.bases[0].stock, 0);
    EXPECT_EQ(c.bases[2].stock, 0);
}

// ---- sound ----------------------------------------------------------------------

class TallySoundTest : public TallyOn<RecordingMachine> {};

TEST_F(TallySoundTest, ClicksAndTheJingleUnlessTheSoundIsSuspended) {
    struct Case {
        const char* name;
        bool suspended; // as a digit key from the pause leaves it
    };
    for (const Case c : {Case{"sounding", false}, Case{"after a digit key", true}}) {
        SCOPED_TRACE(c.name);
        g.score.init_score();
        round_over(3, FULL3, 0x1f, 1);
        g.sound.init_sound();
        if (c.suspended) g.sound.suspend_sound();
        m.writes.clear();
        run_tally();
        if (c.suspended)
            EXPECT_TRUE(m.writes.empty());
        else
            EXPECT_FALSE(m.writes.empty());
    }
}

} // namespace
