#include "machine/sdl/sdl_screenshot.h"

#include <cstdio>
#include <cstdlib>

#include "machine/capture/screenshot.h"
#include "machine/host/host.h"

namespace quelm {

namespace {

// The desktop's own names for the user's folders, when it keeps them.
std::string user_dirs_text() {
    const char* config = host::absolute_folder(std::getenv("XDG_CONFIG_HOME"));
    const char* home = host::absolute_folder(std::getenv("HOME"));
    std::string path;
    if (config)
        path = std::string(config) + "/user-dirs.dirs";
    else if (home)
        path = std::string(home) + "/.config/user-dirs.dirs";
    else
        return "";
    // A small text file, read only when it is a regular one: never waited on.
    std::string text, why;
    return host::read_whole_file(path, 1 << 16, text, why) ? text : "";
}

} // namespace

std::string sdl_pictures_folder() {
    return pictures_folder(std::getenv("XDG_PICTURES_DIR"), user_dirs_text(), std::getenv("HOME"));
}

std::string save_sdl_screenshot(const uint8_t* frame, const uint32_t* palette,
                                const LocalTime& now) {
    std::string error;
    std::string path = save_screenshot_file(sdl_pictures_folder(), now, frame, palette, error);
    if (path.empty())
        std::fprintf(stderr, "quelm: cannot save the screenshot: %s\n",
                     host::printable(error).c_str());
    return path;
}

} // namespace quelm
