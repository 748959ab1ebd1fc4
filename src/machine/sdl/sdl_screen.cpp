#include "machine/sdl/sdl_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/host/host.h"
#include "machine/pc/vga_dac.h"

namespace quelm {

namespace {
constexpr int kWidth = PictureScaler::kWidth;
constexpr int kHeight = PictureScaler::kHeight;

bool byte_channels(const SDL_PixelFormat* f) {
    auto byte = [](uint32_t m) {
        return m == 0xffu || m == 0xff00u || m == 0xff0000u || m == 0xff000000u;
    };
    return f->BytesPerPixel == 4 && byte(f->Rmask) && byte(f->Gmask) && byte(f->Bmask);
}
} // namespace

void SdlScreen::attach(SDL_Window* window, bool try_gpu) {
    window_ = window;
    // On X11 the window's pixels go straight to the server (shared memory),
    // updating only the rows that changed; SDL would otherwise route them
    // through OpenGL, which costs far more on a software rasteriser.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && !std::strcmp(driver, "x11")) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (try_gpu) gpu_.open(window_);
    // Who asked for a way is told which one it got (the card may refuse).
    if (const char* asked = std::getenv("QUELM_RENDER"); asked && *asked)
        std::fprintf(stderr, "quelm: QUELM_RENDER=%s: %s\n", host::printable(asked).c_str(),
                     gpu_.active() ? "the picture goes through the graphics card"
                                   : "the processor draws the picture");

    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
        refresh_ = std::chrono::microseconds(1000000 / mode.refresh_rate);

    graphics_ = true;
    relayout_ = true;
    present();
    if (!surface_ && !gpu_.active()) {
        std::fprintf(stderr, "quelm: cannot draw into the window: %s\n", SDL_GetError());
        std::exit(1);
    }
}

void SdlScreen::detach() {
    gpu_.close();
    window_ = nullptr;
    surface_ = nullptr;
}

void SdlScreen::put_pixel(unsigned x, unsigned y, uint8_t color) {
    if (x < kWidth && y < kHeight) vram_[kWidth * y + x] = color;
}

void SdlScreen::set_palette(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t rgb = (uint32_t{dac8(r)} << 16) | (uint32_t{dac8(g)} << 8) | dac8(b);
    if (palette_[index] != rgb) {
        palette_[index] = rgb;
        palette_changed_ = true;
    }
}

void SdlScreen::say(Say where, const std::vector<std::string>& lines, osd::Place place,
                    osd::Align align) {
    Said& s = said_[static_cast<int>(where)];
    if (s.lines == lines && (lines.empty() || (s.place == place && s.align == align))) return;
    s.lines = lines;
    s.place = place;
    s.align = align;
    said_changed_ = true;
}

bool SdlScreen::present() {
    if (!window_ || !graphics_) return false;
    if (relayout_ && gpu_.active()) {
        if (!gpu_.layout(scaler_)) return false; // tried again at the next idle
        relayout_ = false;
        repush_ = false;
        make_bands();
        redraw(true);
        return false;
    }
    if (relayout_) {
        surface_ = SDL_GetWindowSurface(window_);
        if (!surface_) return false; // tried again at the next idle
        scaler_.layout(surface_->w, surface_->h);
        if (byte_channels(surface_->format))
            shadow_.clear();
        else
            shadow_.assign(static_cast<size_t>(surface_->w) * static_cast<size_t>(surface_->h), 0);
        rects_.reserve(static_cast<size_t>(surface_->h)); // no allocation while drawing
        relayout_ = false;
        repush_ = false;
        make_bands();
        redraw(true);
        return false;
    }
    // At most once per display refresh: what comes sooner waits for the next
    // idle. What is said changes seldom, and is shown at once.
    const bool saying = said_changed_;
    if (!saying && Clock::now() - last_present_ < refresh_) return false;
    const bool changed = find_changes();
    if (saying) make_bands();
    if (changed || saying) {
        redraw(false);
        repush_ = false;
        return changed;
    }
    if (repush_) {
        const bool failed =
            gpu_.active() ? !gpu_.show(scaler_) : SDL_UpdateWindowSurface(window_) != 0;
        if (failed) relayout_ = true;
        last_present_ = Clock::now();
    }
    repush_ = false;
    return false;
}

void SdlScreen::make_bands() {
    const PictureScaler::Rect pic = scaler_.picture();
    for (int i = 0; i < GpuPresenter::kBands; i++) {
        Said& s = said_[i];
        osd::Band band = osd::render(s.lines, pic, s.place, s.align);
        if (band == s.band) continue;
        if (gpu_.active()) {
            gpu_.set_band(i, band);
        } else {
            mark_rows_under(s.band);
            mark_rows_under(band);
        }
        s.band = std::move(band);
    }
    said_changed_ = false;
}

// Whole rows: a band is as wide as the picture.
void SdlScreen::mark_rows_under(const osd::Band& band) {
    const PictureScaler::Rect pic = scaler_.picture();
    const int y0 = std::max(band.y, pic.y), y1 = std::min(band.y + band.h, pic.y + pic.h);
    for (int y = y0; y < y1; y++) {
        spans_[scaler_.first_source(y)] = {0, kWidth};
        spans_[scaler_.second_source(y)] = {0, kWidth};
    }
}

void SdlScreen::blend_bands(uint8_t* out, int pitch, const SDL_Rect& r, bool direct) {
    for (const Said& s : said_) {
        const osd::Band& b = s.band;
        const int x0 = std::max(r.x, b.x), x1 = std::min(r.x + r.w, b.x + b.w);
        const int y0 = std::max(r.y, b.y), y1 = std::min(r.y + r.h, b.y + b.h);
        // The band has few colours: each is put in the output's format once.
        uint32_t last = 0, colour = 0;
        unsigned t = 0;
        bool any = false;
        for (int y = y0; y < y1; y++) {
            auto* row = reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(y) * pitch);
            const uint32_t* top = &b.argb[static_cast<size_t>(y - b.y) * b.w];
            for (int x = x0; x < x1; x++) {
                const uint32_t p = top[x - b.x];
                if (!any || p != last) {
                    any = true;
                    last = p;
                    const unsigned a = p >> 24;
                    t = a + (a >> 7); // 0..255 as 0..256
                    colour = direct ? SDL_MapRGB(surface_->format, (p >> 16) & 255, (p >> 8) & 255,
                                                 p & 255)
                                    : 0xff000000u | p;
                }
                row[x] = PictureScaler::blend(row[x], colour, t);
            }
        }
    }
}

