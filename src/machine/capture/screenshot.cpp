// Stands in for: nothing on DOS; the file goes to the host's disk (POSIX
// stat and mkdir, PNG through capture::write_rgb_png).
#include "machine/capture/screenshot.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "machine/capture/png.h"
#include "machine/host/host.h"
#include "machine/pc/scale.h"

namespace quelm {

// Each row of indices becomes colours and goes into the scaler; the scaled picture is then written
// out as 32-bit pixels and cut down to three bytes each. The palette needs an entry for every
// index the frame uses.
std::vector<uint8_t> screenshot_rgb(const uint8_t* frame, const uint32_t* palette, int width,
                                    int height) {
    PictureScaler s;
    s.layout(width, height);
    constexpr int W = PictureScaler::kWidth;
    uint32_t row[W];
    for (int y = 0; y < PictureScaler::kHeight; y++) {
        for (int x = 0; x < W; x++) row[x] = palette[frame[W * y + x]];
        s.scale_row(y, row);
    }
    // Zero is black, which is what stays wherever the picture does not cover the output.
    std::vector<uint32_t> out(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    const PictureScaler::Rect p = s.picture();
    s.write_rows(p.y, p.y + p.h, reinterpret_cast<uint8_t*>(out.data()), width * 4);
    std::vector<uint8_t> rgb(out.size() * 3);
    // Shifting the whole value takes red from bits 16 to 23 whatever the host's byte order.
    for (size_t i = 0; i < out.size(); i++) {
        rgb[3 * i] = static_cast<uint8_t>(out[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(out[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(out[i]);
    }
    return rgb;
}

std::string pictures_folder(const char* xdg_pictures_dir, const std::string& user_dirs,
                            const char* home) {
    if (const char* xdg = host::absolute_folder(xdg_pictures_dir)) return xdg;
    // Without a home, only a folder the desktop names in full will do.
    const char* absolute_home = host::absolute_folder(home);
    const std::string h = absolute_home ? absolute_home : "";
    // The line the desktop writes: XDG_PICTURES_DIR="$HOME/Pictures".
    size_t at = 0;
    // The first line with a usable folder wins; a rejected one lets the search go on. A last line
    // without a newline is read too.
    while (at < user_dirs.size()) {
        const size_t nl = user_dirs.find('\n', at);
        const std::string line =
            user_dirs.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? user_dirs.size() : nl + 1;
        constexpr const char* key = "XDG_PICTURES_DIR=\"";
        if (line.rfind(key, 0) != 0) continue;
        const size_t end = line.rfind('"');
        // With no closing quote, rfind finds the opening one at index 17, below the key's length
        // of 18, and the line is skipped.
        if (end < std::strlen(key)) continue;
        std::string v = line.substr(std::strlen(key), end - std::strlen(key));
        // "$HOME/Shots" with the home /home/user gives /home/user/Shots. Without a home the value
        // turns empty and fails the test below.
        if (v.rfind("$HOME", 0) == 0) v = h.empty() ? "" : h + v.substr(5);
        // "$HOME/" alone means no folder of its own: the fall-back.
        if (!v.empty() && v[0] == '/' && v != h && v != h + "/") return v;
    }
    return h.empty() ? "" : h + "/Pictures";
}

// The remainders hold each field to its width, so a normal stem takes 21 characters of the 32.
std::string screenshot_path(const std::string& folder, const LocalTime& t) {
    char stem[32];
    std::snprintf(stem, sizeof stem, "quelm-%04d%02d%02d-%02d%02d%02d", t.year % 10000,
                  t.month % 100, t.day % 100, t.hour % 100, t.minute % 100, t.second % 100);
    std::string path = folder + "/" + stem + ".png";
    // lstat does not follow links, so a dangling link counts as a taken name too.
    struct stat st {};
    for (int n = 2; ::lstat(path.c_str(), &st) == 0; n++)
        path = folder + "/" + stem + "-" + std::to_string(n) + ".png";
    return path;
}

std::string save_screenshot_file(const std::string& folder, const LocalTime& t,
                                 const uint8_t* frame, const uint32_t* palette,
                                 std::string& error) {
    if (folder.empty()) {
        error =
            "there is no pictures folder (neither HOME nor XDG_PICTURES_DIR is an absolute path)";
        return "";
    }
    // The message relies on errno as make_folders leaves it, so nothing may come between the two.
    if (!host::make_folders(folder, 0755)) {
        error = folder + ": " + std::strerror(errno);
        return "";
    }
    const std::string path = screenshot_path(folder, t);
    const std::vector<uint8_t> rgb = screenshot_rgb(frame, palette, kShotWidth, kShotHeight);
    if (!capture::write_rgb_png(path, rgb.data(), kShotWidth, kShotHeight)) {
        // The message is made before the remove, which could change errno. Removing the file keeps
        // a half-written picture out of the folder.
        error = path + ": " + (errno ? std::strerror(errno) : "cannot write");
        std::remove(path.c_str());
        return "";
    }
    return path;
}

} // namespace quelm
