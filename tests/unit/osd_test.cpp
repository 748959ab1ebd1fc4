/*
 * Checks the on-screen text in three steps: wrapping lines to a number of columns, rendering them
 * as a band of ARGB pixels placed against the picture's rectangle, and blending one band pixel
 * over one picture pixel. The wrap cases are a table run as parameterised tests, while a rendered
 * band is read back by position and held against the font's own bits. The tests share no changing
 * state, so each stands alone.
 */
#include "machine/pc/osd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/fontdat.h"

namespace quelm {
namespace {

using Lines = std::vector<std::string>;
// The first two items and the dot between them fill 13 + 5 + 20 = 38 columns but 39 bytes, so a
// count of bytes would break the 38-column case too early.
const std::string kHint =
    "any key: play  \xc2\xb7  mouse or arrows: aim  \xc2\xb7  S D F: fire  \xc2\xb7  Esc: pause";

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct WrapCase {
    const char* name;
    Lines lines;
    int columns;
    Lines expected;
};

class OsdWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(OsdWrap, BreaksWhereItMust) {
    EXPECT_EQ(osd::wrap(GetParam().lines, GetParam().columns), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OsdWrap,
    ::testing::Values(
        WrapCase{"fits", {"PAUSED"}, 38, {"PAUSED"}},
        WrapCase{
            "hint_whole_items",
            {kHint},
            38,
            {"any key: play  \xc2\xb7  mouse or arrows: aim", "S D F: fire  \xc2\xb7  Esc: pause"}},
        WrapCase{"hint_wide", {kHint}, 78, {kHint}},
        WrapCase{"item_too_long_breaks_at_blanks",
                 {"screenshot saved: quelm-20261225-140000.png"},
                 20,
                 {"screenshot saved:", "quelm-20261225-14000", "0.png"}},
        WrapCase{
            "lines_kept_apart", {"PAUSED", "Ctrl+R abandon"}, 10, {"PAUSED", "Ctrl+R", "abandon"}},
        WrapCase{"a_middle_dot_is_one_column", {"a \xc2\xb7 b"}, 5, {"a \xc2\xb7 b"}}),
    [](const ::testing::TestParamInfo<WrapCase>& c) { return std::string(c.param.name); });

// The pixel of the band at (x, y) of the output.
uint32_t at(const osd::Band& b, int x, int y) {
    // Row by row, b.w pixels each. The caller must keep x and y inside the band.
    return b.argb[static_cast<size_t>(y - b.y) * b.w + (x - b.x)];
}

TEST(Osd, DrawsTheFontsGlyphsAtTheScaleOfThePicture) {
    struct Case {
        PictureScaler::Rect pic;
        int scale;
    } cases[] = {{{0, 0, 320, 240}, 1}, {{80, 0, 1280, 960}, 3}, {{0, 0, 2880, 2160}, 7}};
    for (const Case& c : cases) {
        const osd::Band b = osd::render({"Q"}, c.pic, osd::Place::Middle);
        ASSERT_FALSE(b.empty());
        EXPECT_EQ(b.x, c.pic.x);
        EXPECT_EQ(b.w, c.pic.w);
        const int s = c.scale;
        EXPECT_EQ(b.h, 14 * s) << "three pixels of padding above and below the glyph";
        EXPECT_EQ(b.y, c.pic.y + (c.pic.h - b.h) / 2);
        // The one glyph, centred, every font pixel an s x s square.
        const uint8_t* rows = &FONT_DATA[8 * ('Q' - 0x21)];
        // At scale 3 the band is 42 rows high and starts at y = (960 - 42) / 2 = 459, so the glyph
        // starts at x = 80 + (1280 - 24) / 2 = 708 and y = 459 + 9 = 468.
        const int x0 = b.x + (b.w - 8 * s) / 2, y0 = b.y + 3 * s;
        for (int r = 0; r < 8; r++)
            for (int p = 0; p < 8; p++) {
                // Bit 7 of a font byte is the leftmost pixel.
                const bool lit = (rows[r] >> (7 - p)) & 1;
                // One d steps both ways, so the diagonal of each square is sampled: 7 of its 49
                // pixels at scale 7.
                for (int d = 0; d < s; d++)
                    EXPECT_EQ(at(b, x0 + p * s + d, y0 + r * s + d),
                              lit ? osd::kText : osd::kBackground)
                        << "scale " << s << " row " << r << " column " << p;
            }
        EXPECT_EQ(at(b, b.x, b.y), osd::kBackground);
    }
}

TEST(Osd, SmallLettersAreCapitalsAndAnUnknownCharacterIsABlank) {
    const PictureScaler::Rect pic{0, 0, 320, 240};
    EXPECT_EQ(osd::render({"paused"}, pic, osd::Place::Top),
              osd::render({"PAUSED"}, pic, osd::Place::Top));
    EXPECT_EQ(osd::render({"A~B"}, pic, osd::Place::Top),
              osd::render({"A B"}, pic, osd::Place::Top));
    EXPECT_EQ(osd::render({"A\xff"}, pic, osd::Place::Top),
              osd::render({"A "}, pic, osd::Place::Top))
        << "a broken UTF-8 byte is one blank";
    EXPECT_TRUE(osd::drawable(U'z'));
    EXPECT_TRUE(osd::drawable(0xb7));
    EXPECT_FALSE(osd::drawable(U'~'));
}

TEST(Osd, TheBandSitsAtItsPlaceAndGrowsWithItsLines) {
    const PictureScaler::Rect pic{10, 20, 640, 480};
    const osd::Band top = osd::render({"A"}, pic, osd::Place::Top);
    const osd::Band bottom = osd::render({"A", "B"}, pic, osd::Place::Bottom);
    EXPECT_EQ(top.y, 20);
    EXPECT_EQ(bottom.y + bottom.h, 20 + 480);
    EXPECT_EQ(bottom.h, top.h + 10) << "one line of ten font pixels more";
    EXPECT_TRUE(osd::render({}, pic, osd::Place::Top).empty());
    EXPECT_TRUE(osd::render({"A"}, {}, osd::Place::Top).empty());
}

TEST(Osd, BlendsTheBandOverThePicture) {
    EXPECT_EQ(osd::over(0x123456, osd::kText), 0xffffffu);
    EXPECT_EQ(osd::over(0xabcdef, 0x00ffffffu), 0xabcdefu);
    const uint32_t dimmed = osd::over(0xffffff, osd::kBackground);
    // In whole numbers 255 * 79 / 256 is 78; the division rounds down.
    EXPECT_EQ(dimmed & 0xff, 0xffu * (256 - 177) / 256) << "70% black over white";
}

} // namespace
} // namespace quelm
