#include "data/citydat.h"

#include "data/pixelart.h"

namespace quelm {

namespace {

// clang-format off
// A standing city: towers in code 1 with lit windows in code 4. The two
// bottom rows are its footing, which fills the hollow of the ground piece.
constexpr const char* CITY1_ART[CITY1_H] = {
    "..........1...........",
    "..........1...........",
    ".........111..........",
    ".........141.....11...",
    "..11.....111....1111..",
    ".1111....141....1441..",
    ".1441.11.111.11.1111.1",
    ".1111.41.141.41.1441.1",
    ".1441.11.111.11.1111.1",
    "1111111111111111111111",
    "..111111111111111111..",
};

// The ruins: heaps of rubble in code 4 with fires in the flickering code 2,
// and the broken footing in the ground's hollow in code 6. (Code 6 is the
// sky's own colour in some rounds; there the footing reads as a crater.)
constexpr const char* CITY2_ART[CITY2_H] = {
    "...2....2.......2..2..",
    "..4442.444.....444244.",
    "666446646466.664646466",
    "..666466666646666666..",
};
// clang-format on

constexpr auto city1 = art::pack<CITY1_W, CITY1_H>(CITY1_ART);
constexpr auto city2 = art::pack<CITY2_W, CITY2_H>(CITY2_ART);

} // namespace

const uint8_t (&CITY1)[CITY1_W * CITY1_H] = city1.data;
const uint8_t (&CITY2)[CITY2_W * CITY2_H] = city2.data;

} // namespace quelm
