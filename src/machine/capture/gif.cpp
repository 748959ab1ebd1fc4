#include "machine/capture/gif.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "machine/pc/vga_dac.h"

namespace quelm {

namespace {

constexpr unsigned W = 320, H = 200;
constexpr uint64_t MAX_DELAY = 65535; // what a frame's 16 bits can hold

bool same_colour(const uint8_t (&a)[256][3], uint8_t i, const uint8_t (&b)[256][3], uint8_t j) {
    return a[i][0] == b[j][0] && a[i][1] == b[j][1] && a[i][2] == b[j][2];
}

} // namespace

GifWriter::~GifWriter() {
    if (gif_) EGifCloseFile(gif_, nullptr);
}

uint64_t GifWriter::max_frames(uint64_t ticks) {
    // As centiseconds() counts them, without its product's overflow.
    const uint64_t cs = ticks / 1024 * 100 + ticks % 1024 * 100 / 1024;
    return cs / MIN_DELAY + 1 + cs / MAX_DELAY;
}

uint64_t GifWriter::size_bound(uint64_t ticks, unsigned scale) {
    const uint64_t frame = FRAME_BYTES * scale * scale;
    const uint64_t frames = max_frames(ticks) + 1;
    return frames > UINT64_MAX / frame ? UINT64_MAX : frames * frame;
}

bool GifWriter::open(const std::string& path, unsigned scale) {
    // Opened here rather than by giflib, which makes its files private.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    int err = 0;
    gif_ = EGifOpenFileHandle(fd, &err);
    if (!gif_) {
        ::close(fd);
        error = std::string("cannot write ") + path + ": " + GifErrorString(err);
        return false;
    }
    EGifSetGifVersion(gif_, true);
    scale_ = std::max(1u, scale);
    return true;
}

void GifWriter::fail(const char* what) {
    if (failed_) return;
    failed_ = true;
    error = std::string(what) + ": " + GifErrorString(gif_->Error);
}

void GifWriter::frame(uint64_t tick, const uint8_t* vram, const uint8_t (*palette)[3]) {
    if (!gif_ || failed_) return;
    if (have_pending_ && std::memcmp(vram, pending_.pixels.data(), W * H) == 0 &&
        std::memcmp(palette, pending_.palette, sizeof pending_.palette) == 0)
        return;
    Picture now;
    now.pixels.assign(vram, vram + W * H);
    std::memcpy(now.palette, palette, sizeof now.palette);
    if (!have_pending_) {
        pending_ = std::move(now);
        have_pending_ = true;
        pending_cs_ = 0; // the first picture is the run's from its start
        return;
    }
    // Changed as the eye sees it: the colour of a pixel, not its index.
    bool changed = false;
    for (size_t i = 0; i < now.pixels.size() && !changed; i++)
        changed = !same_colour(now.palette, now.pixels[i], pending_.palette, pending_.pixels[i]);
    if (!changed) return;
    const uint64_t cs = centiseconds(tick);
    if (cs < pending_cs_ + MIN_DELAY) {
        pending_ = std::move(now);
        return;
    }
    write(pending_, cs - pending_cs_);
    pending_ = std::move(now);
    pending_cs_ = cs;
}

bool GifWriter::finish(uint64_t tick) {
    if (!gif_) return false;
    if (have_pending_) write(pending_, centiseconds(tick) - pending_cs_);
    have_pending_ = false;
    int err = 0;
    const bool closed = EGifCloseFile(gif_, &err) == GIF_OK;
    gif_ = nullptr;
    if (!closed && !failed_) error = GifErrorString(err);
    return closed && !failed_;
}

void GifWriter::write(const Picture& p, uint64_t delay) {
    if (failed_) return;
    if (!started_) {
        // The first picture's palette is the file's: frames with the same one
        // need no table of their own.
        std::memcpy(global_, p.palette, sizeof global_);
        GifColorType colours[256];
        for (int i = 0; i < 256; i++)
            colours[i] = {dac8(global_[i][0]), dac8(global_[i][1]), dac8(global_[i][2])};
        ColorMapObject* map = GifMakeMapObject(256, colours);
        const bool ok = EGifPutScreenDesc(gif_, static_cast<int>(W * scale_),
                                          static_cast<int>(H * scale_), 8, 0, map) == GIF_OK;
        GifFreeMapObject(map);
        if (!ok) return fail("the screen");
        // Played over and over.
        const uint8_t loop[3] = {1, 0, 0};
        if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
            EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK ||
            EGifPutExtensionBlock(gif_, 3, loop) != GIF_OK ||
            EGifPutExtensionTrailer(gif_) != GIF_OK)
            return fail("the loop");
        started_ = true;
        // Everything is new.
        put_frame(p, 0, 0, W, H, std::min(delay, MAX_DELAY));
    } else {
        unsigned x0 = W, y0 = H, x1 = 0, y1 = 0;
        for (unsigned y = 0; y < H; y++)
            for (unsigned x = 0; x < W; x++) {
                const size_t i = W * y + x;
                if (same_colour(p.palette, p.pixels[i], shown_.palette, shown_.pixels[i])) continue;
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x + 1);
                y1 = std::max(y1, y + 1);
            }
        // A picture the eye cannot tell from the last (it changed and changed
        // back): one pixel carries the time.
        if (x0 >= x1) x0 = y0 = 0, x1 = y1 = 1;
        put_frame(p, x0, y0, x1, y1, std::min(delay, MAX_DELAY));
    }
    shown_ = p;
    // A picture longer than a frame can last goes on in frames of one pixel.
    for (delay -= std::min(delay, MAX_DELAY); delay > 0; delay -= std::min(delay, MAX_DELAY))
        put_frame(p, 0, 0, 1, 1, std::min(delay, MAX_DELAY));
}

