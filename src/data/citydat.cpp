#include "data/citydat.h"

namespace quelm {

// Blank until drawn.
const uint8_t CITY1[CITY1_W * CITY1_H] = {};
const uint8_t CITY2[CITY2_W * CITY2_H] = {};

} // namespace quelm
