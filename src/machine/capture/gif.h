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

} // namespace quelm
