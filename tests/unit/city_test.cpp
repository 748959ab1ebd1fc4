// The ground: both layouts and their slots, the ground drawn without gaps, and
// the cities from hit to ruin.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "support/game_fixture.h"

using namespace quelm;
using namespace quelm::test;

namespace {

class CityTest : public GameTest {
protected:
    void layout(uint8_t three, uint16_t round = 1) {
        g.round = round;
        g.three_base_mode = three;
        g.city.init_ground();
        g.base.init_base();
    }
};

struct Slot {
    int target_x, target_y;
    bool base;
    int index, x;    // occupant and its record's sprite column
    int left, right; // pixels its ground piece or base picture covers
};

// From the layout tables: three bases and nine slots, two bases and eight.
const std::vector<Slot> THREE = {
    {23, 175, true, 0, 71, 2, 47},       {61, 187, false, 0, 84, 48, 77},
    {91, 187, false, 1, 99, 78, 107},    {121, 187, false, 2, 114, 108, 137},
    {159, 175, true, 1, 139, 138, 183},  {197, 187, false, 3, 152, 184, 213},
    {227, 187, false, 4, 167, 214, 243}, {257, 187, false, 5, 182, 244, 273},
    {295, 175, true, 2, 207, 274, 319},
};
const std::vector<Slot> TWO = {
    {23, 187, false, 0, 65, 10, 39},     {65, 175, true, 0, 92, 44, 89},
    {107, 187, false, 1, 107, 94, 123},  {141, 187, false, 2, 124, 128, 157},
    {175, 187, false, 3, 141, 162, 191}, {209, 187, false, 4, 158, 196, 225},
    {251, 175, true, 1, 185, 230, 275},  {293, 187, false, 5, 200, 280, 309},
};

TEST_F(CityTest, TheTwoLayouts) {
    for (const uint8_t three : {1, 0}) {
        layout(three);
        const std::vector<Slot>& want = three ? THREE : TWO;
        ASSERT_EQ(g.city.maxtarget, want.size());
        EXPECT_EQ(g.city.maxcity, 6);
        EXPECT_EQ(g.city.maxbase, three ? 3 : 2);
        EXPECT_EQ(g.city.citynum, 6);
        for (size_t i = 0; i < want.size(); i++) {
            const Slot& s = want[i];
            EXPECT_EQ(g.city.target_x[i], s.target_x) << i;
            EXPECT_EQ(g.city.target_y[i], s.target_y) << i;
            const uint8_t e = g.city.slot_order[i];
            EXPECT_EQ((e & 0x80) != 0, s.base) << i;
            EXPECT_EQ(e & 127, s.index) << i;
            if (s.base) {
                EXPECT_EQ(g.city.bases[s.index].x, s.x) << i;
                EXPECT_EQ(g.city.bases[s.index].state, BASE_READY);
                // The picture is 23 columns wide, its right edge at x.
                EXPECT_EQ(2 * (s.x - 22 - 48), s.left) << i;
                EXPECT_EQ(2 * (s.x - 48) + 1, s.right) << i;
            } else {
                EXPECT_EQ(g.city.cities[s.index].x, s.x) << i;
                EXPECT_EQ(g.city.cities[s.index].state, CITY_OK);
                // The ground piece, 15 columns, stands two columns right of the city.
                EXPECT_EQ(2 * (s.x + 2 - 14 - 48), s.left) << i;
                EXPECT_EQ(2 * (s.x + 2 - 48) + 1, s.right) << i;
            }
        }
    }
}

TEST_F(CityTest, GroundCoversTheWholeWidth) {
    // Solid stand-ins for the pictures, one bit each, so that every piece shows
    // where it lands and any overlap shows as a mix.
    std::vector<uint8_t> gnd(30 * 12, 0x20), base(46 * 16, 0x40), city1(22 * 11, 0x10),
        city2(22 * 4, 0x80);
    for (const uint8_t three : {1, 0}) {
        layout(three);
        g.city.gnd = gnd.data();
        g.city.base_image = base.data();
        g.city.city1 = city1.data();
        g.city.city2 = city2.data();
        g.city.cities[4].state = CITY_RUINED;
        g.frame.gclear(0);
        g.city.draw_ground();
        std::set<int> pieces;
        for (const Slot& s : three ? THREE : TWO)
            for (int x = s.left; x <= s.right; x++) pieces.insert(x);
        if (three) pieces.insert({0, 1}); // the clipped ground column left of base 0
        for (int y = 188; y <= 189; y++)
            for (int x = 0; x < 320; x++) {
                // A city stands in its piece's hollow, down to row 189.
                const uint8_t v = px(x, y) & ~0x90;
                if (pieces.count(x))
                    EXPECT_TRUE(v == 0x20 || v == 0x40) << "x " << x << " y " << y << " " << int(v);
                else
                    EXPECT_EQ(v, 5) << "x " << x << " y " << y; // the single pixels
            }
        for (int y = 190; y < 200; y++)
            for (int x = 0; x < 320; x++) {
                const uint8_t v = px(x, y);
                ASSERT_TRUE(v == 5 || v == (5 | 0x20) || v == (5 | 0x40)) << x << "," << y;
            }
        // Standing cities on rows 179..189, ruins on 186..189, bases from row 174.
        const CITYREC& ruin = g.city.cities[4];
        const CITYREC& standing = g.city.cities[3];
        EXPECT_EQ(px(2 * (standing.x - 48), 179), 0x10);
        EXPECT_EQ(px(2 * (standing.x - 48), 178), 0);
        EXPECT_EQ(px(2 * (ruin.x - 48), 185), 0);
        EXPECT_EQ(px(2 * (ruin.x - 48), 186), 0x80);
        EXPECT_EQ(px(2 * (g.city.bases[0].x - 48), 174), 0x40);
        EXPECT_EQ(px(2 * (g.city.bases[0].x - 48), 173), 0);
    }
}

TEST_F(CityTest, AHitCityBurnsTenStepsThenFalls) {
    layout(1);
    std::vector<uint8_t> city1(22 * 11, 0x10), city2(22 * 4, 0x80);
    g.city.city1 = city1.data();
    g.city.city2 = city2.data();
    g.frame.gclear(0);
    g.city.draw_ground();
    const int left = 2 * (g.city.cities[1].x - 10 - 48);
    g.city.hit_city(2); // city 1
    EXPECT_EQ(g.city.cities[1].state, CITY_HIT);
    for (int step = 1; step <= 10; step++) {
        EXPECT_EQ(g.city.citynum, 6) << step; // still counted while it burns
        g.city.hit_city(2);                   // a second hit changes nothing
        g.city.city();
    }
    EXPECT_EQ(g.city.cities[1].state, CITY_RUINED);
    EXPECT_EQ(g.city.citynum, 5);
    // The standing picture is toggled off and the ruins on.
    for (int y = 179; y < 190; y++)
        for (int x = left; x < left + 22; x++)
            ASSERT_EQ(px(x, y) & 0x90, y >= 186 ? 0x80 : 0) << x << "," << y;
    g.city.hit_city(2);
    for (int step = 0; step < 20; step++) g.city.city();
    EXPECT_EQ(g.city.cities[1].state, CITY_RUINED);
    EXPECT_EQ(g.city.citynum, 5);
}

TEST_F(CityTest, BaseSlotsGoToTheBase) {
    for (const uint8_t three : {1, 0}) {
        layout(three);
        const std::vector<Slot>& slots = three ? THREE : TWO;
        for (size_t i = 0; i < slots.size(); i++) {
            if (!slots[i].base) continue;
            g.city.hit_city(static_cast<uint8_t>(i));
            EXPECT_EQ(g.city.bases[slots[i].index].state, BASE_HIT);
        }
        for (const CITYREC& c : g.city.cities) EXPECT_EQ(c.state, CITY_OK);
    }
}

TEST_F(CityTest, LayoutCarriesOverWithinAGame) {
    layout(1);
    g.city.cities[3].state = CITY_RUINED;
    g.city.citynum = 5;
    layout(0, 2); // round 2: another mode changes nothing either
    EXPECT_EQ(g.city.maxtarget, 9);
    EXPECT_EQ(g.city.cities[3].state, CITY_RUINED);
    EXPECT_EQ(g.city.citynum, 5);
    layout(1, 1); // a new game builds it again
    EXPECT_EQ(g.city.cities[3].state, CITY_OK);
    EXPECT_EQ(g.city.citynum, 6);
    layout(0, 0); // and so does attract play
    EXPECT_EQ(g.city.maxtarget, 8);
}

} // namespace
