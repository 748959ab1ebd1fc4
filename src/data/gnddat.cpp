#include "data/gnddat.h"

namespace quelm {

// Blank until drawn.
const uint8_t GND[GND_W * GND_H] = {};
const uint8_t BASE[BASE_W * BASE_H] = {};
const uint8_t ABM1[ABM1_W * ABM1_H] = {};
const uint8_t ABM2[ABM2_W * ABM2_H] = {};
const uint8_t ABM[ABM_W * ABM_H] = {};
const uint8_t AIM[AIM_W * AIM_H] = {};
const uint8_t TMARK[TMARK_W * TMARK_H] = {};
const uint8_t LOWMSG[LOWMSG_W * LOWMSG_H] = {};
const uint8_t OUTMSG[OUTMSG_W * OUTMSG_H] = {};

} // namespace quelm
