#include "machine/sdl/sdl_machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "machine/host/host.h"
#include "machine/pc/vga_dac.h"
#include "machine/sdl/sdl_icon.h"

namespace quelm {

namespace {
constexpr int kWidth = PictureScaler::kWidth;
constexpr int kHeight = PictureScaler::kHeight;
constexpr int kAspectHeight = PictureScaler::kAspectHeight;
// The game's tick comes every 18th clock interrupt; its pictures every few
// ticks, never fewer than one in four (14 a second) while anything moves.
constexpr unsigned kTickInterrupts = 18;
constexpr uint64_t kMaxFrameTicks = 4;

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
    const bool try_gpu = GpuPresenter::worth_trying();
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                         (try_gpu ? Uint32{SDL_WINDOW_OPENGL} : Uint32{0}) |
                         (settings_.fullscreen ? Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP} : Uint32{0});
    window_ = SDL_CreateWindow("QUELM", first.x, first.y, first.w, first.h, flags);
    if (!window_) no_display(SDL_GetError());
    set_window_icon(window_);
    SDL_SetWindowMinimumSize(window_, kWidth, kAspectHeight);
    init_input();

    // On X11 the window's pixels go straight to the server (shared memory),
    // updating only the rows that changed; SDL would otherwise route them
    // through OpenGL, which costs far more on a software rasteriser.
    if (driver && !std::strcmp(driver, "x11")) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (try_gpu) gpu_.open(window_);
    // Who asked for a way is told which one it got (the card may refuse).
    if (const char* asked = std::getenv("QUELM_RENDER"); asked && *asked)
        std::fprintf(stderr, "quelm: QUELM_RENDER=%s: %s\n", asked,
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

void SdlMachine::close_window() {
    if (!window_) return;
    gpu_.close();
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
    const uint32_t rgb = (uint32_t{dac8(r)} << 16) | (uint32_t{dac8(g)} << 8) | dac8(b);
    if (palette_[index] != rgb) {
        palette_[index] = rgb;
        palette_changed_ = true;
    }
}

// ---- presentation -----------------------------------------------------------------

void SdlMachine::present() {
    if (!window_ || !graphics_) return;
    if (relayout_ && gpu_.active()) {
        if (!gpu_.layout(scaler_)) return; // tried again at the next idle
        relayout_ = false;
        repush_ = false;
        redraw(true);
        return;
    }
    if (relayout_) {
        surface_ = SDL_GetWindowSurface(window_);
        if (!surface_) return; // tried again at the next idle
        scaler_.layout(surface_->w, surface_->h);
        if (byte_channels(surface_->format))
            shadow_.clear();
        else
            shadow_.assign(static_cast<size_t>(surface_->w) * static_cast<size_t>(surface_->h), 0);
        rects_.reserve(static_cast<size_t>(surface_->h)); // no allocation while drawing
        relayout_ = false;
        repush_ = false;
        redraw(true);
        return;
    }
    // At most once per display refresh: what comes sooner waits for the next idle.
    if (Clock::now() - last_present_ < refresh_) return;
    if (find_changes()) {
        // The game draws every few of its ticks: how many, as it goes.
        frame_ticks_ = static_cast<unsigned>(
            std::clamp<uint64_t>(game_ticks_ - changed_tick_, 1, kMaxFrameTicks));
        changed_tick_ = game_ticks_;
        redraw(false);
    } else if (repush_) {
        const bool failed =
            gpu_.active() ? !gpu_.show(scaler_) : SDL_UpdateWindowSurface(window_) != 0;
        if (failed) relayout_ = true;
        last_present_ = Clock::now();
    }
    repush_ = false;
}

// The palette in the output's format; returns how many entries changed
// colour, and the first kFewColours of them in `changed`.
int SdlMachine::map_palette(uint8_t* changed) {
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
bool SdlMachine::find_changes() {
    uint8_t recoloured[kFewColours];
    const int n = palette_changed_ ? map_palette(recoloured) : 0;
    const bool all_colours = n > kFewColours;
    bool any = false;
    for (int r = 0; r < kHeight; r++) {
        const int at = kWidth * r;
        const uint8_t* now = &vram_[at];
        Span& span = spans_[r];
        span = {};
        int a = kWidth, b = -1;
        if (all_colours) {
            uint32_t row[kWidth];
            for (int x = 0; x < kWidth; x++) row[x] = colour_[now[x]];
            const uint32_t* shown = &rows_[at];
            if (std::memcmp(row, shown, sizeof row) != 0) {
                a = 0;
                b = kWidth - 1;
                while (row[a] == shown[a]) a++;
                while (row[b] == shown[b]) b--;
            }
        } else {
            const uint8_t* shown = &shown_vram_[at];
            if (std::memcmp(now, shown, kWidth) != 0) {
                a = 0;
                b = kWidth - 1;
                while (now[a] == shown[a]) a++;
                while (now[b] == shown[b]) b--;
            }
            for (int i = 0; i < n; i++) {
                const void* first = std::memchr(now, recoloured[i], kWidth);
                if (!first) continue;
                const void* last = memrchr(now, recoloured[i], kWidth);
                a = std::min(a, static_cast<int>(static_cast<const uint8_t*>(first) - now));
                b = std::max(b, static_cast<int>(static_cast<const uint8_t*>(last) - now));
            }
        }
        if (a > b) continue;
        span = {static_cast<int16_t>(a), static_cast<int16_t>(b + 1)};
        any = true;
    }
    if (all_colours) std::memcpy(shown_vram_, vram_, sizeof vram_);
    return any;
}

// Converts the changed spans through the palette, scales them and sends the window
// the changed stretch of each run of output rows (the whole window, black
// bars included, with `everything`).
void SdlMachine::redraw(bool everything) {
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
    // The changed columns of an output row: those of the rows it is made from.
    auto changed = [&](int y) {
        const Span a = spans_[scaler_.first_source(y)];
        const Span b = spans_[scaler_.second_source(y)];
        if (a.x0 >= a.x1) return b;
        if (b.x0 >= b.x1) return a;
        return Span{std::min(a.x0, b.x0), std::max(a.x1, b.x1)};
    };
    for (int y = pic.y; y < pic.y + pic.h;) {
        const Span s = changed(y);
        int end = y + 1;
        while (end < pic.y + pic.h) {
            const Span t = changed(end);
            if (t.x0 != s.x0 || t.x1 != s.x1) break;
            end++;
        }
        if (s.x0 < s.x1) {
            // A run of output rows with the same change: one rectangle.
            int x0 = 0, x1 = 0;
            scaler_.columns(s.x0, s.x1, x0, x1);
            scaler_.write_rows(y, end, out, pitch, x0, x1);
            rects_.push_back({pic.x + x0, y, x1 - x0, end - y});
        }
        y = end;
    }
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

// ---- the clock ------------------------------------------------------------------

std::chrono::nanoseconds SdlMachine::span(uint64_t n) const {
    // n * 10^9 / 1024 ns, exact: 976562.5 ns an interrupt.
    return std::chrono::nanoseconds(n * 1953125u / (2u * speed_));
}

SdlMachine::Clock::time_point SdlMachine::due(uint64_t n) const {
    return t0_ + span(n);
}

void SdlMachine::resync_clock(Clock::time_point now) {
    t0_ = now - span(delivered_);
}

void SdlMachine::hold_clock(bool held) {
    held_ = held;
    update_freeze();
}

// Held by a viewer, or the window out of sight: minimised, the game cannot be
// seen, so its time stops whatever the setting says of the focus.
void SdlMachine::update_freeze() {
    freeze_clock(held_ || minimized_ || (!focused_ && settings_.pause_on_focus_loss));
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
        if (tick) {
            game_ticks_++;
            break;
        }
    }
    audio_.advance(delivered_);
}

void SdlMachine::wait_until(Clock::time_point wake) {
    auto now = Clock::now();
    if (wake <= now) return;
    if (!window_) {
        std::this_thread::sleep_until(wake);
        return;
    }
    const auto tick = span(kTickInterrupts);
    if (!pads_.empty()) {
        // With a gamepad open SDL can only wait by polling, a millisecond at
        // a time: sleep a tick at a time instead, frozen or not.
        std::this_thread::sleep_until(std::min(wake, now + tick));
        return;
    }
    if (frozen_) {
        // Only the window's events can thaw the clock: wait for them.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now);
        SDL_WaitEventTimeout(nullptr,
                             static_cast<int>(std::clamp<long long>(ms.count() + 1, 1, 1000)));
        return;
    }
    // The machine may sleep across several ticks (from picture to picture),
    // but input wakes it: a key reaches the game at the tick it came at, so a
    // tap shorter than the sleep is not pressed and let go in one go. Input
    // that comes sooner than a tick after the last waits for that tick: a
    // mouse moving sends hundreds of events a second.
    const auto calm = input_woke_ + tick;
    if (now < calm) {
        std::this_thread::sleep_until(std::min(wake, calm));
        now = Clock::now();
        if (wake <= now) return;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
    if (ms > 0 && SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<long long>(ms, 1000)))) {
        input_woke_ = Clock::now();
        return;
    }
    std::this_thread::sleep_until(wake);
}

void SdlMachine::idle() {
    const uint64_t target = delivered_ + 1;
    // The game waits: what it drew since it last waited is shown, once it
    // has caught up with the ticks that were due.
    const auto entered = Clock::now();
    if (due(delivered_ + 1) > entered || entered - last_present_ > 4 * refresh_) present();
    for (;;) {
        // Interrupts first, then the input that came in meanwhile: a key
        // reaches the game at the machine time it was pressed, not before the
        // interrupts that were already due. Events are taken once a wake-up
        // (and at least once a display refresh when the game never sleeps).
        deliver_due_interrupts();
        const auto now = Clock::now();
        if (woke_ || now - last_pump_ >= refresh_) {
            last_pump_ = now;
            woke_ = false;
            pump_events();
        }
        if (delivered_ >= target) return;
        // Sleep until the game's next tick: the interrupts before it only step
        // the sound, whose writes carry their machine time. With no sound to
        // queue, until the tick the next picture is due at: the ticks before
        // it change nothing anyone sees or hears, and run then, one after
        // the other.
        Clock::time_point wake;
        if (frozen_) {
            wake = Clock::now() + std::chrono::seconds(1);
        } else {
            unsigned ahead = 1;
            if (clock_ && handlers_) {
                ahead = std::max(1u, handlers_->interrupts_to_next_tick());
                // When no picture came when it was due, the screen stands
                // still: it is looked at every kMaxFrameTicks ticks.
                uint64_t frame = changed_tick_ + frame_ticks_;
                if (frame <= game_ticks_) frame = game_ticks_ + kMaxFrameTicks;
                if (!audio_.queueing() && frame > game_ticks_ + 1)
                    ahead += kTickInterrupts * static_cast<unsigned>(frame - game_ticks_ - 1);
            }
            wake = due(delivered_ + ahead);
        }
        wait_until(wake);
        woke_ = true;
    }
}

// ---- events ---------------------------------------------------------------------

void SdlMachine::pump_events() {
    if (!window_) return;
    // One pump, then what it brought: SDL_PollEvent would ask the display
    // server again for every event.
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle_event(e);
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
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        relayout_ = true; // the card lost the textures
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
