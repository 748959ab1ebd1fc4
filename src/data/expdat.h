// The eight stages of a burst, filled discs growing stage by stage.
// Stored images: rows of bytes, each byte two pixels (high nibble left),
// nibbles colour codes 0 (background) to 7. Each name refers to the bytes
// packed at compile time from the image's drawing in the source file.
#pragma once

#include <cstdint>

namespace quelm {

inline constexpr uint8_t EXP2_W = 4, EXP2_H = 5;
extern const uint8_t (&EXP2)[EXP2_W * EXP2_H];
inline constexpr uint8_t EXP4_W = 6, EXP4_H = 9;
extern const uint8_t (&EXP4)[EXP4_W * EXP4_H];
inline constexpr uint8_t EXP6_W = 8, EXP6_H = 13;
extern const uint8_t (&EXP6)[EXP6_W * EXP6_H];
inline constexpr uint8_t EXP8_W = 10, EXP8_H = 15;
extern const uint8_t (&EXP8)[EXP8_W * EXP8_H];
inline constexpr uint8_t EXP10_W = 12, EXP10_H = 19;
extern const uint8_t (&EXP10)[EXP10_W * EXP10_H];
inline constexpr uint8_t EXP11_W = 14, EXP11_H = 21;
extern const uint8_t (&EXP11)[EXP11_W * EXP11_H];
inline constexpr uint8_t EXP12_W = 16, EXP12_H = 25;
extern const uint8_t (&EXP12)[EXP12_W * EXP12_H];
inline constexpr uint8_t EXP13_W = 18, EXP13_H = 29;
extern const uint8_t (&EXP13)[EXP13_W * EXP13_H];

// The discs the stages are: the half width of each row, from the top row down
// to the middle one (row k is set from centre - h to centre + h). The burst
// collision map is built from this table, and the drawings must match it.
// clang-format off
inline constexpr uint8_t EXP_HALF_WIDTHS[8][15] = {
    {2, 3, 3},
    {2, 3, 4, 5, 5},
    {0, 4, 5, 6, 7, 7, 7},
    {3, 5, 6, 7, 8, 9, 9, 9},
    {2, 5, 7, 8, 9, 10, 10, 11, 11, 11},
    {4, 7, 8, 10, 11, 11, 12, 12, 13, 13, 13},
    {5, 8, 10, 11, 12, 13, 13, 14, 14, 14, 15, 15, 15},
    {5, 8, 10, 11, 12, 13, 14, 15, 15, 16, 16, 17, 17, 17, 17},
};
// clang-format on

} // namespace quelm
