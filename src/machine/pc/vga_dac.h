// The VGA's colour registers hold 6 bits a primary; a monitor showed level 63
// as full brightness. To 8 bits with the top bits repeated, so that 0 stays 0
// and 63 becomes 255.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quelm {

constexpr uint8_t dac8(uint8_t c) {
    c &= 63;
    return static_cast<uint8_t>((c << 2) | (c >> 4));
}

// The 320x200 frame as RGB triples through a palette of 6-bit primaries.
inline std::vector<uint8_t> frame_rgb(const uint8_t* frame, const uint8_t (*palette)[3]) {
    std::vector<uint8_t> rgb(320 * 200 * 3);
    for (size_t i = 0; i < 320 * 200; i++) {
        const uint8_t* c = palette[frame[i]];
        for (int k = 0; k < 3; k++) rgb[3 * i + k] = dac8(c[k]);
    }
    return rgb;
}

} // namespace quelm
