// Bombers and smart bombs.
// Stored images: rows of bytes, each byte two pixels (high nibble left),
// nibbles colour codes 0 (background) to 7. Each name refers to the bytes
// packed at compile time from the image's drawing in the source file.
#pragma once

#include <cstdint>

namespace quelm {

inline constexpr uint8_t RBMBR_W = 12, RBMBR_H = 6;
extern const uint8_t (&RBMBR)[RBMBR_W * RBMBR_H];
inline constexpr uint8_t LBMBR_W = 12, LBMBR_H = 6;
extern const uint8_t (&LBMBR)[LBMBR_W * LBMBR_H];
inline constexpr uint8_t SBOMB01_W = 3, SBOMB01_H = 4;
extern const uint8_t (&SBOMB01)[SBOMB01_W * SBOMB01_H];
inline constexpr uint8_t SBOMB02_W = 3, SBOMB02_H = 4;
extern const uint8_t (&SBOMB02)[SBOMB02_W * SBOMB02_H];
inline constexpr uint8_t SBOMB11_W = 3, SBOMB11_H = 4;
extern const uint8_t (&SBOMB11)[SBOMB11_W * SBOMB11_H];
inline constexpr uint8_t SBOMB12_W = 3, SBOMB12_H = 4;
extern const uint8_t (&SBOMB12)[SBOMB12_W * SBOMB12_H];

} // namespace quelm
