#include "machine/sdl/sdl_machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "machine/host.h"

namespace quelm {

namespace {
constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kAspectHeight = 240; // VGA's 320x200 filled a 4:3 monitor
constexpr int kInterruptHz = 1024;
} // namespace

SdlMachine::SdlMachine() = default;

SdlMachine::~SdlMachine() {
    if (scaled_) SDL_DestroyTexture(scaled_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

void SdlMachine::open_window() {
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "quelm: cannot open a display: %s\n", SDL_GetError());
        std::exit(1);
    }
    // First size: the largest whole multiple of 320x240 that leaves room on the desktop.
    int scale = 3;
    SDL_DisplayMode dm;
    if (SDL_GetDesktopDisplayMode(0, &dm) == 0)
        scale = std::max(1, std::min((dm.w * 9 / 10) / kWidth, (dm.h * 85 / 100) / kAspectHeight));
    window_ = SDL_CreateWindow("QUELM", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth * scale,
                               kAspectHeight * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (window_ && !renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        std::fprintf(stderr, "quelm: cannot open a window: %s\n", SDL_GetError());
        std::exit(1);
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 kWidth, kHeight);
    if (!texture_) {
        std::fprintf(stderr, "quelm: cannot make the screen texture: %s\n", SDL_GetError());
        std::exit(1);
    }
}

int SdlMachine::enter_graphics() {
    if (!window_) open_window();
    dirty_ = true;
    return 3;
}

void SdlMachine::leave_graphics(int) {
    present();
}

void SdlMachine::put_pixel(unsigned x, unsigned y, uint8_t color) {
    if (x < kWidth && y < kHeight) vram_[kWidth * y + x] = color;
}

void SdlMachine::set_palette(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    auto c8 = [](uint8_t c) { return static_cast<uint32_t>(((c & 63) << 2) | ((c & 63) >> 4)); };
    const uint32_t argb = 0xff000000u | (c8(r) << 16) | (c8(g) << 8) | c8(b);
    if (palette_[index] != argb) {
        palette_[index] = argb;
        dirty_ = true;
    }
}

bool SdlMachine::key_waiting() { return !typeahead_.empty(); }

uint8_t SdlMachine::read_key() {
    if (typeahead_.empty()) return 0;
    const uint8_t c = typeahead_.front();
    typeahead_.pop_front();
    return c;
}

void SdlMachine::mouse_motion(int16_t& dx, int16_t& dy) {
    auto clamp = [](int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
    dx = clamp(mickeys_x_);
    dy = clamp(mickeys_y_);
    mickeys_x_ = mickeys_y_ = 0;
}

uint16_t SdlMachine::mouse_buttons() {
    const uint32_t s = SDL_GetMouseState(nullptr, nullptr);
    return static_cast<uint16_t>(((s & SDL_BUTTON_LMASK) ? 1 : 0) | ((s & SDL_BUTTON_RMASK) ? 2 : 0));
}

void SdlMachine::start_clock() {
    clock_ = true;
    t0_ = Clock::now();
    delivered_ = 0;
}

SdlMachine::Clock::time_point SdlMachine::due(uint64_t n) const {
    return t0_ + std::chrono::nanoseconds(n * 1000000000ull / kInterruptHz);
}

void SdlMachine::deliver_due_interrupts() {
    const auto now = Clock::now();
    // After a stall (a dragged window, a suspended machine) the clock starts
    // again from now rather than replaying every interrupt it missed.
    if (now - due(delivered_) > std::chrono::milliseconds(250)) {
        t0_ = now - std::chrono::nanoseconds(delivered_ * 1000000000ull / kInterruptHz);
    }
    while (due(delivered_ + 1) <= now) {
        delivered_++;
        if (clock_ && handlers_) handlers_->int70();
    }
    audio_.advance(delivered_);
}

void SdlMachine::idle() {
    const uint64_t target = delivered_ + 1;
    present();
    for (;;) {
        pump_events();
        deliver_due_interrupts();
        if (delivered_ >= target) return;
        // Sleep until the game's next tick: the interrupts before it only
        // step the sound, whose writes are stamped with their machine time.
        const unsigned ahead = (clock_ && handlers_) ? std::max(1u, handlers_->interrupts_to_next_tick()) : 18u;
        const auto wake = due(delivered_ + ahead);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
        if (wait > 0)
            SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<long long>(wait, 100)));
        else if (due(delivered_ + 1) > Clock::now())
            std::this_thread::sleep_until(due(delivered_ + 1));
    }
}

void SdlMachine::pump_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle_event(e);
    if (closing_) {
        closing_ = false;
        close_requested();
    }
}

