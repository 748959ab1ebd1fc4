#include "machine/pc/osd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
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

// A page's font pixel, from the picture's height in CSS pixels: the
// window's rule there, never under 12 CSS pixels for the 8 rows of a glyph.
TEST(Osd, APagesFontIsChosenInCssPixels) {
    struct Case {
        const char* what;
        int picture_h; // device pixels
        double ratio;  // device pixels a CSS pixel
        int scale;
    } cases[] = {
        {"an upright phone at 2x", 562, 2, 3}, {"an upright phone at 3x", 844, 3, 5},
        {"a 640x480 frame", 480, 1, 2},        {"a 1280x960 desktop: the window's", 960, 1, 3},
        {"the same at 2x", 1920, 2, 6},        {"a 4K desktop", 2160, 1, 7},
    };
    for (const Case& c : cases) {
        const int s = osd::page_font_scale(c.picture_h, c.ratio);
        EXPECT_EQ(s, c.scale) << c.what;
        EXPECT_GE(8 * s / c.ratio, osd::kMinFontCss) << c.what;
        EXPECT_EQ(osd::render({"Q"}, {0, 0, 4 * c.picture_h / 3, c.picture_h}, osd::Place::Top,
                              osd::Align::Centre, s)
                      .h,
                  14 * s)
            << c.what;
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
    // A text screen's lines start one character in from the left edge.
    const osd::Band left = osd::render({"A"}, pic, osd::Place::Top, osd::Align::Left);
    const int s = osd::font_scale(pic.h), x0 = 8 * s;
    bool lit_left = false, lit_past = false;
    for (int y = 0; y < left.h; y++)
        for (int x = 0; x < left.w; x++)
            if (left.argb[static_cast<size_t>(y) * left.w + x] == osd::kText)
                (x >= x0 && x < x0 + 8 * s ? lit_left : lit_past) = true;
    EXPECT_TRUE(lit_left && !lit_past) << "the glyph in the first column after the margin";
    EXPECT_TRUE(osd::render({"A"}, {}, osd::Place::Top).empty());
}

TEST(Osd, BlendsTheBandOverThePicture) {
    EXPECT_EQ(osd::over(0x123456, osd::kText), 0xffffffu);
    EXPECT_EQ(osd::over(0xabcdef, 0x00ffffffu), 0xabcdefu);
    EXPECT_EQ(osd::over(0xffffff, 0x80000000u), 0x7e7e7eu) << "half black over white";
}

// WCAG's relative luminance of an sRGB colour, and the contrast ratio of two.
double luminance(uint32_t rgb) {
    double l = 0;
    const double weight[3] = {0.2126, 0.7152, 0.0722};
    for (int c = 0; c < 3; c++) {
        const double v = ((rgb >> (16 - 8 * c)) & 0xff) / 255.0;
        l += weight[c] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return l;
}
double contrast(uint32_t a, uint32_t b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Over any picture, the band's letters read and the picture's do not: the
// brightest picture under a band is white, and the picture's own text is at
// most white on black.
TEST(Osd, TheBandsTextReadsAndThePicturesUnderItDoesNot) {
    const uint32_t band_over_white = osd::over(0xffffff, osd::kBackground);
    const uint32_t band_over_black = osd::over(0x000000, osd::kBackground);
    const uint32_t text = osd::over(0xffffff, osd::kText);
    // WCAG's enhanced contrast for text, where the band is at its brightest.
    EXPECT_GE(contrast(text, band_over_white), 7.0);
    // The picture's white letters on black, seen through the band: so close to
    // the band's own black that they do not show as letters behind its text.
    EXPECT_LE(contrast(band_over_white, band_over_black), 1.2);
}

// What each band says as a run goes: a step a row, done to one Bands that
// the window and the page share, and what the middle and the foot then say.
TEST(Bands, SayWhatTheGameAndTheMachineAreAt) {
    constexpr uint8_t kCtrlS = 0x13;
    const Lines none, paused = osd::kPaused, frozen = osd::kFrozen, hint{kHint};
    struct Step {
        const char* what;
        std::function<void(osd::Bands&)> act;
        bool unfocused, held;
        double now_ms;
        Lines middle, foot;
    };
    auto mode = [](GameMode m) { return [m](osd::Bands& b) { b.game_mode(m, 0); }; };
    auto key = [](uint8_t c) { return [c](osd::Bands& b) { b.key_read(c); }; };
    auto nothing = [](osd::Bands&) {};
    const std::vector<Step> run = {
        {"the title of a first start", nothing, false, false, 0, none, hint},
        {"the focus lost on the title", nothing, true, false, 0, frozen, hint},
        {"the game starts", mode(GameMode::Play), false, false, 0, none, none},
        {"its pause", mode(GameMode::Paused), false, false, 0, paused, none},
        {"Ctrl+S read in the pause", key(kCtrlS), false, false, 0, paused, none},
        {"the pause left: the sound switched", mode(GameMode::Play), false, false, 0, none,
         osd::kSoundOff},
        {"still said before two seconds", nothing, false, false, osd::kNoticeMs - 1, none,
         osd::kSoundOff},
        {"gone after", nothing, false, false, osd::kNoticeMs, none, none},
        {"a pause left with another key", mode(GameMode::Paused), false, false, 0, paused, none},
        {"... says nothing of the sound", mode(GameMode::Play), false, false, 0, none, none},
        {"back on the title: no hint again", mode(GameMode::Title), false, false, 0, none, none},
    };
    osd::Bands b(true);
    for (const Step& s : run) {
        s.act(b);
        EXPECT_EQ(b.middle(s.unfocused, s.held), s.middle) << s.what;
        EXPECT_EQ(b.foot(s.now_ms), s.foot) << s.what;
    }
}

TEST(Bands, TheHintGoesAtTheFirstKeyTheGameReads) {
    osd::Bands b(true);
    EXPECT_EQ(b.foot(0), Lines{kHint});
    b.key_read('a');
    EXPECT_EQ(b.foot(0), Lines{}) << "the title stays, the hint goes";
    EXPECT_EQ(osd::Bands(false).foot(0), Lines{}) << "no hint after a first start";
}

TEST(Bands, ATouchedPageSaysTheFingersWords) {
    osd::Bands b(true);
    b.touched();
    EXPECT_EQ(b.foot(0), osd::kTouchHint);
    EXPECT_EQ(b.middle(true, false), osd::kTouchFrozen);
    b.game_mode(GameMode::Paused, 0);
    EXPECT_EQ(b.middle(false, false), osd::kTouchPaused);
    osd::Bands keys(true);
    keys.game_mode(GameMode::Paused, 0);
    EXPECT_EQ(keys.middle(false, false), osd::kPaused) << "untouched: the keys' words";
}

TEST(Bands, ARunStartedSilentSaysSoundOnAtItsFirstSwitch) {
    osd::Bands b;
    b.tell(event::Start{1, 8, 1, 0, "quelm.SCR"});
    b.game_mode(GameMode::Paused, 0);
    b.key_read(0x13);
    b.game_mode(GameMode::Play, 0);
    EXPECT_EQ(b.foot(0), osd::kSoundOn);
}

TEST(Bands, AViewersPauseIsItsOwnAndItsLineTakesTheFoot) {
    osd::Bands b(true);
    b.become_viewer();
    b.viewer_line("run.replay  0:05 / 1:00");
    EXPECT_EQ(b.foot(0), Lines{"run.replay  0:05 / 1:00"}) << "never the game's hint";
    EXPECT_EQ(b.middle(false, true), osd::kViewerPaused) << "held by the viewer";
    b.game_mode(GameMode::Paused, 0);
    EXPECT_EQ(b.middle(false, false), osd::kViewerPaused) << "the recorded run's own pause";
    EXPECT_EQ(b.middle(true, false), osd::kFrozen);
    b.notice({"screenshot saved: a.png"}, 0);
    EXPECT_EQ(b.foot(0), Lines{"screenshot saved: a.png"}) << "a notice before the line";
}

// A live run's line: at the foot of the title (under the first start's
// hint) and of the pause, never over the play; the stop said once, then gone.
TEST(Bands, ALiveRunSaysSoOnTheTitleAndInThePauseUntilItsStreamStops) {
    osd::Bands b(true);
    b.live(true);
    EXPECT_EQ(b.foot(0), (Lines{kHint, osd::kLive.front()})) << "the hint and the live line";
    b.key_read('a');
    EXPECT_EQ(b.foot(0), osd::kLive) << "the hint gone, the run still live";
    b.game_mode(GameMode::Play, 0);
    EXPECT_EQ(b.foot(0), Lines{}) << "nothing over the play";
    b.game_mode(GameMode::Paused, 0);
    EXPECT_EQ(b.foot(0), osd::kLive);
    EXPECT_EQ(b.middle(false, false), osd::kPaused) << "the pause's own band as ever";
    b.live(false);
    b.notice(osd::kLiveStopped, 0);
    EXPECT_EQ(b.foot(0), osd::kLiveStopped);
    EXPECT_EQ(b.foot(osd::kNoticeMs), Lines{}) << "said once, and the live line is gone";
    b.game_mode(GameMode::Title, 0);
    EXPECT_EQ(b.foot(0), Lines{});
}

} // namespace
} // namespace quelm
