// A run as an animated GIF, through giflib.
//
// A GIF is palette-based, as the VGA picture is: a frame holds the game's
// own colour indices, with a colour table of its own only when the palette
// differs from the first one, and only the rectangle that changed since the
// frame before. Frame delays are in hundredths of a second; each is counted
// from the run's start and rounded down, so the delays add up exactly to the
// run's time however the frames fall.
//
// Stands in for nothing of the PC's: a file on the host for the tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GifFileType;

namespace quelm {

class GifWriter {
public:
    GifWriter() = default;
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // 320x200 times `scale`. False, with `error`, when the file cannot be made.
    bool open(const std::string& path, unsigned scale = 1);
    // The screen as it is from machine time `tick` on (ticks never go back).
    void frame(uint64_t tick, const uint8_t* vram, const uint8_t (*palette)[3]);
    // The run ended at `tick`: the last frame lasts until then. False when
    // the file could not be written.
    bool finish(uint64_t tick);

    unsigned frames() const { return frames_; }
    std::string error;

    // A picture that changes sooner than this (in 1/100 s) after the last is
    // shown in its place: browsers show shorter frames for longer.
    static constexpr uint64_t MIN_DELAY = 2;

    // The most frames a run of `ticks` can make: a picture each MIN_DELAY,
    // and for a picture held longer than a frame's 16-bit delay, one more
    // each 65,535/100 s.
    static uint64_t max_frames(uint64_t ticks);
    // What a GIF of a run of `ticks` at `scale` is taken to reach at most,
    // to be told before the run is made: max_frames() frames of FRAME_BYTES
    // times the scale's square, and one more for the file's screen, colour
    // table and loop. Past UINT64_MAX it says UINT64_MAX.
    static uint64_t size_bound(uint64_t ticks, unsigned scale);
    // A frame holds only the rectangle that changed, which for the game's
    // picture is small: a whole game averages some 650 bytes a frame at
    // scale 1, a new screen some 3,000. With a frame taken as 1 KiB, and 50
    // frames a second where the game draws 15 to 20, the bound is some five
    // times what the game's runs write; a frame scaled up compresses better
    // than its pixels grow, so more at larger scales.
    static constexpr uint64_t FRAME_BYTES = 1024;

private:
    struct Picture {
        std::vector<uint8_t> pixels;
        uint8_t palette[256][3] = {};
    };
    void write(const Picture& p, uint64_t delay);
    bool put_frame(const Picture& p, unsigned x0, unsigned y0, unsigned x1, unsigned y1,
                   uint64_t delay);
    void fail(const char* what);

    GifFileType* gif_ = nullptr;
    unsigned scale_ = 1;
    bool started_ = false; // the screen and its colour table are written
    Picture shown_;        // what the frames written so far show
    Picture pending_;      // the next frame, shown from pending_cs_
    bool have_pending_ = false;
    uint64_t pending_cs_ = 0;
    uint8_t global_[256][3] = {};
    unsigned frames_ = 0;
    bool failed_ = false;
};

// 1/100 s since the run started, rounded down.
inline uint64_t centiseconds(uint64_t tick) {
    return tick * 100 / 1024;
}

// The most a GIF the tools make may take, that a run past it is refused
// before it starts: a day of the game's machine time at scale 1 would write
// near a gigabyte.
constexpr uint64_t GIF_MAX_BYTES = uint64_t{1} << 30;

} // namespace quelm
