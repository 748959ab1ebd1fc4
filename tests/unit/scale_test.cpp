// The real machine's picture scaler: 320x200 shown at 4:3, letterboxed, with
// a whole-number blow-up before the smooth stretch.
#include "machine/pc/scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace quelm {
namespace {

constexpr int W = PictureScaler::kWidth, H = PictureScaler::kHeight;

struct LayoutCase {
    int out_w, out_h;
    PictureScaler::Rect pic;
    int k;
    Scaling mode = Scaling::Sharp;
};

const char* mode_name(Scaling m) {
    return m == Scaling::Sharp ? "sharp" : m == Scaling::Integer ? "integer" : "nearest";
}

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.out_w << "x" << c.out_h << " " << mode_name(c.mode);
}

class ScaleLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ScaleLayout, LargestFourByThreeAreaCentredWithWholeBlowUp) {
    const LayoutCase& c = GetParam();
    PictureScaler s;
    s.set_mode(c.mode);
    s.layout(c.out_w, c.out_h);
    const PictureScaler::Rect p = s.picture();
    EXPECT_EQ(p.x, c.pic.x);
    EXPECT_EQ(p.y, c.pic.y);
    EXPECT_EQ(p.w, c.pic.w);
    EXPECT_EQ(p.h, c.pic.h);
    EXPECT_EQ(s.prescale(), c.k);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ScaleLayout,
    ::testing::Values(LayoutCase{960, 720, {0, 0, 960, 720}, 3},       // the first window
                      LayoutCase{1280, 1024, {0, 32, 1280, 960}, 4},   // bars above and below
                      LayoutCase{1920, 1080, {240, 0, 1440, 1080}, 4}, // bars left and right
                      LayoutCase{320, 240, {0, 0, 320, 240}, 1},
                      LayoutCase{100, 100, {0, 12, 100, 75}, 1}, // smaller than the picture
                      // integer: whole multiples of 320x240 only, bars all round
                      LayoutCase{1920, 1080, {320, 60, 1280, 960}, 4, Scaling::Integer},
                      LayoutCase{1000, 700, {180, 110, 640, 480}, 2, Scaling::Integer},
                      LayoutCase{960, 720, {0, 0, 960, 720}, 3, Scaling::Integer},
                      LayoutCase{300, 200, {17, 0, 266, 200}, 1, Scaling::Integer}, // none fits
                      // nearest: the sharp layout, no blow-up
                      LayoutCase{1920, 1080, {240, 0, 1440, 1080}, 1, Scaling::Nearest}),
    [](const ::testing::TestParamInfo<LayoutCase>& i) {
        return std::to_string(i.param.out_w) + "x" + std::to_string(i.param.out_h) + "_" +
               mode_name(i.param.mode);
    });

// Renders a whole picture given by colour(x, y) into an output prefilled with
// a sentinel, so writes outside the picture show.
struct Rendered {
    static constexpr uint32_t kSentinel = 0x12345678u;
    PictureScaler s;
    std::vector<uint32_t> out;
    template <class F> Rendered(int ow, int oh, F colour, Scaling mode = Scaling::Sharp) {
        s.set_mode(mode);
        s.layout(ow, oh);
        out.assign(static_cast<size_t>(ow) * static_cast<size_t>(oh), kSentinel);
        std::vector<uint32_t> row(W);
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) row[static_cast<size_t>(x)] = colour(x, y);
            s.scale_row(y, row.data());
        }
        const PictureScaler::Rect p = s.picture();
        s.write_rows(p.y, p.y + p.h, reinterpret_cast<uint8_t*>(out.data()), ow * 4);
    }
    uint32_t at(int x, int y) const {
        return out[static_cast<size_t>(y) * static_cast<size_t>(s.out_width()) +
                   static_cast<size_t>(x)];
    }
};

TEST(Scale, NearestCopiesPixelsAndIntegerKeepsColumnsWhole) {
    auto checks = [](int x, int y) { return (x + y) % 2 ? 0x00ffffffu : 0x00000000u; };
    const Rendered n(1000, 700, checks, Scaling::Nearest);
    const PictureScaler::Rect p = n.s.picture();
    for (int y = p.y; y < p.y + p.h; y++)
        for (int x = p.x; x < p.x + p.w; x++)
            ASSERT_TRUE(n.at(x, y) == 0 || n.at(x, y) == 0x00ffffffu) << x << "," << y;
    // Every output column of an integer picture is a copy of one source column.
    auto stripes = [](int x, int) { return x % 2 ? 0x00ffffffu : 0x00000000u; };
    const Rendered i(1000, 700, stripes, Scaling::Integer);
    const PictureScaler::Rect q = i.s.picture();
    for (int x = 0; x < q.w; x++) ASSERT_EQ(i.at(q.x + x, q.y + q.h / 2), stripes(x / 2, 0)) << x;
}

