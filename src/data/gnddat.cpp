#include "data/gnddat.h"

#include "data/pixelart.h"

namespace quelm {

namespace {

// clang-format off
// A piece of ground under a city. The hollow in the top two rows is the
// city's footing: a standing city fills it exactly, so the ground line runs
// on unbroken, and a ruin or a city taken off leaves a crater.
constexpr const char* GND_ART[GND_H] = {
    "3333......................3333",
    "333333..................333333",
    "333333333333333333333333333333",
    "333333333333333333333333333333",
    "333333333333333333333333333333",
    "333333333333333333333333333333",
    "333333333333333333333333333333",
    "333333333333333333333333333333",
    "333333333333333333333333333333",
    "333333333333333333333333333333",
    "333333333333333333333333333333",
    "333333333333333333333333333333",
};

// A missile base: a mound carrying its stock of 14 ABMs as silhouettes in
// code 1. An ABM image (code 2, palette bit 4) toggled onto a silhouette turns
// it into the mound's own colour, so a silhouette is taken off and put back by
// exclusive or. The silhouettes are ABM1 or ABM2 stamped exactly where the
// stock icons are erased; the bottom rows run the full width as ground.
constexpr const char* BASE_ART[BASE_H] = {
    "....................3333333...................",
    ".................3333333333333................",
    "...............33333133333133333..............",
    "..............3333311133311133333.............",
    ".............333333111333111333333............",
    "............33333131313131313133333...........",
    "...........3333311133311133311133333..........",
    "..........333333111333111333111333333.........",
    ".........33333131313131313131313133333........",
    "........3333311133311133311133311133333.......",
    ".......333333111333111333111333111333333......",
    "......33333131313131313131313131313133333.....",
    ".....3333311133311133311133311133311133333....",
    "....333333111333111333111333111333111333333...",
    "3333333333131333131333131333131333131333333333",
    "3333333333333333333333333333333333333333333333",
};

// One ABM of a base's stock, centred on its second pixel; ABM2 is the same
// one pixel further right, for silhouettes centred on an odd pixel.
constexpr const char* ABM1_ART[ABM1_H] = {
    ".2..",
    "222.",
    "222.",
    "2.2.",
};
constexpr const char* ABM2_ART[ABM2_H] = {
    "..2.",
    ".222",
    ".222",
    ".2.2",
};
// The ABM icon of the round-end tally.
constexpr const char* ABM_ART[ABM_H] = {
    ".1..",
    "111.",
    "111.",
    "1.1.",
};

// The aim cursor and the target mark, centred on pixel 3 of row 3.
constexpr const char* AIM_ART[AIM_H] = {
    "...1....",
    "...1....",
    "........",
    "11.1.11.",
    "........",
    "...1....",
    "...1....",
};
constexpr const char* TMARK_ART[TMARK_H] = {
    "2.....2.",
    ".2...2..",
    "..2.2...",
    "...2....",
    "..2.2...",
    ".2...2..",
    "2.....2.",
};

// The signs under a base, toggled onto the ground strip.
constexpr const char* LOWMSG_ART[LOWMSG_H] = {
    "........................",
    "22.......22222..22...22.",
    "22......22...22.22...22.",
    "22......22...22.22...22.",
    "22......22...22.22.2.22.",
    "22......22...22.2222222.",
    "2222222.22...22.222.222.",
    "2222222..22222..22...22.",
};
constexpr const char* OUTMSG_ART[OUTMSG_H] = {
    "........................",
    ".22222..22...22.2222222.",
    "22...22.22...22.2222222.",
    "22...22.22...22...222...",
    "22...22.22...22...222...",
    "22...22.22...22...222...",
    "22...22.22...22...222...",
    ".22222...22222....222...",
};
// clang-format on

constexpr auto gnd = art::pack<GND_W, GND_H>(GND_ART);
constexpr auto base = art::pack<BASE_W, BASE_H>(BASE_ART);
constexpr auto abm1 = art::pack<ABM1_W, ABM1_H>(ABM1_ART);
constexpr auto abm2 = art::pack<ABM2_W, ABM2_H>(ABM2_ART);
constexpr auto abm = art::pack<ABM_W, ABM_H>(ABM_ART);
constexpr auto aim = art::pack<AIM_W, AIM_H>(AIM_ART);
constexpr auto tmark = art::pack<TMARK_W, TMARK_H>(TMARK_ART);
constexpr auto lowmsg = art::pack<LOWMSG_W, LOWMSG_H>(LOWMSG_ART);
constexpr auto outmsg = art::pack<OUTMSG_W, OUTMSG_H>(OUTMSG_ART);

constexpr bool abm2_is_abm1_shifted() {
    for (unsigned y = 0; y < ABM1_H; y++) {
        if (art::pixel(abm1, ABM1_W, 3, y) || art::pixel(abm2, ABM2_W, 0, y)) return false;
        for (unsigned x = 0; x < 3; x++)
            if (art::pixel(abm1, ABM1_W, x, y) != art::pixel(abm2, ABM2_W, x + 1, y)) return false;
    }
    return true;
}
static_assert(abm2_is_abm1_shifted());

} // namespace

const uint8_t (&GND)[GND_W * GND_H] = gnd.data;
const uint8_t (&BASE)[BASE_W * BASE_H] = base.data;
const uint8_t (&ABM1)[ABM1_W * ABM1_H] = abm1.data;
const uint8_t (&ABM2)[ABM2_W * ABM2_H] = abm2.data;
const uint8_t (&ABM)[ABM_W * ABM_H] = abm.data;
const uint8_t (&AIM)[AIM_W * AIM_H] = aim.data;
const uint8_t (&TMARK)[TMARK_W * TMARK_H] = tmark.data;
const uint8_t (&LOWMSG)[LOWMSG_W * LOWMSG_H] = lowmsg.data;
const uint8_t (&OUTMSG)[OUTMSG_W * OUTMSG_H] = outmsg.data;

} // namespace quelm
