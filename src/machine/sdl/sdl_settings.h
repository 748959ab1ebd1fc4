// The real game's settings file: read once at start, applied to the window,
// the picture and the sound; full screen and the window's size are written
// back as the player changes them. The DOS game had nothing of the kind: it
// took its options from its command line alone, and still does.
#pragma once

#include <SDL.h>

#include <string>

#include "machine/host/settings.h"

namespace quelm {

class SdlSettings {
public:
    // Reads the file: $QUELM_CONFIG, else the desktop's configuration folder.
    // A run that plays nothing (the usage, the memorial days) keeps nothing:
    // with `keep` false the file is read when it is there, never written, so
    // that the next real start is still the first start.
    explicit SdlSettings(bool keep);

    const Settings& get() const { return settings_; }
    // The file; "" when there is no folder to keep one in (no usable home).
    const std::string& path() const { return path_; }
    // The window's first place and size (kept, to tell a resize at the end).
    SDL_Rect first_window_rect();
    // One setting written back now.
    void remember(const char* key, const std::string& value);
    // At the end: the window's size, when the player changed it.
    void remember_window_size(SDL_Window* window);

private:
    Settings settings_;
    std::string path_;
    bool keep_;
    int opened_w_ = 0, opened_h_ = 0; // the window's size as it was opened
};

} // namespace quelm