TEST(Scale, FlatPictureStaysFlatAndBarsAreNotWritten) {
    const Rendered r(1920, 1080, [](int, int) { return 0xff3c78b4u; });
    const PictureScaler::Rect p = r.s.picture();
    for (int y = 0; y < 1080; y += 7)
        for (int x = 0; x < 1920; x += 5) {
            const bool inside = x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h;
            ASSERT_EQ(r.at(x, y), inside ? 0xff3c78b4u : Rendered::kSentinel) << x << "," << y;
        }
}

TEST(Scale, WholeMultipleAcrossIsAPlainBlowUp) {
    // 1280 = 4 x 320: every output column is one source column, four wide.
    const Rendered r(1280, 960,
                     [](int x, int y) { return static_cast<uint32_t>(x << 8 | (y & 1)); });
    const int y = 32 + 2; // an output row drawn from source row 0 alone
    ASSERT_EQ(r.s.first_source(y), r.s.second_source(y));
    for (int x = 0; x < 1280; x++) ASSERT_EQ(r.at(x, y) >> 8, static_cast<uint32_t>(x / 4)) << x;
}

TEST(Scale, EveryRowGetsTheSameShareOfTheOutput) {
    // Alternate black and white rows: each source row's total weight in the
    // output must be close to out_h / 200. Plain nearest sampling gives some
    // rows a whole output row more than others (off by 0.4 to 0.8 at these
    // heights); the smooth stretch keeps every row within a quarter.
    for (const int oh : {720, 768, 1080, 1440}) {
        const int ow = oh * 4 / 3;
        const Rendered r(ow, oh, [](int, int y) { return (y & 1) ? 0x00ffffffu : 0u; });
        const PictureScaler::Rect p = r.s.picture();
        std::vector<double> share(H, 0.0);
        for (int y = p.y; y < p.y + p.h; y++) {
            const double white = (r.at(p.x + p.w / 2, y) & 0xff) / 255.0;
            const int a = r.s.first_source(y), b = r.s.second_source(y);
            ASSERT_LE(b - a, 1);
            if (a == b) {
                share[static_cast<size_t>(a)] += 1.0;
            } else { // a blend of a black and a white row: its whiteness says how much is which
                const double of_b = (b & 1) ? white : 1.0 - white;
                share[static_cast<size_t>(a)] += 1.0 - of_b;
                share[static_cast<size_t>(b)] += of_b;
            }
        }
        const double want = static_cast<double>(p.h) / H;
        for (int y = 1; y < H - 1; y++)
            EXPECT_NEAR(share[static_cast<size_t>(y)], want, 0.25)
                << "height " << oh << " row " << y;
    }
}

TEST(Scale, EdgesShowTheEdgePixelsNotABlendWithOutside) {
    const Rendered r(1000, 750, [](int x, int y) {
        return (x == 0 || x == W - 1 || y == 0 || y == H - 1) ? 0xffu : 0u;
    });
    const PictureScaler::Rect p = r.s.picture();
    EXPECT_EQ(r.at(p.x, p.y + p.h / 2), 0xffu);
    EXPECT_EQ(r.at(p.x + p.w - 1, p.y + p.h / 2), 0xffu);
    EXPECT_EQ(r.at(p.x + p.w / 2, p.y), 0xffu);
    EXPECT_EQ(r.at(p.x + p.w / 2, p.y + p.h - 1), 0xffu);
}

// A change to a stretch of a few rows, scaled and written over only the
// columns it reaches, gives the picture a whole redraw gives.
TEST(Scale, AChangedStretchRedrawnAloneMatchesAWholeRedraw) {
    auto before = [](int x, int y) {
        return static_cast<uint32_t>((x * 7 + y * 13) & 0xff) * 0x010101u;
    };
    auto after = [&](int x, int y) {
        return x >= 150 && x < 163 && y >= 90 && y < 94 ? 0xffff0000u : before(x, y);
    };
    for (const auto& [ow, oh] : {std::pair{1000, 750}, {1280, 1024}, {3840, 2160}, {333, 250}}) {
        Rendered part(ow, oh, before);
        std::vector<uint32_t> row(W);
        int x0 = 0, x1 = 0;
        part.s.columns(150, 163, x0, x1);
        for (int y = 90; y < 94; y++) {
            for (int x = 0; x < W; x++) row[static_cast<size_t>(x)] = after(x, y);
            part.s.scale_row(y, row.data(), x0, x1);
        }
        const PictureScaler::Rect p = part.s.picture();
        for (int y = p.y; y < p.y + p.h; y++)
            if (part.s.uses_row(y, 90) || part.s.uses_row(y, 93) ||
                (part.s.first_source(y) > 90 && part.s.first_source(y) < 93))
                part.s.write_rows(y, y + 1, reinterpret_cast<uint8_t*>(part.out.data()), ow * 4, x0,
                                  x1);
        const Rendered whole(ow, oh, after);
        ASSERT_EQ(part.out, whole.out) << ow << "x" << oh;
    }
}

