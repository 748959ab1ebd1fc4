// The drawings: sizes and colour codes, the burst discs, the base's stock
// silhouettes and the xor trick that takes them off, and what the other
// modules rely on in the pictures (footings, centres, collision points).
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "data/bombrdat.h"
#include "data/citydat.h"
#include "data/expdat.h"
#include "data/fontdat.h"
#include "data/gnddat.h"
#include "support/game_fixture.h"

namespace quelm::test {
namespace {

struct Packed {
    const uint8_t* data;
    unsigned w, h;
    uint8_t code(unsigned x, unsigned y) const {
        const uint8_t b = data[y * w + x / 2];
        return (x & 1) ? (b & 15) : (b >> 4);
    }
};

struct ImageCase {
    const char* name;
    Packed img;
    unsigned w, h;           // as the game uses them
    std::set<uint8_t> codes; // every colour code besides the background
};

const ImageCase images[] = {
    {"CITY1", {CITY1, CITY1_W, CITY1_H}, 11, 11, {1, 4}},
    {"CITY2", {CITY2, CITY2_W, CITY2_H}, 11, 4, {2, 4, 6}},
    {"GND", {GND, GND_W, GND_H}, 15, 12, {3}},
    {"BASE", {BASE, BASE_W, BASE_H}, 23, 16, {1, 3}},
    {"ABM1", {ABM1, ABM1_W, ABM1_H}, 2, 4, {2}},
    {"ABM2", {ABM2, ABM2_W, ABM2_H}, 2, 4, {2}},
    {"ABM", {ABM, ABM_W, ABM_H}, 2, 4, {1}},
    {"AIM", {AIM, AIM_W, AIM_H}, 4, 7, {1}},
    {"TMARK", {TMARK, TMARK_W, TMARK_H}, 4, 7, {2}},
    {"LOWMSG", {LOWMSG, LOWMSG_W, LOWMSG_H}, 12, 8, {2}},
    {"OUTMSG", {OUTMSG, OUTMSG_W, OUTMSG_H}, 12, 8, {2}},
    {"RBMBR", {RBMBR, RBMBR_W, RBMBR_H}, 12, 6, {4, 5}},
    {"LBMBR", {LBMBR, LBMBR_W, LBMBR_H}, 12, 6, {4, 5}},
    {"SBOMB01", {SBOMB01, SBOMB01_W, SBOMB01_H}, 3, 4, {2, 3}},
    {"SBOMB02", {SBOMB02, SBOMB02_W, SBOMB02_H}, 3, 4, {2, 3}},
    {"SBOMB11", {SBOMB11, SBOMB11_W, SBOMB11_H}, 3, 4, {2, 3}},
    {"SBOMB12", {SBOMB12, SBOMB12_W, SBOMB12_H}, 3, 4, {2, 3}},
    {"EXP2", {EXP2, EXP2_W, EXP2_H}, 4, 5, {7}},
    {"EXP4", {EXP4, EXP4_W, EXP4_H}, 6, 9, {7}},
    {"EXP6", {EXP6, EXP6_W, EXP6_H}, 8, 13, {7}},
    {"EXP8", {EXP8, EXP8_W, EXP8_H}, 10, 15, {7}},
    {"EXP10", {EXP10, EXP10_W, EXP10_H}, 12, 19, {7}},
    {"EXP11", {EXP11, EXP11_W, EXP11_H}, 14, 21, {7}},
    {"EXP12", {EXP12, EXP12_W, EXP12_H}, 16, 25, {7}},
    {"EXP13", {EXP13, EXP13_W, EXP13_H}, 18, 29, {7}},
};

TEST(Images, SizesAndColourCodes) {
    for (const ImageCase& c : images) {
        EXPECT_EQ(c.img.w, c.w) << c.name;
        EXPECT_EQ(c.img.h, c.h) << c.name;
        std::set<uint8_t> used;
        for (unsigned y = 0; y < c.img.h; y++)
            for (unsigned x = 0; x < 2 * c.img.w; x++)
                if (c.img.code(x, y)) used.insert(c.img.code(x, y));
        EXPECT_EQ(used, c.codes) << c.name;
    }
}

// Half widths of the burst discs, from the top row down to the middle one.
const std::vector<unsigned> disc_half_widths[8] = {
    {2, 3, 3},
    {2, 3, 4, 5, 5},
    {0, 4, 5, 6, 7, 7, 7},
    {3, 5, 6, 7, 8, 9, 9, 9},
    {2, 5, 7, 8, 9, 10, 10, 11, 11, 11},
    {4, 7, 8, 10, 11, 11, 12, 12, 13, 13, 13},
    {5, 8, 10, 11, 12, 13, 13, 14, 14, 14, 15, 15, 15},
    {5, 8, 10, 11, 12, 13, 14, 15, 15, 16, 16, 17, 17, 17, 17},
};

TEST(Images, BurstDiscsAreExactlyTheirTables) {
    const Packed discs[8] = {{EXP2, EXP2_W, EXP2_H},    {EXP4, EXP4_W, EXP4_H},
                             {EXP6, EXP6_W, EXP6_H},    {EXP8, EXP8_W, EXP8_H},
                             {EXP10, EXP10_W, EXP10_H}, {EXP11, EXP11_W, EXP11_H},
                             {EXP12, EXP12_W, EXP12_H}, {EXP13, EXP13_W, EXP13_H}};
    for (int s = 0; s < 8; s++) {
        const Packed& d = discs[s];
        const std::vector<unsigned>& hw = disc_half_widths[s];
        ASSERT_EQ(hw.size(), (d.h + 1) / 2) << "stage " << s;
        const int c = static_cast<int>(d.w) - 1;
        for (unsigned k = 0; k < d.h; k++) {
            const int h = static_cast<int>(hw[k < hw.size() ? k : d.h - 1 - k]);
            for (unsigned x = 0; x < 2 * d.w; x++) {
                const int xi = static_cast<int>(x);
                EXPECT_EQ(d.code(x, k), (xi >= c - h && xi <= c + h) ? 7 : 0)
                    << "stage " << s << " row " << k << " pixel " << x;
            }
        }
    }
}

// ---- the base and its stock -------------------------------------------------------

const uint8_t stock_icon_x[14] = {22, 28, 19, 25, 31, 16, 22, 28, 34, 13, 19, 25, 31, 37};
const uint8_t stock_icon_y[14] = {2, 2, 5, 5, 5, 8, 8, 8, 8, 11, 11, 11, 11, 11};

TEST(Images, EachStockSilhouetteHasItsNoseWhereTheTableSays) {
    const Packed base{BASE, BASE_W, BASE_H};
    for (int k = 0; k < 14; k++) {
        const unsigned cx = stock_icon_x[k] - 2u, top = stock_icon_y[k];
        EXPECT_EQ(base.code(cx, top), 1) << "silhouette " << k;
        EXPECT_EQ(base.code(cx, top - 1), 3) << "silhouette " << k; // the mound above it
    }
}

class BaseStock : public GameFixture {
protected:
    void SetUp() override {
        base = g.blit.convgdata(BASE, BASE_W, BASE_H);
        abm1 = g.blit.convgdata(ABM1, ABM1_W, ABM1_H);
        abm2 = g.blit.convgdata(ABM2, ABM2_W, ABM2_H);
    }
    // Takes off (or puts back) silhouette k of the base at column bx, as the
    // base module does when an ABM leaves.
    void toggle_icon(uint8_t bx, int k) {
        g.blit.x_width = 2;
        g.blit.y_width = 4;
        g.blit.gput((stock_icon_x[k] & 1) ? abm1 : abm2,
                    static_cast<uint8_t>(bx + (stock_icon_x[k] + 1) / 2 - 23),
                    static_cast<uint8_t>(174 + stock_icon_y[k]), PXOR);
    }
    GIMAGE base = nullptr, abm1 = nullptr, abm2 = nullptr;
};

TEST_F(BaseStock, EveryIconErasesItsSilhouetteIntoTheMound) {
    for (const uint8_t bx : {71, 92, 139, 185, 207}) {
        g.frame.gclear(0);
        g.blit.x_width = BASE_W;
        g.blit.y_width = BASE_H;
        g.blit.gput(base, bx, 174, POR);
        const std::vector<uint8_t> full = screen();
        const int left = 2 * (bx - 22 - 48);
        for (int k = 13; k >= 0; k--) {
            toggle_icon(bx, k);
            // The silhouette's nose is now mound-coloured.
            EXPECT_EQ(at(left + stock_icon_x[k] - 2, 174 + stock_icon_y[k]), 5) << k;
        }
        // An empty base is a plain mound: the picture's shape in colour 5.
        for (int i = 0; i < 64000; i++)
            ASSERT_EQ(vram()[i], full[i] ? 5 : 0) << "base at " << int(bx) << ", pixel " << i;
        for (int k = 0; k < 14; k++) toggle_icon(bx, k);
        EXPECT_EQ(screen(), full) << "base at " << int(bx);
    }
}

// ---- ground, cities, signs ----------------------------------------------------------

TEST(Images, AStandingCityFillsTheHollowOfItsGroundPiece) {
    // City pixel x lies over ground pixel x + 4, city row r over ground row r - 9.
    const Packed gnd{GND, GND_W, GND_H}, city{CITY1, CITY1_W, CITY1_H};
    for (unsigned r = 0; r < 2; r++)
        for (unsigned x = 0; x < 30; x++) {
            const bool ground = gnd.code(x, r) != 0;
            const bool town = x >= 4 && x < 26 && city.code(x - 4, r + 9) != 0;
            EXPECT_TRUE(ground != town) << "ground row " << r << ", pixel " << x;
        }
    for (unsigned r = 2; r < 12; r++)
        for (unsigned x = 0; x < 30; x++) EXPECT_EQ(gnd.code(x, r), 3);
}

TEST(Images, TheBaseRunsTheFullWidthOnTheGroundRows) {
    const Packed base{BASE, BASE_W, BASE_H};
    for (unsigned r = 14; r < 16; r++)
        for (unsigned x = 0; x < 46; x++) EXPECT_NE(base.code(x, r), 0) << r << "," << x;
}

TEST(Images, AimAndTargetMarkAreCentredOnPixelThreeOfRowThree) {
    for (const Packed& p : {Packed{AIM, AIM_W, AIM_H}, Packed{TMARK, TMARK_W, TMARK_H}}) {
        EXPECT_NE(p.code(3, 0) | p.code(0, 0), 0);
        for (unsigned y = 0; y < 7; y++) {
            EXPECT_EQ(p.code(7, y), 0);
            for (unsigned d = 0; d <= 3; d++) {
                EXPECT_EQ(p.code(3 - d, y), p.code(3 + d, y));
                EXPECT_EQ(p.code(3 - d, y), p.code(3 - d, 6 - y));
            }
        }
    }
}

TEST(Images, BombersAreHitWhereTheirBodiesAre) {
    // The three test points, x - 12, x - 3 and x - 21 on row y + 3, fall on
    // pixels 10, 19 and 1 of the picture for an even x, one further for odd.
    for (const Packed& p : {Packed{RBMBR, RBMBR_W, RBMBR_H}, Packed{LBMBR, LBMBR_W, LBMBR_H}})
        for (unsigned odd = 0; odd < 2; odd++)
            for (unsigned px : {10u, 19u, 1u}) EXPECT_NE(p.code(px + odd, 3), 0) << px + odd;
}

TEST(Images, BombersFaceTheWayTheyFly) {
    // The tail fin, the only part on the top row, is at the back.
    const Packed r{RBMBR, RBMBR_W, RBMBR_H}, l{LBMBR, LBMBR_W, LBMBR_H};
    unsigned r_back = 0, l_back = 0;
    for (unsigned x = 0; x < 12; x++) {
        EXPECT_EQ(r.code(23 - x, 0), 0) << x;
        EXPECT_EQ(l.code(x, 0), 0) << x;
        r_back += r.code(x, 0) != 0;
        l_back += l.code(23 - x, 0) != 0;
    }
    EXPECT_GT(r_back, 0u);
    EXPECT_GT(l_back, 0u);
}

TEST(Images, SmartBombsAreCentredOnTheirPixel) {
    // Drawn from pixel x - 2 (x even) or x - 3 (x odd), rows y - 2 to y + 1.
    EXPECT_NE((Packed{SBOMB01, SBOMB01_W, SBOMB01_H}.code(2, 2)), 0);
    EXPECT_NE((Packed{SBOMB11, SBOMB11_W, SBOMB11_H}.code(3, 2)), 0);
    EXPECT_TRUE(std::equal(SBOMB01, SBOMB01 + 12, SBOMB02));
    EXPECT_TRUE(std::equal(SBOMB11, SBOMB11 + 12, SBOMB12));
}

// ---- the font ------------------------------------------------------------------

TEST(Font, GlyphsAreDistinctAndStandApart) {
    std::set<std::vector<uint8_t>> seen;
    for (unsigned k = 0; k < FONT_GLYPHS; k++) {
        const std::vector<uint8_t> glyph(FONT_DATA + 8 * k, FONT_DATA + 8 * k + 8);
        EXPECT_TRUE(seen.insert(glyph).second) << char(0x21 + k) << " looks like another glyph";
        uint8_t any = 0;
        for (uint8_t row : glyph) any |= row;
        EXPECT_NE(any, 0) << char(0x21 + k);
        EXPECT_EQ(any & 1, 0) << char(0x21 + k) << " touches the next cell";
        EXPECT_EQ(glyph[7], 0) << char(0x21 + k) << " touches the cell below";
    }
}

} // namespace
} // namespace quelm::test
