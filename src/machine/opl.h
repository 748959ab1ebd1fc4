// The FM card: an OPL2 as emulated by the Nuked OPL3 core of libadplug, run
// in its OPL2-compatible mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quelm {

class Opl2 {
public:
    explicit Opl2(unsigned sample_rate = 48000);
    ~Opl2();
    Opl2(const Opl2&) = delete;
    Opl2& operator=(const Opl2&) = delete;

    void write(uint8_t reg, uint8_t value);
    // The next n samples of the chip's output (the chip's own scale).
    void render(int16_t* out, size_t n);
    // Every operator keyed off and fully released: the chip is silent and
    // need not be run.
    bool silent() const;

private:
    struct Chip;
    std::unique_ptr<Chip> chip_;
};

} // namespace quelm
