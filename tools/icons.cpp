// quelm-icons: the game's icon at every size a desktop asks for, as PNGs.
//
//   quelm-icons [FOLDER [SIZE...]]   (default desktop/icons and the desktop's
//                                    sizes): FOLDER/16.png ... 256.png
//
// The page's manifest asks for 192 and 512 (scripts/web.sh).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/art/icon.h"
#include "machine/capture/png.h"

using namespace quelm;

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "desktop/icons";
    std::vector<unsigned> sizes(std::begin(icon::SIZES), std::end(icon::SIZES));
    if (argc > 2) sizes.clear();
    for (int i = 2; i < argc; i++) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(argv[i], &end, 10);
        if (*end || n < 16 || n > 1024) {
            std::fprintf(stderr, "quelm-icons: a size is a number from 16 to 1024: %s\n", argv[i]);
            return 2;
        }
        sizes.push_back(static_cast<unsigned>(n));
    }
    for (const unsigned size : sizes) {
        const std::string path = folder + "/" + std::to_string(size) + ".png";
        if (!capture::write_rgb_png(path, icon::draw(size).data(), size, size)) {
            std::fprintf(stderr, "quelm-icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
