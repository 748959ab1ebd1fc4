// The animated GIF: frames only where the picture changed, delays that add up
// to the run's time, and pictures that are the screen's.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game.h"
#include "machine/capture/gif.h"
#include "machine/headless/headless.h"
#include "machine/replay/replay.h"
#include "support/scratch_dir.h"

using namespace quelm;
using namespace quelm::test;

namespace {

struct Frame {
    int left, top, width, height;
    int delay;
    bool own_colours;
    std::vector<uint8_t> rgb; // the whole picture after this frame, 8 bits a channel
};

// Every frame of a GIF, each composed over the ones before.
std::vector<Frame> read_gif(const std::string& path, int& width, int& height) {
    int err = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
    EXPECT_NE(gif, nullptr);
    std::vector<Frame> out;
    if (!gif) return out;
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    width = gif->SWidth;
    height = gif->SHeight;
    std::vector<uint8_t> canvas(static_cast<size_t>(width * height * 3), 0);
    for (int i = 0; i < gif->ImageCount; i++) {
        const SavedImage& im = gif->SavedImages[i];
        const GifImageDesc& d = im.ImageDesc;
        GraphicsControlBlock gcb{};
        DGifSavedExtensionToGCB(gif, i, &gcb);
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        for (int y = 0; y < d.Height; y++)
            for (int x = 0; x < d.Width; x++) {
                const GifColorType c = map->Colors[im.RasterBits[y * d.Width + x]];
                uint8_t* p = &canvas[static_cast<size_t>(((d.Top + y) * width + d.Left + x) * 3)];
                p[0] = c.Red;
                p[1] = c.Green;
                p[2] = c.Blue;
            }
        out.push_back(
            {d.Left, d.Top, d.Width, d.Height, gcb.DelayTime, d.ColorMap != nullptr, canvas});
    }
    DGifCloseFile(gif, &err);
    return out;
}

std::vector<uint8_t> rgb_of(const uint8_t* vram, const uint8_t (*pal)[3]) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 64000; i++)
        for (int k = 0; k < 3; k++)
            rgb.push_back(static_cast<uint8_t>((pal[vram[i]][k] << 2) | (pal[vram[i]][k] >> 4)));
    return rgb;
}

TEST(Gif, FramesAreTheChangedRectanglesWithDelaysThatAddUp) {
    ScratchDir dir;
    uint8_t vram[64000] = {};
    uint8_t pal[256][3] = {};
    pal[1][0] = 63;
    pal[2][2] = 63;
    GifWriter gif;
    ASSERT_TRUE(gif.open(dir / "a.gif"));
    gif.frame(1, vram, pal);
    gif.frame(100, vram, pal); // nothing changed: no frame
    pal[200][1] = 63;          // a colour no pixel shows: no frame either
    gif.frame(200, vram, pal);
    vram[320 * 10 + 20] = 1;
    gif.frame(512, vram, pal);
    vram[320 * 12 + 30] = 2; // 8 interrupts later, under 2/100 s: the same frame
    gif.frame(520, vram, pal);
    pal[1][1] = 63; // the red pixel turns yellow: a colour table of its own
    gif.frame(1030, vram, pal);
    ASSERT_TRUE(gif.finish(2047));
    EXPECT_EQ(gif.frames(), 3u);

    int w = 0, h = 0;
    const std::vector<Frame> f = read_gif(dir / "a.gif", w, h);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    // From the start to 512 (50/100 s), to 1030 (100), to the end (199).
    EXPECT_EQ(f[0].delay, 50);
    EXPECT_EQ(f[1].delay, 50);
    EXPECT_EQ(f[2].delay, 99);
    EXPECT_EQ(f[1].left, 20);
    EXPECT_EQ(f[1].top, 10);
    EXPECT_EQ(f[1].width, 11);
    EXPECT_EQ(f[1].height, 3);
    EXPECT_FALSE(f[1].own_colours);
    EXPECT_EQ(f[2].width, 1);
    EXPECT_TRUE(f[2].own_colours);
    EXPECT_EQ(f[2].rgb, rgb_of(vram, pal));

    // Twice the size: the same frames, every pixel a 2x2 block.
    GifWriter big;
    ASSERT_TRUE(big.open(dir / "b.gif", 2));
    big.frame(1, vram, pal);
    ASSERT_TRUE(big.finish(1024));
    const std::vector<Frame> b = read_gif(dir / "b.gif", w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].delay, 100);
    const uint8_t* px = &b[0].rgb[static_cast<size_t>((21 * 640 + 41) * 3)];
    EXPECT_EQ(px[0], 255); // (20, 10), yellow
    EXPECT_EQ(px[1], 255);
}

