// Text output: glyphs toggled into the frame buffer on a grid of 8x8 cells,
// numbers drawn right to left, the score digits on cleared cells.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/fontdat.h"
#include "support/game_fixture.h"

namespace quelm::test {
namespace {

class TextTest : public GuardedGameFixture {
protected:
    // The cell at text column cx, row cy as it is on the screen.
    std::vector<uint8_t> cell(int cx, int cy) {
        std::vector<uint8_t> v;
        for (int r = 0; r < 8; r++)
            for (int p = 0; p < 8; p++) v.push_back(at(8 * cx + p, 8 * cy + r));
        return v;
    }
    // Character c toggled in colour onto a cell that held `under`.
    static std::vector<uint8_t> glyph_on(char c, uint8_t color, std::vector<uint8_t> under) {
        for (int r = 0; r < 8; r++)
            for (int p = 0; p < 8; p++)
                if (FONT_DATA[8 * (c - 0x21) + r] & (0x80 >> p)) under[8 * r + p] ^= color;
        return under;
    }
    void fill_cells(int row, uint8_t value) { std::fill_n(vram() + 320 * 8 * row, 320 * 8, value); }
    // The digits of row `row` as drawn on black cells from column 0 to 39:
    // a digit where a cell holds exactly a digit's glyph on 0, '?' elsewhere.
    std::string read_row(int row, uint8_t color) {
        std::string s;
        for (int cx = 0; cx < 40; cx++) {
            char found = '?';
            for (char d = '0'; d <= '9'; d++)
                if (cell(cx, row) == glyph_on(d, color, std::vector<uint8_t>(64, 0))) found = d;
            s += found;
        }
        return s;
    }
};

TEST_F(TextTest, ResFontExpandsEachBitToAByte) {
    for (unsigned k = 0; k < FONT_GLYPHS; k++)
        for (unsigned r = 0; r < 8; r++)
            for (unsigned p = 0; p < 8; p++)
                ASSERT_EQ(g.text.font_image[64 * k + 8 * r + p],
                          (FONT_DATA[8 * k + r] >> (7 - p)) & 1 ? 128 : 0);
}

TEST_F(TextTest, Put1cTogglesTheGlyphInTheLowFourBitsOfTheColour) {
    fill_cells(3, 0x21);
    g.text.GOTOXY(5, 3);
    g.text.setccolor(0x16); // only the low four bits count: 6
    g.text.put1c('A');
    EXPECT_EQ(cell(5, 3), glyph_on('A', 6, std::vector<uint8_t>(64, 0x21)));
    EXPECT_EQ(g.text.char_x, 5); // put1c leaves the cursor where it is
    EXPECT_EQ(cell(4, 3), std::vector<uint8_t>(64, 0x21));
    EXPECT_EQ(cell(6, 3), std::vector<uint8_t>(64, 0x21));
}

TEST_F(TextTest, OnlyCharactersFromExclamationMarkToZHaveGlyphs) {
    g.text.setccolor(7);
    for (const int c : {0x21, 0x5a}) {
        g.frame.gclear(0);
        g.text.GOTOXY(1, 1);
        g.text.put1c(static_cast<uint8_t>(c));
        EXPECT_NE(cell(1, 1), std::vector<uint8_t>(64, 0)) << c;
    }
    g.frame.gclear(0);
    for (const int c : {0x00, 0x20, 0x5b, 0x5f, 0x61, 0x7a, 0x7f, 0xff}) {
        g.text.GOTOXY(1, 1);
        g.text.put1c(static_cast<uint8_t>(c));
    }
    EXPECT_EQ(screen(), std::vector<uint8_t>(64000, 0));
}

TEST_F(TextTest, PutstrSkipsSpacesAndLowerCaseWithoutBlankingThem) {
    fill_cells(2, 0x30);
    g.text.setccolor(1);
    g.text.GOTOXY(10, 2);
    g.text.putstr("A b_C");
    EXPECT_EQ(g.text.char_x, 15);
    const std::vector<uint8_t> blank(64, 0x30);
    EXPECT_EQ(cell(10, 2), glyph_on('A', 1, blank));
    for (int cx : {11, 12, 13}) EXPECT_EQ(cell(cx, 2), blank) << cx;
    EXPECT_EQ(cell(14, 2), glyph_on('C', 1, blank));
}

TEST_F(TextTest, TextDrawnTwiceIsGoneAgain) {
    std::mt19937 rng(7);
    for (int i = 0; i < 64000; i++) vram()[i] = static_cast<uint8_t>(rng());
    const std::vector<uint8_t> before = screen();
    for (int pass = 0; pass < 2; pass++) {
        g.text.setccolor(5);
        g.text.GOTOXY(0, 0);
        g.text.putstr("!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFG");
        g.text.GOTOXY(3, 24);
        g.text.putstr("HIJKLMNOPQRSTUVWXYZ round 1");
        g.text.GOTOXY(39, 12);
        g.text.putvar(65535, 5);
    }
    EXPECT_EQ(screen(), before);
}

TEST_F(TextTest, PutvarDrawsExactlyNDigitsLeftwardsFromTheCursor) {
    g.text.setccolor(2);
    g.text.GOTOXY(10, 4);
    g.text.putvar(7, 3);
    EXPECT_EQ(read_row(4, 2).substr(8, 3), "007");
    EXPECT_EQ(read_row(4, 2).substr(0, 8), std::string(8, '?')); // untouched, still black...
    EXPECT_EQ(cell(7, 4), std::vector<uint8_t>(64, 0));          // ...as every other cell
    EXPECT_EQ(g.text.char_x, 7);
    g.text.GOTOXY(39, 5);
    g.text.putlvar(4000000000u, 10);
    EXPECT_EQ(read_row(5, 2).substr(30), "4000000000");
    g.text.GOTOXY(20, 6);
    g.text.putvar(123, 2); // only the last two digits
    EXPECT_EQ(read_row(6, 2).substr(18, 3), "?23");
}

TEST_F(TextTest, ANumberRunningPastTheLeftEdgeIsCutThere) {
    g.text.setccolor(3);
    g.text.GOTOXY(1, 9);
    g.text.putvar(12345, 5);
    EXPECT_EQ(read_row(9, 3).substr(0, 2), "45");
    // Nothing else anywhere: the digits beyond the edge have no cell.
    for (int p = 0; p < 8; p++)
        for (int r = 0; r < 8; r++) at(p, 72 + r) = at(8 + p, 72 + r) = 0;
    EXPECT_EQ(screen(), std::vector<uint8_t>(64000, 0));
    g.text.GOTOXY(0, 25); // below the grid
    g.text.putstr("OFF");
    g.text.GOTOXY(40, 3); // right of it
    g.text.putstr("OFF");
    EXPECT_EQ(screen(), std::vector<uint8_t>(64000, 0));
    EXPECT_TRUE(m.guards_intact());
}

// putscr(v) from column 20: the significant digits, at most seven, each on a
// cell cleared first; the cells left of them untouched.
struct ScoreCase {
    uint32_t v;
    const char* digits; // as they read from the left, ending in column 20
};

class Putscr : public TextTest, public ::testing::WithParamInterface<ScoreCase> {};

TEST_P(Putscr, DrawsTheSignificantDigitsOnBlackCells) {
    const ScoreCase& c = GetParam();
    fill_cells(0, 0x55); // whatever the score line held before
    g.text.setccolor(6);
    g.text.GOTOXY(20, 0);
    g.text.putscr(c.v);
    const std::string want =
        std::string(21 - std::strlen(c.digits), '?') + c.digits + std::string(19, '?');
    EXPECT_EQ(read_row(0, 6), want);
    for (int cx = 0; cx < 21 - static_cast<int>(std::strlen(c.digits)); cx++)
        ASSERT_EQ(cell(cx, 0), std::vector<uint8_t>(64, 0x55)) << "column " << cx;
    EXPECT_EQ(g.text.char_x, 20 - std::strlen(c.digits));
    EXPECT_EQ(g.frame.vclear_req, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Values, Putscr,
    ::testing::Values(ScoreCase{0, ""}, ScoreCase{5, "5"}, ScoreCase{305, "305"},
                      ScoreCase{100, "100"}, ScoreCase{65535, "65535"}, ScoreCase{65536, "65536"},
                      ScoreCase{9999999, "9999999"}, ScoreCase{12345678, "2345678"},
                      ScoreCase{10000000, "0000000"}, ScoreCase{4294967295u, "4967295"}));

TEST_F(TextTest, PutscrOverTheZerosOfTheScoreLine) {
    g.text.setccolor(7);
    g.text.GOTOXY(2, 0);
    g.text.putstr("0000000");
    g.text.GOTOXY(8, 0);
    g.text.putscr(305);
    EXPECT_EQ(read_row(0, 7).substr(0, 10), "??0000305?");
}

} // namespace
} // namespace quelm::test
