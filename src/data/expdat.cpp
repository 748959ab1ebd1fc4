/*
 * Defines the pixel bytes of the eight burst stages, each array sized as its stage's width in
 * bytes times its rows.
 */
#include "data/expdat.h"

namespace quelm {

// Blank until drawn.
const uint8_t EXP2[EXP2_W * EXP2_H] = {};
const uint8_t EXP4[EXP4_W * EXP4_H] = {};
const uint8_t EXP6[EXP6_W * EXP6_H] = {};
const uint8_t EXP8[EXP8_W * EXP8_H] = {};
const uint8_t EXP10[EXP10_W * EXP10_H] = {};
const uint8_t EXP11[EXP11_W * EXP11_H] = {};
const uint8_t EXP12[EXP12_W * EXP12_H] = {};
const uint8_t EXP13[EXP13_W * EXP13_H] = {};

} // namespace quelm
