// A headless machine that logs every write to the sound devices with the
// machine time it came at, and whether the clock interrupt was held off.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "machine/headless/headless.h"

namespace quelm::test {

struct DeviceWrite {
    enum Kind : uint8_t { Divisor, Gate, Fm };
    uint64_t tick;
    Kind kind;
    uint16_t a; // divisor, gate (0/1) or FM register
    uint8_t b;  // FM value
    bool held;  // written with the clock interrupt held off, or from within it
    bool operator==(const DeviceWrite&) const = default;
};

inline std::ostream& operator<<(std::ostream& o, const DeviceWrite& w) {
    static const char* const kinds[] = {"divisor", "gate", "fm"};
    o << "{" << w.tick << " " << kinds[w.kind] << " " << w.a;
    if (w.kind == DeviceWrite::Fm) o << "=" << int(w.b);
    return o << (w.held ? " held}" : "}");
}

class RecordingMachine : public HeadlessMachine {
public:
    void speaker_divisor(uint16_t d) override { log(DeviceWrite::Divisor, d, 0); }
    void speaker_gate(bool on) override { log(DeviceWrite::Gate, on ? 1 : 0, 0); }
    void fm_write(uint8_t reg, uint8_t val) override { log(DeviceWrite::Fm, reg, val); }
    void hold_interrupts() override { hold_depth++; }
    void release_interrupts() override { hold_depth--; }
    // Everything written while idle() runs comes from the clock interrupt.
    void idle() override {
        in_interrupt_ = true;
        HeadlessMachine::idle();
        in_interrupt_ = false;
    }

    std::vector<DeviceWrite> writes;
    int hold_depth = 0;

private:
    void log(DeviceWrite::Kind k, uint16_t a, uint8_t b) {
        writes.push_back({now(), k, a, b, hold_depth > 0 || in_interrupt_});
    }
    bool in_interrupt_ = false;
};

} // namespace quelm::test
