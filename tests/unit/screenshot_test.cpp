// Screenshots: the picture at 1280x960 as the window shows it, the pictures
// folder the desktop names, and a file name that never overwrites another.
#include "machine/capture/screenshot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace quelm {
namespace {

using test::ScratchDir;

TEST(Screenshot, PictureIsTheFrameThroughThePaletteAtFourByThree) {
    // Left half colour 1, right half colour 2, the bottom row colour 3.
    std::vector<uint8_t> frame(320 * 200, 1);
    for (int y = 0; y < 200; y++)
        for (int x = 160; x < 320; x++) frame[static_cast<size_t>(320 * y + x)] = 2;
    for (int x = 0; x < 320; x++) frame[static_cast<size_t>(320 * 199 + x)] = 3;
    uint32_t palette[256] = {};
    palette[1] = 0x102030;
    palette[2] = 0xa0b0c0;
    palette[3] = 0xffffff;
    const std::vector<uint8_t> rgb = screenshot_rgb(frame.data(), palette, 1280, 960);
    ASSERT_EQ(rgb.size(), 1280u * 960u * 3u);
    auto at = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * 1280 + static_cast<size_t>(x)) * 3;
        return static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    };
    EXPECT_EQ(at(0, 0), 0x102030u);
    EXPECT_EQ(at(639, 480), 0x102030u); // every column four wide: no blend at the seam
    EXPECT_EQ(at(640, 480), 0xa0b0c0u);
    EXPECT_EQ(at(1279, 959), 0xffffffu);
    EXPECT_EQ(at(0, 956), 0xffffffu) << "the last row is 4.8 rows tall: its last 4 are its own";
}

struct FolderCase {
    const char* env;
    const char* user_dirs;
    const char* home;
    const char* want; // "": nowhere to keep screenshots
};

TEST(Screenshot, PicturesFolder) {
    const FolderCase cases[] = {
        {"/pics", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/h", "/pics"},
        {nullptr, "# made by the desktop\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/h", "/h/Bilder"},
        {nullptr, "XDG_PICTURES_DIR=\"/srv/shots\"\n", "/h", "/srv/shots"},
        {nullptr, "XDG_PICTURES_DIR=\"$HOME/\"\n", "/h", "/h/Pictures"}, // the home folder itself
        {"relative", "", "/h", "/h/Pictures"},
        {nullptr, "", "/h", "/h/Pictures"},
        // Without a home that names a folder in full, never the current folder.
        {nullptr, "", nullptr, ""},
        {nullptr, "", "", ""},
        {nullptr, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "h", ""},
        {"relative", "", "h", ""},
        {nullptr, "XDG_PICTURES_DIR=\"/srv/shots\"\n", nullptr, "/srv/shots"},
        {"/pics", "", nullptr, "/pics"},
    };
    for (const FolderCase& c : cases)
        EXPECT_EQ(pictures_folder(c.env, c.user_dirs, c.home), c.want)
            << (c.env ? c.env : "unset") << " / " << c.user_dirs << " / "
            << (c.home ? c.home : "unset");
}

TEST(Screenshot, SavedUnderTheTimeWithoutOverwriting) {
    ScratchDir dir;
    const std::string folder = dir / "Pictures/deeper";
    const LocalTime t{2026, 3, 4, 5, 6, 7};
    std::vector<uint8_t> frame(320 * 200, 0);
    uint32_t palette[256] = {};
    std::string error;
    const std::string first = save_screenshot_file(folder, t, frame.data(), palette, error);
    EXPECT_EQ(first, folder + "/quelm-20260304-050607.png") << error;
    const std::string second = save_screenshot_file(folder, t, frame.data(), palette, error);
    EXPECT_EQ(second, folder + "/quelm-20260304-050607-2.png") << error;

    std::ofstream(dir / "file") << "x";
    EXPECT_EQ(save_screenshot_file(dir / "file/sub", t, frame.data(), palette, error), "");
    EXPECT_NE(error.find("file/sub"), std::string::npos) << error;
    EXPECT_EQ(save_screenshot_file("", t, frame.data(), palette, error), "");
    EXPECT_NE(error.find("no pictures folder"), std::string::npos) << error;
}

} // namespace
} // namespace quelm
