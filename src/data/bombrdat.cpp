#include "data/bombrdat.h"

#include "data/pixelart.h"

namespace quelm {

namespace {

// clang-format off
// A bomber in side view, fuselage and tail in code 4, cockpit and wing in
// code 5. LBMBR is RBMBR mirrored.
constexpr const char* RBMBR_ART[RBMBR_H] = {
    "44......................",
    "444.............55555...",
    "444444444444444445555444",
    ".44444444444444444444444",
    ".......5555555..........",
    ".....5555555............",
};
constexpr const char* LBMBR_ART[LBMBR_H] = {
    "......................44",
    "...55555.............444",
    "444555544444444444444444",
    "44444444444444444444444.",
    "..........5555555.......",
    "............5555555.....",
};

// A smart bomb, centred on pixel 2 of row 2; the two frames of the animation
// show the same picture. SBOMB11 and SBOMB12 are the same one pixel further
// right, for an odd pixel x.
constexpr const char* SBOMB01_ART[SBOMB01_H] = {
    "..3...",
    ".323..",
    "32223.",
    ".3.3..",
};
constexpr const char* SBOMB11_ART[SBOMB11_H] = {
    "...3..",
    "..323.",
    ".32223",
    "..3.3.",
};
// clang-format on

constexpr auto rbmbr = art::pack<RBMBR_W, RBMBR_H>(RBMBR_ART);
constexpr auto lbmbr = art::pack<LBMBR_W, LBMBR_H>(LBMBR_ART);
constexpr auto sbomb0 = art::pack<SBOMB01_W, SBOMB01_H>(SBOMB01_ART);
constexpr auto sbomb1 = art::pack<SBOMB11_W, SBOMB11_H>(SBOMB11_ART);

template <size_t N>
constexpr bool mirrored(const art::Bytes<N>& a, const art::Bytes<N>& b, unsigned w, unsigned h) {
    for (unsigned y = 0; y < h; y++)
        for (unsigned x = 0; x < 2 * w; x++)
            if (art::pixel(a, w, x, y) != art::pixel(b, w, 2 * w - 1 - x, y)) return false;
    return true;
}
static_assert(mirrored(rbmbr, lbmbr, RBMBR_W, RBMBR_H));

template <size_t N>
constexpr bool shifted_right(const art::Bytes<N>& a, const art::Bytes<N>& b, unsigned w,
                             unsigned h) {
    for (unsigned y = 0; y < h; y++) {
        if (art::pixel(a, w, 2 * w - 1, y) || art::pixel(b, w, 0, y)) return false;
        for (unsigned x = 0; x + 1 < 2 * w; x++)
            if (art::pixel(a, w, x, y) != art::pixel(b, w, x + 1, y)) return false;
    }
    return true;
}
static_assert(shifted_right(sbomb0, sbomb1, SBOMB01_W, SBOMB01_H));

} // namespace

const uint8_t (&RBMBR)[RBMBR_W * RBMBR_H] = rbmbr.data;
const uint8_t (&LBMBR)[LBMBR_W * LBMBR_H] = lbmbr.data;
const uint8_t (&SBOMB01)[SBOMB01_W * SBOMB01_H] = sbomb0.data;
const uint8_t (&SBOMB02)[SBOMB02_W * SBOMB02_H] = sbomb0.data;
const uint8_t (&SBOMB11)[SBOMB11_W * SBOMB11_H] = sbomb1.data;
const uint8_t (&SBOMB12)[SBOMB12_W * SBOMB12_H] = sbomb1.data;

} // namespace quelm
