// The FM card's writes as a DOSBox Raw OPL capture, version 2.0, so that the
// game's FM sound plays in any OPL player.
//
// Layout (little-endian): "DBRAWOPL"; version 2, 0 (two 16-bit words);
// 32-bit count of code/value pairs; 32-bit length in milliseconds; hardware
// type (0, OPL2); format (0, pairs interleaved); compression (0); the short
// and the long delay code; the codemap's length and the codemap, which names
// the register of each code. Then the pairs: a register's code and its value,
// or the short delay code with n (wait n + 1 ms), or the long delay code with
// n (wait (n + 1) * 256 ms).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/audio/sound_sink.h"

namespace quelm {

class DroWriter : public SoundSink {
public:
    void speaker_divisor(uint64_t, uint16_t) override {}
    void speaker_gate(uint64_t, bool) override {}
    void fm_write(uint64_t tick, uint8_t reg, uint8_t value) override;
    // The capture from machine time 0 up to `tick`, to the file.
    bool save(const std::string& path, uint64_t tick) const;

    static constexpr uint8_t kShortDelay = 0x7e;
    static constexpr uint8_t kLongDelay = 0x7f;

private:
    static uint64_t ms_of(uint64_t tick) { return tick * 125 / 128; }
    void delay_to(uint64_t ms);

    std::vector<uint8_t> pairs_; // code, value
    std::vector<uint8_t> codemap_;
    uint8_t code_of_[256] = {};
    bool coded_[256] = {};
    uint64_t ms_ = 0; // time of the last pair
};

} // namespace quelm
