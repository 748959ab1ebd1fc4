#include "data/bombrdat.h"

namespace quelm {

// Blank until drawn.
const uint8_t RBMBR[RBMBR_W * RBMBR_H] = {};
const uint8_t LBMBR[LBMBR_W * LBMBR_H] = {};
const uint8_t SBOMB01[SBOMB01_W * SBOMB01_H] = {};
const uint8_t SBOMB02[SBOMB02_W * SBOMB02_H] = {};
const uint8_t SBOMB11[SBOMB11_W * SBOMB11_H] = {};
const uint8_t SBOMB12[SBOMB12_W * SBOMB12_H] = {};

} // namespace quelm
