#include "machine/sdl/sdl_icon.h"

#include <vector>

#include "machine/art/icon.h"

namespace quelm {

void set_window_icon(SDL_Window* window) {
    // One size is all SDL hands on; the desktop scales it for its own uses.
    constexpr int size = 64;
    std::vector<uint8_t> rgb = icon::draw(size);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(rgb.data(), size, size, 24, 3 * size,
                                                              SDL_PIXELFORMAT_RGB24);
    if (!surface) return; // a window without an icon is still the game
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

} // namespace quelm