bool GifWriter::put_frame(const Picture& p, unsigned x0, unsigned y0, unsigned x1, unsigned y1,
                          uint64_t delay) {
    if (failed_) return false;
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.DelayTime = static_cast<int>(delay);
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    const size_t n = EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) != GIF_OK) {
        fail("a frame's delay");
        return false;
    }
    // A table of its own, as small as the indices in the rectangle allow,
    // when the palette is not the file's.
    uint8_t top = 0;
    for (unsigned y = y0; y < y1; y++)
        for (unsigned x = x0; x < x1; x++) top = std::max(top, p.pixels[W * y + x]);
    const int size = 1 << GifBitSize(top + 1);
    bool own = false;
    for (int i = 0; i < size && !own; i++)
        own = !same_colour(p.palette, static_cast<uint8_t>(i), global_, static_cast<uint8_t>(i));
    ColorMapObject* map = nullptr;
    if (own) {
        GifColorType colours[256];
        for (int i = 0; i < size; i++)
            colours[i] = {dac8(p.palette[i][0]), dac8(p.palette[i][1]), dac8(p.palette[i][2])};
        map = GifMakeMapObject(size, colours);
    }
    const unsigned w = (x1 - x0) * scale_, h = (y1 - y0) * scale_;
    // giflib keeps a copy of the last frame's table and forgets it, without
    // freeing it, when a frame has none.
    if (!map && gif_->Image.ColorMap) {
        GifFreeMapObject(gif_->Image.ColorMap);
        gif_->Image.ColorMap = nullptr;
    }
    const bool ok =
        EGifPutImageDesc(gif_, static_cast<int>(x0 * scale_), static_cast<int>(y0 * scale_),
                         static_cast<int>(w), static_cast<int>(h), false, map) == GIF_OK;
    if (map) GifFreeMapObject(map);
    if (!ok) {
        fail("a frame");
        return false;
    }
    std::vector<GifPixelType> row(w);
    for (unsigned y = y0; y < y1; y++) {
        for (unsigned x = x0; x < x1; x++)
            std::fill_n(row.begin() + (x - x0) * scale_, scale_, p.pixels[W * y + x]);
        for (unsigned k = 0; k < scale_; k++)
            if (EGifPutLine(gif_, row.data(), static_cast<int>(w)) != GIF_OK) {
                fail("a frame's pixels");
                return false;
            }
    }
    frames_++;
    return true;
}

} // namespace quelm