// The palette in the output's format; returns how many entries changed
// colour, and the first kFewColours of them in `changed`.
int SdlScreen::map_palette(uint8_t* changed) {
    // The window surface's own format, or ARGB for the shadow and the card.
    const bool direct = surface_ && shadow_.empty() && !gpu_.active();
    int n = 0;
    for (int i = 0; i < 256; i++) {
        const uint32_t c = palette_[i];
        const uint32_t mapped =
            direct ? SDL_MapRGB(surface_->format, (c >> 16) & 255, (c >> 8) & 255, c & 255)
                   : 0xff000000u | c;
        if (mapped == colour_[i]) continue;
        colour_[i] = mapped;
        if (changed && n < kFewColours) changed[n] = static_cast<uint8_t>(i);
        n++;
    }
    palette_changed_ = false;
    return n;
}

// Which pixels of each row differ from what the window shows: the first and
// the last of them. Those are the pixels whose byte changed, and after a
// palette change those whose colour changed: the pixels of the few entries
// that changed (the game flashes one colour a frame), or if many changed,
// every pixel whose converted colour differs from the one shown.
bool SdlScreen::find_changes() {
    uint8_t recoloured[kFewColours];
    const int n = palette_changed_ ? map_palette(recoloured) : 0;
    const bool all_colours = n > kFewColours;
    bool any = false;
    for (int r = 0; r < kHeight; r++) {
        const int at = kWidth * r;
        const uint8_t* now = &vram_[at];
        Span& span = spans_[r];
        if (all_colours) {
            uint32_t row[kWidth];
            for (int x = 0; x < kWidth; x++) row[x] = colour_[now[x]];
            span = PictureScaler::changed_span(row, &rows_[at], kWidth);
        } else {
            span = PictureScaler::changed_span(now, &shown_vram_[at], kWidth);
            for (int i = 0; i < n; i++) {
                const void* first = std::memchr(now, recoloured[i], kWidth);
                if (!first) continue;
                const void* last = memrchr(now, recoloured[i], kWidth);
                span = PictureScaler::joined(
                    span, {static_cast<int>(static_cast<const uint8_t*>(first) - now),
                           static_cast<int>(static_cast<const uint8_t*>(last) - now) + 1});
            }
        }
        if (span.x0 >= span.x1) continue;
        any = true;
    }
    if (all_colours) std::memcpy(shown_vram_, vram_, sizeof vram_);
    return any;
}

