// The cities: standing, and their ruins.
// Stored images: rows of bytes, each byte two pixels (high nibble left),
// nibbles colour codes 0 (background) to 7. Each name refers to the bytes
// packed at compile time from the image's drawing in the source file.
#pragma once

#include <cstdint>

namespace quelm {

inline constexpr uint8_t CITY1_W = 11, CITY1_H = 11;
extern const uint8_t (&CITY1)[CITY1_W * CITY1_H];
inline constexpr uint8_t CITY2_W = 11, CITY2_H = 4;
extern const uint8_t (&CITY2)[CITY2_W * CITY2_H];

} // namespace quelm
