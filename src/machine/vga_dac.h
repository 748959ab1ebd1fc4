// The VGA's colour registers hold 6 bits a primary; a monitor showed level 63
// as full brightness. To 8 bits with the top bits repeated, so that 0 stays 0
// and 63 becomes 255.
#pragma once

#include <cstdint>

namespace quelm {

constexpr uint8_t dac8(uint8_t c) {
    c &= 63;
    return static_cast<uint8_t>((c << 2) | (c >> 4));
}

} // namespace quelm
