// quelm-icons: the game's icon at every size a desktop asks for, as PNGs.
//
//   quelm-icons [FOLDER]      (default desktop/icons): FOLDER/16.png ... 256.png
#include <cstdio>
#include <string>

#include "machine/art/icon.h"
#include "machine/capture/png.h"

using namespace quelm;

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "desktop/icons";
    for (const unsigned size : icon::SIZES) {
        const std::string path = folder + "/" + std::to_string(size) + ".png";
        if (!capture::write_rgb_png(path, icon::draw(size).data(), size, size)) {
            std::fprintf(stderr, "quelm-icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
