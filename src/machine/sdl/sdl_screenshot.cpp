#include "machine/sdl/sdl_screenshot.h"

#include <cstdio>
#include <cstdlib>

#include "machine/capture/screenshot.h"
#include "machine/host/host.h"

namespace quelm {

namespace {

// The desktop's own names for the user's folders, when it keeps them.
std::string user_dirs_text() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string path;
    if (config && config[0] == '/')
        path = std::string(config) + "/user-dirs.dirs";
    else if (home && *home)
        path = std::string(home) + "/.config/user-dirs.dirs";
    else
        return "";
    // A small text file, read only when it is a regular one: never waited on.
    std::string text, why;
    return host::read_whole_file(path, 1 << 16, text, why) ? text : "";
}

} // namespace

bool save_sdl_screenshot(const uint8_t* frame, const uint32_t* palette, const LocalTime& now) {
    const std::string folder =
        pictures_folder(std::getenv("XDG_PICTURES_DIR"), user_dirs_text(), std::getenv("HOME"));
    std::string error;
    if (save_screenshot_file(folder, now, frame, palette, error).empty()) {
        std::fprintf(stderr, "quelm: cannot save the screenshot: %s\n", error.c_str());
        return false;
    }
    return true;
}

} // namespace quelm
