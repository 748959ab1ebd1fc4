// Where a machine sends the game's writes to its sound devices, each stamped
// with the machine time (clock interrupts since start) it came at.
#pragma once

#include <cstdint>

namespace quelm {

class SoundSink {
public:
    virtual ~SoundSink() = default;
    // Timer channel 2 reprogrammed (mode 3, square wave) with this divisor.
    virtual void speaker_divisor(uint64_t tick, uint16_t divisor) = 0;
    // The speaker gate at port 61h switched on or off.
    virtual void speaker_gate(uint64_t tick, bool on) = 0;
    // One FM register written.
    virtual void fm_write(uint64_t tick, uint8_t reg, uint8_t value) = 0;
};

} // namespace quelm
