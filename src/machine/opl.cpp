#include "machine/opl.h"

#include <algorithm>

extern "C" {
#include <adplug/nukedopl.h>
}

namespace quelm {

struct Opl2::Chip {
    opl3_chip c;
};

Opl2::Opl2(unsigned sample_rate) : chip_(std::make_unique<Chip>()) {
    // After a reset the chip is in its OPL2 mode (the OPL3 bank stays off).
    OPL3_Reset(&chip_->c, sample_rate);
}

Opl2::~Opl2() = default;

void Opl2::write(uint8_t reg, uint8_t value) {
    OPL3_WriteReg(&chip_->c, reg, value);
}

bool Opl2::silent() const {
    for (const opl3_slot& s : chip_->c.slot)
        if (s.key != 0 || s.eg_rout != 0x1ff) return false;
    return true;
}

void Opl2::render(int16_t* out, size_t n) {
    // A silent chip is not run: its output would be zeros, and the envelopes
    // it would step are all at rest.
    if (silent()) {
        std::fill(out, out + n, int16_t{0});
        return;
    }
    int16_t frame[2];
    for (size_t i = 0; i < n; i++) {
        // The right output trails the left by one chip sample; the left is
        // the card's mono output.
        OPL3_GenerateResampled(&chip_->c, frame);
        out[i] = frame[0];
    }
}

} // namespace quelm
