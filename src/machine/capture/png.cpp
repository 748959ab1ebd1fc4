// PNG files through libpng: the headless runner's shots, the window's
// screenshots, the gallery and the icons.
#include "machine/capture/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "machine/pc/vga_dac.h"

namespace quelm::capture {

bool write_rgb_png(const std::string& path, const uint8_t* rgb, unsigned width, unsigned height) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, so a failure in the calls below also
    // ends here, where both structs and the file are released. The pointers are set before it and
    // not changed after, so they still hold after the jump.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows lie width * 3 bytes apart, without padding.
    for (unsigned y = 0; y < height; y++)
        png_write_row(png, const_cast<uint8_t*>(rgb) + static_cast<size_t>(y) * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only now, so a full disk can first show here.
    return std::fclose(f) == 0;
}

bool write_png(const std::string& path, const uint8_t* frame, const uint8_t (*palette)[3]) {
    return write_rgb_png(path, frame_rgb(frame, palette).data(), 320, 200);
}

} // namespace quelm::capture
