// The window's icon, for the task bar and the window switcher: the game's own
// icon, the picture the desktop entry shows.
#pragma once

#include <SDL.h>

namespace quelm {

void set_window_icon(SDL_Window* window);

} // namespace quelm
