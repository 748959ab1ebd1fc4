// PrintScreen on the real machine: the picture as the player sees it, to a
// PNG file in the player's pictures folder. On the PC the key had the BIOS
// print the text screen; here the key is the machine's, and the game never
// sees it.
#pragma once

#include <cstdint>
#include <string>

#include "machine/machine.h"

namespace quelm {

// The 320x200 frame buffer through the palette (0xRRGGBB), named for `now`:
// the file's path; empty, and why on standard error, when it could not be
// saved.
std::string save_sdl_screenshot(const uint8_t* frame, const uint32_t* palette,
                                const LocalTime& now);
// Where they go: the desktop's pictures folder; "" when there is none.
std::string sdl_pictures_folder();

} // namespace quelm
