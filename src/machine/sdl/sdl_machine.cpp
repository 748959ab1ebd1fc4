#include "machine/sdl/sdl_machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "machine/host.h"
#include "machine/sdl/sdl_icon.h"

namespace quelm {

namespace {
constexpr int kWidth = PictureScaler::kWidth;
constexpr int kHeight = PictureScaler::kHeight;
constexpr int kAspectHeight = 240; // the height 320x200 filled on a 4:3 monitor

// Longer than this behind the wall clock, the machine has been stalled (a
// dragged window, a suspended computer): the clock starts again from now
// rather than replaying every interrupt it missed.
constexpr auto kStall = std::chrono::milliseconds(200);

bool byte_channels(const SDL_PixelFormat* f) {
    auto byte = [](uint32_t m) {
        return m == 0xffu || m == 0xff00u || m == 0xff0000u || m == 0xff000000u;
    };
    return f->BytesPerPixel == 4 && byte(f->Rmask) && byte(f->Gmask) && byte(f->Bmask);
}

[[noreturn]] void no_display(const char* why) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "quelm: there is no display to show the game on (%s).\n"
                 "quelm: start it from a desktop session, or set DISPLAY.\n",
                 why);
    std::exit(1);
}
} // namespace

SdlMachine::SdlMachine() : t0_(Clock::now()) {
    load_settings();
}

SdlMachine::~SdlMachine() {
    close_window();
    SDL_Quit();
}

// ---- the window ---------------------------------------------------------------

void SdlMachine::open_window() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) no_display(SDL_GetError());
    // SDL falls back on drivers that draw nowhere; they count only when asked for.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = std::getenv("SDL_VIDEODRIVER");
    if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
        !(wanted && std::strstr(wanted, driver)))
        no_display("no X11 or Wayland display answered");

    const SDL_Rect first = first_window_rect();
    window_ = SDL_CreateWindow("QUELM", first.x, first.y, first.w, first.h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                   (settings_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!window_) no_display(SDL_GetError());
    set_window_icon(window_);
    SDL_SetWindowMinimumSize(window_, kWidth, kAspectHeight);
    init_input();

    // On X11 the window's pixels go straight to the server (shared memory),
    // updating only the rows that changed; SDL would otherwise route them
    // through OpenGL, which costs far more on a software rasteriser.
    if (driver && !std::strcmp(driver, "x11")) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
        refresh_ = std::chrono::microseconds(1000000 / mode.refresh_rate);

    graphics_ = true;
    relayout_ = true;
    present();
    if (!surface_) {
        std::fprintf(stderr, "quelm: cannot draw into the window: %s\n", SDL_GetError());
        std::exit(1);
    }
}

void SdlMachine::close_window() {
    if (!window_) return;
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    surface_ = nullptr;
}

int SdlMachine::enter_graphics() {
    if (!window_) {
        open_window();
    } else if (!graphics_) {
        SDL_ShowWindow(window_);
        relayout_ = true;
    }
    graphics_ = true;
    return 3; // the colour text mode a DOS prompt runs in
}

// Back to the text mode the game was started from: the window goes away.
// It is hidden rather than destroyed: SDL may still have a wake-up message
// on its way to it, and a destroyed window would turn that into an X error.
void SdlMachine::leave_graphics(int) {
    if (window_) SDL_HideWindow(window_);
    graphics_ = false;
}

void SdlMachine::toggle_fullscreen() {
    if (!window_) return;
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    relayout_ = true;
}

void SdlMachine::put_pixel(unsigned x, unsigned y, uint8_t color) {
    if (x < kWidth && y < kHeight) vram_[kWidth * y + x] = color;
}

void SdlMachine::set_palette(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    auto c8 = [](uint8_t c) { return static_cast<uint32_t>(((c & 63) << 2) | ((c & 63) >> 4)); };
    const uint32_t rgb = (c8(r) << 16) | (c8(g) << 8) | c8(b);
    if (palette_[index] != rgb) {
        palette_[index] = rgb;
        palette_changed_ = true;
    }
}

// ---- presentation -----------------------------------------------------------------