void SdlMachine::handle_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        closing_ = true;
        break;
    case SDL_WINDOWEVENT:
        dirty_ = true;
        break;
    case SDL_KEYDOWN:
        if ((e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)) ||
            e.key.keysym.sym == SDLK_F11) {
            if (!e.key.repeat) toggle_fullscreen();
            break;
        }
        break;
    case SDL_MOUSEMOTION:
        mickeys_x_ += e.motion.xrel;
        mickeys_y_ += e.motion.yrel;
        break;
    default:
        break;
    }
}

void SdlMachine::toggle_fullscreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    dirty_ = true;
}

void SdlMachine::present() {
    if (!renderer_) return;
    if (!dirty_ && std::equal(vram_, vram_ + sizeof vram_, shown_)) return;
    // At most once per display refresh: a burst of idles between two game
    // ticks shows one picture.
    const auto now = Clock::now();
    if (now - last_present_ < std::chrono::milliseconds(4) && !dirty_) return;
    std::copy(vram_, vram_ + sizeof vram_, shown_);
    dirty_ = false;
    last_present_ = now;

    void* pixels;
    int pitch;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
        for (int y = 0; y < kHeight; y++) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
            for (int x = 0; x < kWidth; x++) row[x] = palette_[shown_[kWidth * y + x]];
        }
        SDL_UnlockTexture(texture_);
    }

    int ow, oh;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    // Letterbox at 4:3.
    int w = ow, h = ow * 3 / 4;
    if (h > oh) {
        h = oh;
        w = oh * 4 / 3;
    }
    const SDL_Rect dst{(ow - w) / 2, (oh - h) / 2, w, h};
    // Crisp pixels: first a whole-number blow-up with nearest sampling, then a
    // smooth stretch of what is left, so no row comes out thicker than another.
    const int k = std::max(1, std::min(w / kWidth, h / kHeight));
    if (k != prescale_) {
        if (scaled_) SDL_DestroyTexture(scaled_);
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                    kWidth * k, kHeight * k);
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        prescale_ = k;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    if (scaled_ && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, scaled_, nullptr, &dst);
    } else {
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    }
    SDL_RenderPresent(renderer_);
}

LocalTime SdlMachine::local_time() { return host::local_time(std::time(nullptr)); }
uint32_t SdlMachine::seed_time() { return static_cast<uint32_t>(std::time(nullptr)); }
std::string SdlMachine::program_path() { return host::executable_path(); }

void SdlMachine::console(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void* SdlMachine::allocate(size_t size) { return std::malloc(size); }

void SdlMachine::terminate(int code) {
    audio_.close(delivered_);
    std::fflush(stdout);
    std::exit(code);
}

bool SdlMachine::can_keep_file(const std::string& path) { return host::can_keep_file(path); }
std::string SdlMachine::user_file(const std::string& name) { return host::user_file(name); }
long SdlMachine::read_file(const std::string& path, void* data, size_t size) {
    return host::read_file(path, data, size);
}
bool SdlMachine::write_file(const std::string& path, const void* data, size_t size) {
    return host::write_file(path, data, size);
}

} // namespace quelm
