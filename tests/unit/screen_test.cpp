// The frame buffer's primitives and the palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game.h"
#include "machine/headless/headless.h"
#include "support/game_fixture.h"

using namespace quelm;

namespace {

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { g.scrn.init_scrn(); }

    // The basic colour code a palette entry shows.
    int code_of(uint8_t entry) const {
        const uint8_t* c = m.palette()[entry];
        for (int code = 0; code < 8; code++) {
            const uint8_t* rgb = basic_rgb[color_table16[code]];
            if (c[0] == 4 * rgb[0] && c[1] == 4 * rgb[1] && c[2] == 4 * rgb[2]) return code;
        }
        return -1;
    }

    HeadlessMachine m;
    Game g{m};
};

TEST_F(ScreenTest, BasicColoursComeThroughBothTables) {
    // code: black blue red magenta green cyan yellow white, full intensity 60 of 63
    const uint8_t expect[8][3] = {{0, 0, 0},  {0, 0, 60},  {60, 0, 0},  {60, 0, 60},
                                  {0, 60, 0}, {0, 60, 60}, {60, 60, 0}, {60, 60, 60}};
    for (uint8_t code = 0; code < 16; code++) {
        g.scrn.chgplt(9, code);
        const uint8_t* c = m.palette()[9];
        for (int k = 0; k < 3; k++) EXPECT_EQ(c[k], expect[code & 7][k]) << int(code);
    }
}

struct RowCase {
    uint16_t round;
    unsigned row;
};

class ColortableRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(ColortableRow, ChangesEverySecondRound) {
    EXPECT_EQ(colortable_row(GetParam().round), GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(Table, ColortableRow,
                         ::testing::Values(RowCase{0, 0}, RowCase{1, 0}, RowCase{2, 0},
                                           RowCase{3, 1}, RowCase{4, 1}, RowCase{59, 29},
                                           RowCase{60, 29}, RowCase{61, 0}, RowCase{62, 0},
                                           RowCase{63, 1}, RowCase{65535, 7}));

TEST_F(ScreenTest, RoundSetUpLoadsTheSchemeTwiceAndClears) {
    // The schemes as the game's design tables them, not as colortable holds
    // them: a slip in the table shows here.
    const struct {
        uint16_t round;
        uint8_t row[8];
    } cases[] = {
        {0, {0, 1, 2, 3, 4, 6, 1, 7}},  {7, {1, 0, 2, 3, 4, 6, 1, 7}},
        {20, {7, 1, 2, 3, 4, 6, 1, 0}}, {25, {3, 1, 6, 4, 4, 6, 1, 5}},
        {30, {3, 1, 7, 4, 4, 6, 1, 6}}, {37, {1, 0, 2, 3, 4, 4, 1, 5}},
        {45, {5, 3, 1, 3, 4, 4, 1, 2}}, {56, {3, 1, 6, 3, 4, 4, 1, 5}},
        {60, {3, 1, 7, 3, 4, 4, 1, 6}}, {61, {0, 1, 2, 3, 4, 6, 1, 7}},
    };
    for (const auto& c : cases) {
        const uint16_t round = c.round;
        const uint8_t* row = c.row;
        std::fill(m.framebuffer(), m.framebuffer() + 64000, 9);
        g.round = round;
        g.scrn.init_scrn();
        for (uint8_t i = 0; i < 8; i++) {
            EXPECT_EQ(code_of(i), row[i]) << "round " << round << " entry " << int(i);
            EXPECT_EQ(code_of(static_cast<uint8_t>(i + 8)), row[i]);
        }
        EXPECT_TRUE(std::all_of(m.screen(), m.screen() + 64000, [](uint8_t b) { return b == 0; }));
    }
}

TEST_F(ScreenTest, FlickerChangesEntryFourOnly) {
    g.round = 1;
    g.scrn.init_scrn();
    const int twelve = code_of(12);
    g.scrn.chgplt(4, 6);
    EXPECT_EQ(code_of(4), 6);
    EXPECT_EQ(code_of(12), twelve);
}

TEST_F(ScreenTest, LeavingGivesTheEightBasicColoursAndTheOldMode) {
    g.round = 9; // a scheme far from the basic colours
    g.scrn.init_scrn();
    g.frame.gend();
    for (uint8_t i = 0; i < 8; i++) EXPECT_EQ(code_of(i), i);
    EXPECT_FALSE(m.in_graphics());
}

TEST_F(ScreenTest, RowOffsets) {
    for (int y = 0; y < 200; y++) EXPECT_EQ(g.frame._vadr_[y], 320 * y);
}

// What a pending fill leaves: the bytes set to `value` inside the rectangle.
static std::vector<uint8_t> filled(uint16_t at, int wx, int wy, uint8_t value, uint8_t ground) {
    std::vector<uint8_t> v(64000, ground);
    for (int r = 0; r < wy; r++)
        for (int x = 0; x < wx; x++) v[at + 320 * r + x] = value;
    return v;
}

TEST_F(ScreenTest, PendingFillWaitsAndOnlyTheLastOneCounts) {
    std::fill(m.framebuffer(), m.framebuffer() + 64000, 1);
    g.frame.setvcasm(320 * 10 + 5, 8, 3, 7);
    g.frame.setvcasm(320 * 50 + 100, 4, 2, 9);
    EXPECT_EQ(g.frame.vclear_req, 1);
    // Nothing happens until the fill is carried out.
    EXPECT_TRUE(std::all_of(m.screen(), m.screen() + 64000, [](uint8_t b) { return b == 1; }));
    g.frame.vclear();
    EXPECT_EQ(g.frame.vclear_req, 0);
    EXPECT_EQ(std::vector<uint8_t>(m.screen(), m.screen() + 64000),
              filled(320 * 50 + 100, 4, 2, 9, 1));
    // Once done it is not done again.
    std::fill(m.framebuffer(), m.framebuffer() + 64000, 2);
    g.frame.vclear();
    EXPECT_TRUE(std::all_of(m.screen(), m.screen() + 64000, [](uint8_t b) { return b == 2; }));
}

TEST_F(ScreenTest, FillOfTheGroundStripAndAFillPastTheEnd) {
    g.frame.setvcasm(g.frame._vadr_[190], 320, 10, 5);
    g.frame.vclear();
    EXPECT_EQ(std::vector<uint8_t>(m.screen(), m.screen() + 64000),
              filled(320 * 190, 320, 10, 5, 0));
    // A rectangle running off the bottom stops at the buffer's end.
    g.frame.setvcasm(320 * 198, 320, 5, 3);
    g.frame.vclear();
    EXPECT_EQ(m.screen()[63999], 3);
}

TEST_F(ScreenTest, PlotAndClear) {
    g.frame.gclear(6);
    g.frame.gplot(319, 199, 2);
    g.frame.gplot(0, 0, 3);
    EXPECT_EQ(m.screen()[63999], 2);
    EXPECT_EQ(m.screen()[0], 3);
    EXPECT_EQ(m.screen()[1], 6);
}

// A machine may keep its frame buffer anywhere (the guarded one of the tests
// does): a plotted pixel lands in the buffer the game draws into.
using quelm::test::GuardedGameFixture;

TEST_F(GuardedGameFixture, PlotGoesIntoTheFrameBufferTheGameDrawsIn) {
    g.frame.gplot(319, 199, 2);
    g.frame.gplot(17, 190, 5);
    g.frame.gplot(320, 0, 7); // off the screen: nowhere
    EXPECT_EQ(at(319, 199), 2);
    EXPECT_EQ(at(17, 190), 5);
    EXPECT_EQ(at(0, 1), 0);
    EXPECT_TRUE(m.guards_intact());
}

} // namespace