void SdlMachine::present() {
    if (!window_ || !graphics_) return;
    present_pending_ = false;
    if (relayout_) {
        surface_ = SDL_GetWindowSurface(window_);
        if (!surface_) return; // tried again at the next idle
        scaler_.layout(surface_->w, surface_->h);
        if (byte_channels(surface_->format))
            shadow_.clear();
        else
            shadow_.assign(static_cast<size_t>(surface_->w) * static_cast<size_t>(surface_->h), 0);
        relayout_ = false;
        repush_ = false;
        redraw(true);
        return;
    }
    const bool changed = palette_changed_ || std::memcmp(vram_, shown_vram_, sizeof vram_) != 0;
    if (!changed && !repush_) return;
    // At most once per display refresh; idle() comes back for the rest.
    if (Clock::now() - last_present_ < refresh_) {
        present_pending_ = true;
        return;
    }
    if (changed) {
        redraw(false);
    } else if (SDL_UpdateWindowSurface(window_) != 0) {
        relayout_ = true;
    }
    repush_ = false;
}

// Converts the frame buffer through the palette and sends the window the
// rows whose colours changed (all of them, and the black bars, with
// `everything`). A palette change that no pixel shows sends nothing.
void SdlMachine::redraw(bool everything) {
    const bool direct = shadow_.empty();
    uint32_t colour[256];
    for (int i = 0; i < 256; i++) {
        const uint32_t c = palette_[i];
        colour[i] = direct ? SDL_MapRGB(surface_->format, (c >> 16) & 255, (c >> 8) & 255, c & 255)
                           : 0xff000000u | c;
    }
    rows_.resize(sizeof vram_);
    bool dirty[kHeight];
    bool any = everything;
    uint32_t row[kWidth];
    for (int r = 0; r < kHeight; r++) {
        for (int x = 0; x < kWidth; x++) row[x] = colour[vram_[kWidth * r + x]];
        uint32_t* shown = &rows_[static_cast<size_t>(kWidth * r)];
        dirty[r] = everything || std::memcmp(row, shown, sizeof row) != 0;
        if (dirty[r]) {
            std::memcpy(shown, row, sizeof row);
            scaler_.scale_row(r, row);
            any = true;
        }
    }
    std::memcpy(shown_vram_, vram_, sizeof vram_);
    palette_changed_ = false;
    if (!any) return;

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
    std::vector<SDL_Rect> rects;
    for (int y = pic.y; y < pic.y + pic.h;) {
        auto needs = [&](int yy) {
            return dirty[scaler_.first_source(yy)] || dirty[scaler_.second_source(yy)];
        };
        if (!needs(y)) {
            y++;
            continue;
        }
        int end = y + 1;
        while (end < pic.y + pic.h && needs(end)) end++;
        scaler_.write_rows(y, end, out, pitch);
        rects.push_back({pic.x, y, pic.w, end - y});
        y = end;
    }
    if (!direct) {
        // Whole rows of the shadow into the surface's own format.
        auto convert = [&](int y, int h) {
            SDL_ConvertPixels(surface_->w, h, SDL_PIXELFORMAT_ARGB8888,
                              out + static_cast<ptrdiff_t>(y) * pitch, pitch,
                              surface_->format->format,
                              static_cast<uint8_t*>(surface_->pixels) +
                                  static_cast<ptrdiff_t>(y) * surface_->pitch,
                              surface_->pitch);
        };
        if (everything)
            convert(0, surface_->h);
        else
            for (const SDL_Rect& r : rects) convert(r.y, r.h);
    }
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);

    const int failed = everything ? SDL_UpdateWindowSurface(window_)
                                  : SDL_UpdateWindowSurfaceRects(window_, rects.data(),
                                                                 static_cast<int>(rects.size()));
    if (failed) relayout_ = true;
    last_present_ = Clock::now();
}

// ---- the clock ------------------------------------------------------------------

SdlMachine::Clock::time_point SdlMachine::due(uint64_t n) const {
    // n * 10^9 / 1024 ns, exact: 976562.5 ns an interrupt.
    return t0_ + std::chrono::nanoseconds(n * 1953125u / (2u * speed_));
}