// Converts the changed spans through the palette, scales them and sends the window
// the changed stretch of each run of output rows (the whole window, black
// bars included, with `everything`).
void SdlScreen::redraw(bool everything) {
    const bool direct = shadow_.empty();
    if (everything) {
        map_palette(nullptr);
        for (Span& s : spans_) s = {0, kWidth};
    }
    for (int r = 0; r < kHeight; r++) {
        const Span s = spans_[r];
        if (s.x0 >= s.x1) continue;
        const int at = kWidth * r;
        for (int x = at + s.x0; x < at + s.x1; x++) rows_[x] = colour_[vram_[x]];
        std::memcpy(&shown_vram_[at + s.x0], &vram_[at + s.x0], static_cast<size_t>(s.x1 - s.x0));
        if (gpu_.active()) continue; // the card scales
        int x0 = 0, x1 = 0;
        scaler_.columns(s.x0, s.x1, x0, x1);
        scaler_.scale_row(r, &rows_[at], x0, x1);
    }
    if (gpu_.active()) {
        // The card scales: it gets each run of changed rows.
        for (int r = 0; r < kHeight;) {
            if (spans_[r].x0 >= spans_[r].x1) {
                r++;
                continue;
            }
            int end = r, x0 = kWidth, x1 = 0;
            for (; end < kHeight && spans_[end].x0 < spans_[end].x1; end++) {
                x0 = std::min<int>(x0, spans_[end].x0);
                x1 = std::max<int>(x1, spans_[end].x1);
            }
            gpu_.upload(rows_, r, end, x0, x1);
            r = end;
        }
        if (!gpu_.show(scaler_)) relayout_ = true;
        last_present_ = Clock::now();
        return;
    }

    if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) {
        relayout_ = true;
        return;
    }
    uint8_t* out = direct ? static_cast<uint8_t*>(surface_->pixels)
                          : reinterpret_cast<uint8_t*>(shadow_.data());
    const int pitch = direct ? surface_->pitch : surface_->w * 4;
    if (everything) {
        const uint32_t black = direct ? SDL_MapRGB(surface_->format, 0, 0, 0) : 0xff000000u;
        for (int y = 0; y < surface_->h; y++)
            std::fill_n(reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(y) * pitch),
                        surface_->w, black);
    }
    const PictureScaler::Rect pic = scaler_.picture();
    rects_.clear();
    // A run of output rows with the same change: one rectangle.
    scaler_.changed_runs(spans_, [&](int y0, int y1, int x0, int x1) {
        scaler_.write_rows(y0, y1, out, pitch, x0, x1);
        rects_.push_back({pic.x + x0, y0, x1 - x0, y1 - y0});
        blend_bands(out, pitch, rects_.back(), direct);
    });
    if (!direct) {
        // The changed stretches of the shadow into the surface's own format.
        auto convert = [&](const SDL_Rect& r) {
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888,
                              out + static_cast<ptrdiff_t>(r.y) * pitch + 4 * r.x, pitch,
                              surface_->format->format,
                              static_cast<uint8_t*>(surface_->pixels) +
                                  static_cast<ptrdiff_t>(r.y) * surface_->pitch +
                                  r.x * surface_->format->BytesPerPixel,
                              surface_->pitch);
        };
        if (everything)
            convert({0, 0, surface_->w, surface_->h});
        else
            for (const SDL_Rect& r : rects_) convert(r);
    }
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);

    const int failed = everything ? SDL_UpdateWindowSurface(window_)
                                  : SDL_UpdateWindowSurfaceRects(window_, rects_.data(),
                                                                 static_cast<int>(rects_.size()));
    if (failed) relayout_ = true;
    last_present_ = Clock::now();
}

} // namespace quelm
