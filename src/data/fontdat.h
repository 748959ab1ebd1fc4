// The game's font: glyphs for the characters 21h ('!') to 5Ah ('Z'), eight
// bytes each, row by row from the top, bit 7 the leftmost pixel. FONT_DATA
// refers to the bytes packed at compile time from the glyphs drawn in the
// source file.
#pragma once

#include <cstdint>

namespace quelm {

inline constexpr unsigned FONT_GLYPHS = 58;
extern const uint8_t (&FONT_DATA)[FONT_GLYPHS * 8];

} // namespace quelm
