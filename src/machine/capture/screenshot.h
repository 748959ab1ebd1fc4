// Screenshots: the picture as the player sees it, saved as a PNG file in the
// player's pictures folder. Free of SDL, for every machine with a screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace quelm {

// The size a screenshot has: 320x200 at 4:3, four times over.
inline constexpr int kShotWidth = 1280, kShotHeight = 960;

// The 320x200 frame through its palette (0xRRGGBB a colour) at width x
// height, scaled as the window scales it by default (sharp): RGB triples.
std::vector<uint8_t> screenshot_rgb(const uint8_t* frame, const uint32_t* palette, int width,
                                    int height);

// The pictures folder: $XDG_PICTURES_DIR, else the one named in the
// desktop's user-dirs.dirs (its text given), else ~/Pictures; "" when none of
// them names an absolute folder (no usable HOME).
std::string pictures_folder(const char* xdg_pictures_dir, const std::string& user_dirs,
                            const char* home);

// quelm-YYYYMMDD-HHMMSS.png in the folder; with -2, -3, ... before the dot
// when that name is taken, so no screenshot is ever written over.
std::string screenshot_path(const std::string& folder, const LocalTime& t);

// Saves the frame as a screenshot in the folder (made when missing): the
// file's path, or "" with `error` set.
std::string save_screenshot_file(const std::string& folder, const LocalTime& t,
                                 const uint8_t* frame, const uint32_t* palette, std::string& error);

} // namespace quelm
