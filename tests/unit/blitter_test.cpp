// The blitter: image conversion, raster modes, gput's clipping, gput_2 and the
// raw blitter's cut at the screen's edges.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "display/blitter.h"
#include "display/screen.h"
#include "support/game_fixture.h"

namespace quelm::test {
namespace {

// An image w columns by h rows whose every pixel is a distinct non-zero byte,
// so that a drawing shows exactly which pixel went where.
std::vector<uint8_t> numbered_image(unsigned w, unsigned h) {
    std::vector<uint8_t> img(2 * w * h);
    for (size_t i = 0; i < img.size(); i++) img[i] = static_cast<uint8_t>(1 + i % 255);
    return img;
}

void fill_random(uint8_t* p, size_t n, std::mt19937& rng) {
    for (size_t i = 0; i < n; i++) p[i] = static_cast<uint8_t>(rng());
}

// ---- convgdata, revdata, negadata ---------------------------------------------

TEST(ImageConversion, EveryCodeBecomesItsPaletteIndex) {
    // Codes 0..15 left to right over two rows of four bytes.
    const uint8_t data[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    uint8_t out[16] = {};
    unpack_gdata(data, 4, 2, out);
    for (unsigned code = 0; code < 16; code++) EXPECT_EQ(out[code], color_table16[code]) << code;
}

TEST(ImageConversion, HighNibbleIsTheLeftPixelAndRowsFollowEachOther) {
    const uint8_t data[4] = {0x10, 0x02, 0x30, 0x04}; // 2 columns x 2 rows
    uint8_t out[8] = {};
    unpack_gdata(data, 2, 2, out);
    const uint8_t want[8] = {1, 0, 0, 4, 5, 0, 0, 2};
    EXPECT_TRUE(std::equal(out, out + 8, want));
}

TEST_F(GameFixture, ConvgdataMakesANewImageOfTwoBytesPerColumn) {
    const uint8_t data[6] = {0x12, 0x00, 0x70, 0x03, 0x40, 0x05};
    const GIMAGE a = g.blit.convgdata(data, 3, 2);
    const GIMAGE b = g.blit.convgdata(data, 3, 2);
    EXPECT_NE(a, b);
    const uint8_t want[12] = {1, 4, 0, 0, 7, 0, 0, 5, 2, 0, 0, 3};
    EXPECT_TRUE(std::equal(a, a + 12, want));
}

TEST(ImageConversion, RevdataMirrorsEachRow) {
    // Rows of 2 * w bytes: w = 2 gives four bytes, eight pixels, per row.
    const uint8_t src[8] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0};
    uint8_t out[8] = {};
    revdata(src, out, 2, 2);
    const uint8_t want[8] = {0x87, 0x65, 0x43, 0x21, 0x0f, 0xed, 0xcb, 0xa9};
    EXPECT_TRUE(std::equal(out, out + 8, want));
    uint8_t back[8] = {};
    revdata(out, back, 2, 2);
    EXPECT_TRUE(std::equal(back, back + 8, src));
}

TEST(ImageConversion, NegadataMasksTheBackground) {
    const uint8_t src[5] = {0x00, 0x10, 0x02, 0x77, 0xf0};
    uint8_t out[5] = {};
    negadata(src, out, 5);
    const uint8_t want[5] = {0xff, 0x0f, 0xf0, 0x00, 0x0f};
    EXPECT_TRUE(std::equal(out, out + 5, want));
}

// ---- raster modes ---------------------------------------------------------------

TEST_F(GameFixture, RasterModes) {
    struct Case {
        uint8_t mode, d, s, want;
    };
    const Case cases[] = {
        {PSET, 0x5a, 0x0f, 0x0f},      {PSET, 0x5a, 0x00, 0x00},
        {PAND, 0x5a, 0x0f, 0x0a},      {POR, 0x5a, 0x0f, 0x5f},
        {PXOR, 0x5a, 0x0f, 0x55},      {PXOR, 0x5a, 0x00, 0x5a},
        {128 + 7, 0x05, 0x80, 0x02},   {128 + 7, 0x05, 0x01, 0x02}, // any set byte toggles by c
        {128 + 7, 0x05, 0x00, 0x05},                                // a clear byte leaves it
        {128, 0x05, 0x80, 0x05},                                    // c = 0 changes nothing
        {255, 0x05, 0x80, 0x05 ^ 127}, {4, 0x5a, 0x0f, 0x5a},
        {127, 0x5a, 0x0f, 0x5a}, // not a mode: nothing drawn
    };
    for (const Case& c : cases) {
        at(100, 100) = c.d;
        g.blit.gputasm(&c.s, static_cast<uint16_t>(320 * 100 + 100), 1, 0, 1, c.mode);
        EXPECT_EQ(at(100, 100), c.want) << "mode " << int(c.mode);
    }
}

TEST_F(GameFixture, RawBlitSkipsSourceBytesAtEitherEnd) {
    // Source rows of 5 bytes, of which 3 are drawn.
    const uint8_t src[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    g.blit.gputasm(src, 320 * 20, 3, 2, 2, PSET); // skipped at the left: the right end
    EXPECT_EQ((std::vector<uint8_t>{at(0, 20), at(1, 20), at(2, 20)}),
              (std::vector<uint8_t>{3, 4, 5}));
    EXPECT_EQ((std::vector<uint8_t>{at(0, 21), at(1, 21), at(2, 21)}),
              (std::vector<uint8_t>{8, 9, 10}));
    g.blit.gputasm(src, 320 * 30, 3, 2 + 256, 2, PSET); // skipped at the right: the left end
    EXPECT_EQ((std::vector<uint8_t>{at(0, 30), at(1, 30), at(2, 30)}),
              (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ((std::vector<uint8_t>{at(0, 31), at(1, 31), at(2, 31)}),
              (std::vector<uint8_t>{6, 7, 8}));
    EXPECT_EQ(at(3, 20), 0);
    EXPECT_EQ(at(3, 30), 0);
}

TEST_F(GuardedGameFixture, RawBlitIsCutAtTheRightEdgeAndTheLastRow) {
    const std::vector<uint8_t> img(2 * 20 * 10, 9);
    // Starting at pixel 315 of row 10: five pixels drawn, nothing on row 11's left end.
    g.blit.gputasm(img.data(), 320 * 10 + 315, 40, 0, 10, PSET);
    for (int y = 10; y < 20; y++) {
        for (int x = 315; x < 320; x++) EXPECT_EQ(at(x, y), 9) << x << "," << y;
        EXPECT_EQ(at(0, y + 1), 0) << "wrapped into row " << y + 1;
    }
    // Starting on row 195: rows 195..199 drawn, the rest dropped.
    g.blit.gputasm(img.data(), 320 * 195 + 100, 40, 0, 10, PSET);
    EXPECT_EQ(at(100, 199), 9);
    EXPECT_EQ(at(139, 199), 9);
    // An offset past the frame buffer draws nothing at all.
    g.blit.gputasm(img.data(), 64100, 40, 0, 10, PSET);
    g.blit.gputasm(img.data(), 65535, 40, 0, 10, PXOR);
    EXPECT_TRUE(m.guards_intact());
}

// ---- gput -------------------------------------------------------------------------

// gput's clipping as a table: the image (w columns, h rows) at column x
// (its rightmost) and row y; what is left of it (image columns and rows) and
// where that part lands (screen column and row).
struct ClipCase {
    const char* what;
    uint8_t x, y, w, h;
    uint8_t drawn; // gput's result
    int col0, cols, row0, rows;
    int at_col, at_row;
};

void PrintTo(const ClipCase& c, std::ostream* os) {
    *os << c.what;
}

const ClipCase clip_cases[] = {
    {"inside", 100, 50, 4, 5, 1, 0, 4, 0, 5, 97, 50},
    {"at the right and bottom edges", 207, 195, 4, 5, 1, 0, 4, 0, 5, 204, 195},
    {"at the left edge and row 8", 51, 8, 4, 5, 1, 0, 4, 0, 5, 48, 8},
    {"rightmost column below 48", 47, 50, 4, 5, 0, 0, 0, 0, 0, 0, 0},
    {"only its rightmost column on screen", 48, 50, 4, 5, 1, 3, 1, 0, 5, 48, 50},
    {"crossing column 48", 50, 50, 10, 5, 1, 7, 3, 0, 5, 48, 50},
    {"crossing column 207", 209, 50, 4, 5, 1, 0, 2, 0, 5, 206, 50},
    {"left edge on column 208", 211, 50, 4, 5, 0, 0, 0, 0, 0, 0, 0},
    {"far right", 255, 50, 4, 5, 0, 0, 0, 0, 0, 0, 0},
    {"crossing row 199", 100, 197, 4, 5, 1, 0, 4, 0, 3, 97, 197},
    {"top row 199", 100, 199, 4, 5, 1, 0, 4, 0, 1, 97, 199},
    {"top row 200", 100, 200, 4, 5, 0, 0, 0, 0, 0, 0, 0},
    {"top row 255", 100, 255, 4, 5, 0, 0, 0, 0, 0, 0, 0},
    {"crossing row 8 from row 5", 100, 5, 4, 6, 1, 0, 4, 3, 3, 97, 8},
    {"only its last row on row 8", 100, 3, 4, 6, 1, 0, 4, 5, 1, 97, 8},
    {"last row above row 8", 100, 2, 4, 6, 0, 0, 0, 0, 0, 0, 0},
    {"in the score line", 100, 0, 4, 8, 0, 0, 0, 0, 0, 0, 0},
    {"top left corner", 49, 6, 4, 4, 1, 2, 2, 2, 2, 48, 8},
    {"bottom right corner", 209, 198, 4, 4, 1, 0, 2, 0, 2, 206, 198},
};

class GputClipping : public GameFixture, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(GputClipping, ShowsExactlyTheVisiblePart) {
    const ClipCase& c = GetParam();
    const std::vector<uint8_t> img = numbered_image(c.w, c.h);
    g.blit.x_width = c.w;
    g.blit.y_width = c.h;
    EXPECT_EQ(g.blit.gput(img.data(), c.x, c.y, PXOR), c.drawn);
    std::vector<uint8_t> want(64000, 0);
    for (int r = 0; r < c.rows; r++)
        for (int p = 0; p < 2 * c.cols; p++)
            want[320 * (c.at_row + r) + 2 * (c.at_col - 48) + p] =
                img[2 * c.w * (c.row0 + r) + 2 * c.col0 + p];
    EXPECT_EQ(screen(), want);
}

TEST_P(GputClipping, CarriesOutAPendingFillOnlyWhenItDraws) {
    const ClipCase& c = GetParam();
    const std::vector<uint8_t> img = numbered_image(c.w, c.h);
    g.frame.setvcasm(320 * 40 + 300, 8, 2, 6);
    g.blit.x_width = c.w;
    g.blit.y_width = c.h;
    g.blit.gput(img.data(), c.x, c.y, PXOR);
    EXPECT_EQ(g.frame.vclear_req, c.drawn ? 0 : 1);
    EXPECT_EQ(at(300, 40), c.drawn ? 6 : 0);
}

INSTANTIATE_TEST_SUITE_P(Edges, GputClipping, ::testing::ValuesIn(clip_cases),
                         [](const auto& param_info) {
                             std::string name = param_info.param.what;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST_F(GameFixture, OrOntoAClearedScreenIsACopyOfTheImage) {
    std::vector<uint8_t> img = numbered_image(5, 3);
    img[0] = img[7] = img[29] = 0; // background pixels stay 0
    g.blit.x_width = 5;
    g.blit.y_width = 3;
    ASSERT_EQ(g.blit.gput(img.data(), 120, 40, POR), 1);
    std::vector<uint8_t> want(64000, 0);
    for (int r = 0; r < 3; r++)
        for (int p = 0; p < 10; p++) want[320 * (40 + r) + 2 * (116 - 48) + p] = img[10 * r + p];
    EXPECT_EQ(screen(), want);
}

// ---- gput_2 ----------------------------------------------------------------------

// Where gput_2 puts an image: centred on column x and row y, the parts beyond
// the screen's four edges cut off, nothing carried into another row.
std::vector<uint8_t> centred_reference(const std::vector<uint8_t>& img, int w, int h, int x, int y,
                                       std::vector<uint8_t> screen) {
    const int left = 2 * (x - w / 2 - 48), top = y - h / 2;
    for (int r = 0; r < h; r++)
        for (int p = 0; p < 2 * w; p++) {
            const int sx = left + p, sy = top + r;
            if (sx >= 0 && sx < 320 && sy >= 0 && sy < 200)
                screen[320 * sy + sx] ^= img[2 * w * r + p];
        }
    return screen;
}

TEST_F(GameFixture, GputTwoCentresTheImageAndCutsItAtTheEdges) {
    const int w = 18, h = 29; // the largest burst
    const std::vector<uint8_t> img = numbered_image(w, h);
    const struct {
        int x, y;
    } places[] = {
        {128, 100}, {48, 100},  {40, 100}, {56, 100},  {207, 100}, {215, 100},
        {128, 0},   {128, 5},   {128, 14}, {128, 187}, {128, 199}, {128, 214},
        {48, 3},    {207, 198}, {0, 100},  {255, 100}, {128, 255}, {30, 250},
    };
    for (const auto& pl : places) {
        g.frame.gclear(0);
        g.blit.x_width = w;
        g.blit.y_width = h;
        g.blit.gput_2(img.data(), static_cast<uint8_t>(pl.x), static_cast<uint8_t>(pl.y), PXOR);
        EXPECT_EQ(screen(),
                  centred_reference(img, w, h, pl.x, pl.y, std::vector<uint8_t>(64000, 0)))
            << "at column " << pl.x << ", row " << pl.y;
    }
}

TEST_F(GameFixture, GputTwoAlwaysCarriesOutAPendingFill) {
    const std::vector<uint8_t> img = numbered_image(4, 5);
    g.blit.x_width = 4;
    g.blit.y_width = 5;
    for (const uint8_t y : {100, 250}) { // on the screen, and wholly below it
        g.frame.setvcasm(320 * 40 + 300, 8, 2, 6);
        g.blit.gput_2(img.data(), 100, y, PXOR);
        EXPECT_EQ(g.frame.vclear_req, 0);
        EXPECT_EQ(at(307, 41), 6);
        g.frame.gclear(0);
    }
}

// ---- drawing twice --------------------------------------------------------------

TEST_F(GuardedGameFixture, XorTwiceRestoresTheScreenAndNothingOutsideIsTouched) {
    std::mt19937 rng(1234);
    fill_random(vram(), 64000, rng);
    for (int n = 0; n < 2000; n++) {
        const auto w = static_cast<uint8_t>(1 + rng() % 24),
                   h = static_cast<uint8_t>(1 + rng() % 32);
        std::vector<uint8_t> img(2u * w * h);
        fill_random(img.data(), img.size(), rng);
        for (auto& b : img)
            if (rng() % 4 == 0) b = 0;
        // Positions all over the 8-bit range, edges included.
        const auto x = static_cast<uint8_t>(rng() % 3 ? 40 + rng() % 180 : rng());
        const auto y = static_cast<uint8_t>(rng() % 3 ? rng() % 216 : rng());
        const std::vector<uint8_t> before = screen();
        g.blit.x_width = w;
        g.blit.y_width = h;
        if (n % 2) {
            const uint8_t a = g.blit.gput(img.data(), x, y, PXOR);
            const uint8_t b = g.blit.gput(img.data(), x, y, PXOR);
            ASSERT_EQ(a, b);
        } else {
            g.blit.gput_2(img.data(), x, y, PXOR);
            g.blit.gput_2(img.data(), x, y, PXOR);
        }
        ASSERT_EQ(screen(), before) << (n % 2 ? "gput" : "gput_2") << " " << int(w) << "x" << int(h)
                                    << " at " << int(x) << "," << int(y);
        ASSERT_TRUE(m.guards_intact());
    }
}

TEST_F(GuardedGameFixture, NoPositionReachesOutsideTheFrameBuffer) {
    // The largest burst, copied (not toggled) at every column and row.
    const std::vector<uint8_t> img(2 * 18 * 29, 0xff);
    g.blit.x_width = 18;
    g.blit.y_width = 29;
    for (int x = 0; x < 256; x++)
        for (int y = 0; y < 256; y += 3) {
            g.blit.gput(img.data(), static_cast<uint8_t>(x), static_cast<uint8_t>(y), PSET);
            g.blit.gput_2(img.data(), static_cast<uint8_t>(x), static_cast<uint8_t>(y), PSET);
        }
    EXPECT_TRUE(m.guards_intact());
}

} // namespace
} // namespace quelm::test
