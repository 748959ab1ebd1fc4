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

// The ruins: rubble in codes 4 and 6 with fires in the flickering code 2,
// on a broken footing in the ground's hollow.
constexpr const char* CITY2_ART[CITY2_H] = {
    "...2.........2.....2..",
    "..424..6....626..2.46.",
    "6466.66466446.4664664.",
    "..646646646646646646..",
};
// clang-format on

constexpr auto city1 = art::pack<CITY1_W, CITY1_H>(CITY1_ART);
constexpr auto city2 = art::pack<CITY2_W, CITY2_H>(CITY2_ART);

} // namespace

const uint8_t (&CITY1)[CITY1_W * CITY1_H] = city1.data;
const uint8_t (&CITY2)[CITY2_W * CITY2_H] = city2.data;

} // namespace quelm
