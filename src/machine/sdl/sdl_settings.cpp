#include "machine/sdl/sdl_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "machine/host/host.h"
#include "machine/pc/scale.h"

namespace quelm {

namespace {

// Every warning names the file, whose name comes from the environment.
void warn(const std::string& line) {
    std::fprintf(stderr, "quelm: %s\n", host::printable(line).c_str());
}

} // namespace

SdlSettings::SdlSettings(bool keep)
    : path_(settings_path(std::getenv("QUELM_CONFIG"), std::getenv("XDG_CONFIG_HOME"),
                          std::getenv("HOME"))),
      keep_(keep) {
    if (keep_ || host::file_present(path_)) settings_ = load_settings(path_, warn);
}

// The window's first place and size: the size the player left it at, else the
// largest whole multiple of 320x240 that leaves room on the desktop; centred
// on the chosen monitor.
SDL_Rect SdlSettings::first_window_rect() {
    int display = settings_.display;
    if (display >= SDL_GetNumVideoDisplays()) {
        warn(path_ + ": there is no display " + std::to_string(display) + "; using display 0");
        display = 0;
    }
    constexpr int w0 = PictureScaler::kWidth, h0 = PictureScaler::kAspectHeight;
    int scale = 3;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(display, &usable) == 0)
        scale = std::max(1, std::min(usable.w * 95 / 100 / w0, usable.h * 90 / 100 / h0));
    SDL_Rect r{static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)),
               static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)), w0 * scale, h0 * scale};
    if (settings_.window_width > 0 && settings_.window_height > 0) {
        r.w = settings_.window_width;
        r.h = settings_.window_height;
    }
    opened_w_ = r.w;
    opened_h_ = r.h;
    return r;
}

void SdlSettings::remember(const char* key, const std::string& value) {
    if (!keep_) return;
    save_setting(path_, key, value, warn);
}

// At the end, a window the player resized keeps its size for the next run;
// one in full screen leaves the size it had before as it is.
void SdlSettings::remember_window_size(SDL_Window* window) {
    if (!keep_ || !window || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (w <= 0 || h <= 0 || (w == opened_w_ && h == opened_h_)) return;
    save_settings(
        path_, {{"window_width", std::to_string(w)}, {"window_height", std::to_string(h)}}, warn);
    opened_w_ = w;
    opened_h_ = h;
}

} // namespace quelm
