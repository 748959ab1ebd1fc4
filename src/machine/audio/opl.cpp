#include "machine/audio/opl.h"

#include <algorithm>

#ifdef QUELM_FM_NUKED
extern "C" {
#include <adplug/nukedopl.h>
}
#else
#include <adplug/temuopl.h>
#endif

namespace quelm {

#ifdef QUELM_FM_NUKED

const float Opl2::kLevel = 1.0f;

struct Opl2::Chip {
    opl3_chip c;
    explicit Chip(unsigned rate) {
        // After a reset the chip is in its OPL2 mode (the OPL3 bank stays off).
        OPL3_Reset(&c, rate);
    }
    void write(uint8_t reg, uint8_t value) { OPL3_WriteReg(&c, reg, value); }
    // Every envelope fully released (the output may still carry a bit or
    // two of the core's rounding: it is not silent by its samples alone).
    bool at_rest(bool) const {
        for (const opl3_slot& s : c.slot)
            if (s.eg_rout != 0x1ff) return false;
        return true;
    }
    void generate(int16_t* out, size_t n) {
        int16_t frame[2];
        for (size_t i = 0; i < n; i++) {
            // The right output trails the left by one chip sample; the left is
            // the card's mono output.
            OPL3_GenerateResampled(&c, frame);
            out[i] = frame[0];
        }
    }
};

#else

// It plays twice as loud as the Nuked core (6.1 dB on the game's sounds,
// 8 dB on the ABM launch's hiss): halved, either core sounds as loud.
const float Opl2::kLevel = 0.49f;

struct Opl2::Chip {
    CTemuopl c;
    explicit Chip(unsigned rate) : c(static_cast<int>(rate), true, false) {}
    void write(uint8_t reg, uint8_t value) { c.write(reg, value); }
    // Its state is its own: a whole look's worth of zeros says the
    // envelopes have come to rest (an operator still sounding never gives
    // kCheck zeros running).
    bool at_rest(bool quiet) const { return quiet; }
    void generate(int16_t* out, size_t n) { c.update(out, static_cast<int>(n)); }
};

#endif

Opl2::Opl2(unsigned sample_rate) : chip_(std::make_unique<Chip>(sample_rate)) {}

Opl2::~Opl2() = default;

void Opl2::write(uint8_t reg, uint8_t value) {
    if (reg >= 0xb0 && reg <= 0xb8) {
        const uint16_t bit = static_cast<uint16_t>(1u << (reg - 0xb0));
        keys_ = static_cast<uint16_t>((value & 0x20) ? keys_ | bit : keys_ & ~bit);
    } else if (reg == 0xbd) {
        rhythm_ = value & 0x3f;
    }
    chip_->write(reg, value);
    asleep_ = false;
}

void Opl2::render(int16_t* out, size_t n) {
    while (n > 0) {
        if (asleep_) {
            // Asleep until the next write: nothing in the chip moves.
            std::fill(out, out + n, int16_t{0});
            pos_ += n;
            return;
        }
        // Up to the next look, at a whole multiple of kCheck from the reset.
        const auto todo = static_cast<size_t>(std::min<uint64_t>(n, kCheck - pos_ % kCheck));
        run(out, todo);
        out += todo;
        n -= todo;
    }
}

void Opl2::run(int16_t* out, size_t n) {
    chip_->generate(out, n);
    quiet_ = quiet_ && std::all_of(out, out + n, [](int16_t s) { return s == 0; });
    pos_ += n;
    if (pos_ % kCheck != 0) return;
    // Nothing keyed, and the core says its envelopes are at rest.
    if (keys_ == 0 && !keys_on(0xbd, rhythm_) && chip_->at_rest(quiet_)) asleep_ = true;
    quiet_ = true;
}

} // namespace quelm