TEST(Scale, UsesRowNamesTheRowsAnOutputRowIsMadeFrom) {
    PictureScaler s;
    s.layout(960, 720);
    for (int y = 0; y < 720; y++) {
        for (int row = 0; row < H; row++)
            ASSERT_EQ(s.uses_row(y, row), row == s.first_source(y) || row == s.second_source(y));
    }
}

// A row's change: its first differing pixel to just past its last, whatever
// lies between, for the window's palette indices and the page's colours alike.
struct SpanCase {
    const char* name;
    std::vector<int> differs; // the columns where the row now differs from the one shown
    uint32_t flip;            // what those pixels differ by
    PictureScaler::Span want;
};

class ScaleChangedSpan : public ::testing::TestWithParam<SpanCase> {};

TEST_P(ScaleChangedSpan, FirstToPastLastDifferingPixel) {
    const SpanCase& c = GetParam();
    std::vector<uint32_t> shown(W), now;
    for (int x = 0; x < W; x++) shown[static_cast<size_t>(x)] = 0xff000000u | (x * 0x010203u);
    now = shown;
    for (const int x : c.differs) now[static_cast<size_t>(x)] ^= c.flip;
    const PictureScaler::Span got = PictureScaler::changed_span(now.data(), shown.data(), W);
    EXPECT_EQ(got.x0, c.want.x0);
    EXPECT_EQ(got.x1, c.want.x1);

    // The same row as palette indices, where the flip leaves a byte changed.
    if ((c.flip & 0xff) == 0) return;
    std::vector<uint8_t> shown8(W), now8(W);
    for (int x = 0; x < W; x++) {
        shown8[static_cast<size_t>(x)] = static_cast<uint8_t>(shown[static_cast<size_t>(x)]);
        now8[static_cast<size_t>(x)] = static_cast<uint8_t>(now[static_cast<size_t>(x)]);
    }
    const PictureScaler::Span got8 = PictureScaler::changed_span(now8.data(), shown8.data(), W);
    EXPECT_EQ(got8.x0, c.want.x0);
    EXPECT_EQ(got8.x1, c.want.x1);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ScaleChangedSpan,
    ::testing::Values(SpanCase{"alike", {}, 0x01, {0, 0}},
                      SpanCase{"first_pixel", {0}, 0x01, {0, 1}},
                      SpanCase{"last_pixel", {W - 1}, 0x01, {W - 1, W}},
                      SpanCase{"both_ends", {0, W - 1}, 0x01, {0, W}},
                      SpanCase{"alike_between", {17, 18, 200}, 0x80, {17, 201}},
                      SpanCase{"every_pixel",
                               [] {
                                   std::vector<int> all(W);
                                   for (int x = 0; x < W; x++) all[static_cast<size_t>(x)] = x;
                                   return all;
                               }(),
                               0xff,
                               {0, W}},
                      // a colour that differs only in its top byte has changed all the same
                      SpanCase{"top_byte_only", {5, 9}, 0x01000000u, {5, 10}}),
    [](const ::testing::TestParamInfo<SpanCase>& i) { return std::string(i.param.name); });

TEST(Scale, JoinedSpanHoldsBothAndIgnoresAnEmptyOne) {
    using Span = PictureScaler::Span;
    struct Case {
        Span a, b, want;
    };
    for (const Case& c : {Case{{0, 0}, {0, 0}, {0, 0}},       // nothing changed
                          Case{{0, 0}, {40, 50}, {40, 50}},   // an empty span's 0 is no column
                          Case{{40, 50}, {7, 7}, {40, 50}},   // nor is an empty one anywhere else
                          Case{{10, 20}, {15, 30}, {10, 30}}, // overlapping
                          Case{{100, 120}, {3, 5}, {3, 120}}, // apart: all between too
                          Case{{3, 300}, {50, 60}, {3, 300}}}) {
        const Span got = PictureScaler::joined(c.a, c.b);
        EXPECT_EQ(got.x0, c.want.x0) << c.a.x0 << "-" << c.a.x1 << " + " << c.b.x0 << "-" << c.b.x1;
        EXPECT_EQ(got.x1, c.want.x1) << c.a.x0 << "-" << c.a.x1 << " + " << c.b.x0 << "-" << c.b.x1;
    }
}

TEST(Scale, BlendWorksOnEachByteAlone) {
    EXPECT_EQ(PictureScaler::blend(0x11223344u, 0xffffffffu, 0), 0x11223344u);
    EXPECT_EQ(PictureScaler::blend(0x00ff00ffu, 0xff00ff00u, 64), 0x3fbf3fbfu);
    EXPECT_EQ(PictureScaler::blend(0xffffffffu, 0xffffffffu, 200), 0xffffffffu);
}

} // namespace
} // namespace quelm