void SdlMachine::resync_clock(Clock::time_point now) {
    t0_ = now - std::chrono::nanoseconds(delivered_ * 1953125u / (2u * speed_));
}

void SdlMachine::hold_clock(bool held) {
    held_ = held;
    freeze_clock(held_ || !focused_ || minimized_);
}

void SdlMachine::set_speed(unsigned times) {
    speed_ = std::max(1u, times);
    resync_clock(Clock::now());
}

void SdlMachine::start_clock() {
    // The periodic interrupt starts now: its first comes 1/1024 s later.
    clock_ = true;
    resync_clock(Clock::now());
}

void SdlMachine::freeze_clock(bool frozen) {
    if (frozen_ == frozen) return;
    frozen_ = frozen;
    // A halted PC makes no sound: fade out rather than run the queue dry.
    audio_.set_frozen(frozen);
    if (!frozen_) resync_clock(Clock::now());
}

void SdlMachine::deliver_due_interrupts() {
    if (frozen_) return;
    const auto now = Clock::now();
    if (now - due(delivered_ + 1) > kStall) resync_clock(now);
    while (due(delivered_ + 1) <= now) {
        // The game runs right after the interrupt of each of its ticks, as on
        // the PC, not after a batch: what it does then depends only on machine
        // time, so a replay of the run does it at the same interrupts.
        const bool tick = clock_ && handlers_ && handlers_->interrupts_to_next_tick() <= 1;
        delivered_++;
        if (clock_ && handlers_) handlers_->int70();
        if (tick) break;
    }
    audio_.advance(delivered_);
}

void SdlMachine::wait_until(Clock::time_point wake) {
    const auto now = Clock::now();
    if (wake <= now) return;
    if (!window_) {
        std::this_thread::sleep_until(wake);
        return;
    }
    // Whole milliseconds, rounded up: waking just after the tick, never before it.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(wake - now).count();
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<long long>((us + 999) / 1000, 1000)));
}

void SdlMachine::idle() {
    const uint64_t target = delivered_ + 1;
    for (;;) {
        // Interrupts first, then the input that came in meanwhile: a key
        // reaches the game at the machine time it was pressed, not before the
        // interrupts that were already due.
        deliver_due_interrupts();
        pump_events();
        present();
        if (delivered_ >= target) return;
        // Sleep until the game's next tick: the interrupts before it only step
        // the sound, whose writes carry their machine time. Input wakes us too.
        Clock::time_point wake;
        if (frozen_) {
            wake = Clock::now() + std::chrono::seconds(1);
        } else {
            const unsigned ahead =
                (clock_ && handlers_) ? std::max(1u, handlers_->interrupts_to_next_tick()) : 1u;
            wake = due(delivered_ + ahead);
        }
        if (present_pending_) wake = std::min(wake, last_present_ + refresh_);
        wait_until(wake);
    }
}

// ---- events ---------------------------------------------------------------------

void SdlMachine::pump_events() {
    if (!window_) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle_event(e);
    after_events();
    if (closing_) {
        closing_ = false;
        close_requested();
    }
}

void SdlMachine::handle_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: // the close box, or SIGINT / SIGTERM
        closing_ = true;
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            relayout_ = true;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            repush_ = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_LEAVE:
            handle_input_event(e);
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
        handle_input_event(e);
        break;
    default:
        break;
    }
}

// ---- system -----------------------------------------------------------------------

LocalTime SdlMachine::local_time() {
    return host::local_time(std::time(nullptr));
}
uint32_t SdlMachine::seed_time() {
    return static_cast<uint32_t>(std::time(nullptr));
}
std::string SdlMachine::program_path() {
    return host::executable_path();
}

void SdlMachine::console(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void* SdlMachine::allocate(size_t size) {
    return std::malloc(size);
}

// The process ends with its window and display connections still open; the
// X server and the sound server let go of a client's resources when it goes.
// Tearing them down here instead (SDL_Quit) races with SDL's own wake-up
// messages to the window, and Xlib ends a process that loses that race with
// status 1 instead of the game's own code.
void SdlMachine::terminate(int code) {
    remember_window_size();
    audio_.close(delivered_);
    std::fflush(stdout);
    std::exit(code);
}

} // namespace quelm