TEST(Gif, AnAttractRunIsTheScreenAtEachTick) {
    ScratchDir dir;
    HeadlessMachine m;
    m.have_seed = true;
    m.seed = 1;
    m.start_time = LocalTime{2026, 3, 1, 12, 0, 0};
    m.program = dir / "quelm";
    m.tick_limit = 6000;
    GifWriter gif;
    ASSERT_TRUE(gif.open(dir / "run.gif"));
    // The screen, as --shot takes it, at a tick in the middle of a frame.
    constexpr uint64_t AT = 4321;
    std::vector<uint8_t> shot;
    m.on_tick = [&](uint64_t t) { gif.frame(t, m.screen(), m.palette()); };
    {
        Game g(m);
        const char* argv[] = {"quelm"};
        m.shots.clear();
        auto before = m.on_tick;
        m.on_tick = [&](uint64_t t) {
            before(t);
            if (t == AT) shot = rgb_of(m.screen(), m.palette());
        };
        try {
            g.prog.main(1, argv);
        } catch (const RunStopped&) {
        }
    }
    ASSERT_TRUE(gif.finish(m.now()));
    int w = 0, h = 0;
    const std::vector<Frame> f = read_gif(dir / "run.gif", w, h);
    ASSERT_EQ(f.size(), gif.frames());
    EXPECT_GT(f.size(), 40u); // the game's frames come 14 times a second
    long sum = 0, at_cs = static_cast<long>(centiseconds(AT));
    const Frame* shown = nullptr;
    for (const Frame& fr : f) {
        if (sum <= at_cs) shown = &fr;
        sum += fr.delay;
    }
    EXPECT_EQ(sum, static_cast<long>(centiseconds(6000)));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->rgb, shot);
    // The game's own picture keeps well within what a run is taken to reach.
    EXPECT_LE(std::filesystem::file_size(dir / "run.gif"), GifWriter::size_bound(6000, 1));
}

// No run makes more frames than the bound counts: a picture that changes at
// every interrupt, and one held for longer than a frame's delay can say.
TEST(Gif, NoRunMakesMoreFramesThanItsBoundCounts) {
    ScratchDir dir;
    uint8_t vram[64000] = {};
    uint8_t pal[256][3] = {};
    pal[1][0] = 63;
    struct Case {
        const char* what;
        uint64_t ticks;
        uint64_t every; // interrupts between changes of the picture
    } cases[] = {
        {"a change at every interrupt", 5000, 1},
        {"held twelve minutes", 12 * 60 * 1024, 12 * 60 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GifWriter gif;
        ASSERT_TRUE(gif.open(dir / "a.gif"));
        for (uint64_t t = 0; t < c.ticks; t += c.every) {
            vram[t / c.every % 64000] ^= 1;
            gif.frame(t, vram, pal);
        }
        ASSERT_TRUE(gif.finish(c.ticks));
        EXPECT_LE(gif.frames(), GifWriter::max_frames(c.ticks));
    }
}

// What a run's GIF is taken to reach, at its edges: the most frames at a
// kilobyte times the scale squared, and where that passes the bound.
TEST(Gif, TheSizeARunCouldReachIsKnownBeforeItStarts) {
    struct Case {
        uint64_t ticks;
        unsigned scale;
        uint64_t bytes;
    } cases[] = {
        {0, 1, 2 * 1024},                    // one picture, and the file's own start
        {1024, 1, (50 + 1 + 1) * 1024},      // a second: a picture each 1/50 s
        {1024, 4, (50 + 1 + 1) * 1024 * 16}, // at 4x: 16 times as many pixels
        // The longest run whose GIF at 16x keeps within the bound, and one
        // interrupt more.
        {83865, 16, GIF_MAX_BYTES},
        {83866, 16, GIF_MAX_BYTES + 16 * 16 * 1024},
        // The longest replay at 1x: four times the bound.
        {replay::MAX_TICKS, 1, (4320000 + 1 + 131 + 1) * uint64_t{1024}},
        {UINT64_MAX, 16, UINT64_MAX}, // past what 64 bits say
    };
    for (const Case& c : cases)
        EXPECT_EQ(GifWriter::size_bound(c.ticks, c.scale), c.bytes) << c.ticks << " at " << c.scale;
}

} // namespace
