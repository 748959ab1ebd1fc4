// The FM card: an OPL2 as emulated by one of Debian's libadplug cores, chosen
// when the game is built (fm_core.cmake, QUELM_FM_CORE): Tatsuyuki Satoh's
// core by default, the Nuked OPL3 core in its OPL2 mode on request.
//
// A chip with every key off and its output at rest is not run: it sleeps
// until the next write. Whether it sleeps is decided at fixed sample
// positions from the start (every kCheck samples), from what the chip was
// written and played, never from how its output is asked for: the same
// writes at the same samples give the same output in blocks of any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quelm {

class Opl2 {
public:
    // Samples between two looks at whether the chip may sleep.
    static constexpr unsigned kCheck = 64;
    // The core's output scale against the Nuked core's (the mixer's unit).
    static const float kLevel;

    explicit Opl2(unsigned sample_rate = 48000);
    ~Opl2();
    Opl2(const Opl2&) = delete;
    Opl2& operator=(const Opl2&) = delete;

    // The write takes effect at the next sample.
    void write(uint8_t reg, uint8_t value);
    // The next n samples of the chip's output (the core's own scale).
    void render(int16_t* out, size_t n);
    // Asleep: every key off, the output at rest, no write since.
    bool asleep() const { return asleep_; }
    // Whether a write keys something on: a channel (B0h-B8h bit 5) or, in
    // rhythm mode, one of its instruments (BDh).
    static bool keys_on(uint8_t reg, uint8_t value) {
        return (reg >= 0xb0 && reg <= 0xb8 && (value & 0x20)) ||
               (reg == 0xbd && (value & 0x20) && (value & 0x1f));
    }

private:
    struct Chip;
    void run(int16_t* out, size_t n);

    std::unique_ptr<Chip> chip_;
    uint64_t pos_ = 0;   // samples put out since the reset
    bool asleep_ = true; // a chip after a reset makes no sound
    bool quiet_ = true;  // every output sample since the last look was 0
    uint16_t keys_ = 0;  // channels 0-8 keyed on (B0h-B8h bit 5)
    uint8_t rhythm_ = 0; // BDh: rhythm mode and its five instruments' keys
};

} // namespace quelm
