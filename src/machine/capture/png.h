// Pictures to PNG files.
#pragma once

#include <cstdint>
#include <string>

namespace quelm::capture {

// The 320x200 frame through a 6-bit palette.
bool write_png(const std::string& path, const uint8_t* frame, const uint8_t (*palette)[3]);
// Any picture of 8-bit red, green, blue triples, row after row.
bool write_rgb_png(const std::string& path, const uint8_t* rgb, unsigned width, unsigned height);

} // namespace quelm::capture
