#include "data/fontdat.h"

namespace quelm {

// The glyphs are drawn with the sprites and text; until then the font is blank.
const uint8_t FONT_DATA[FONT_GLYPHS * 8] = {};

} // namespace quelm
