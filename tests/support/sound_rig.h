// A game on a recording machine, with its clock running and its sound set up
// for one device, for tests of the sound channels and effects.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "game.h"
#include "support/recording_machine.h"

namespace quelm::test {

struct SoundRig {
    RecordingMachine m;
    Game g{m};

    // Sets the sound up on the speaker or the FM card, starts the clock and
    // forgets the set-up's own writes.
    void start(bool speaker, bool sound_on = true) {
        g.sound.pc_sound = speaker ? 1 : 0;
        g.sound.sound_on = sound_on ? 1 : 0;
        g.sound.init_sound();
        g.timer.set_interrupt(&RoundLoop::int_routine);
        m.writes.clear();
    }
    // Machine time passes: one clock interrupt each.
    void ticks(unsigned n) {
        for (unsigned i = 0; i < n; i++) m.idle();
    }
    // One frame: its interrupts, then the frame step.
    void frame(unsigned length = 72) {
        ticks(length);
        g.effects.sound_effect();
    }
    // The writes of one kind (and for the FM card, one register).
    std::vector<DeviceWrite> of(DeviceWrite::Kind k, int reg = -1) const {
        std::vector<DeviceWrite> out;
        for (const auto& w : m.writes)
            if (w.kind == k && (reg < 0 || w.a == reg)) out.push_back(w);
        return out;
    }
    // The speaker's state at a time, replayed from the log.
    bool speaker_on_at(uint64_t tick) const {
        bool on = false;
        for (const auto& w : m.writes)
            if (w.kind == DeviceWrite::Gate && w.tick <= tick) on = w.a != 0;
        return on;
    }
    // The FM card's registers as written up to a time.
    std::array<uint8_t, 256> fm_regs_at(uint64_t tick) const {
        std::array<uint8_t, 256> regs{};
        for (const auto& w : m.writes)
            if (w.kind == DeviceWrite::Fm && w.tick <= tick) regs[w.a & 0xff] = w.b;
        return regs;
    }
    struct FmChannel {
        uint16_t fnum;
        bool key;
        uint8_t block, mode, tl1, tl2;
    };
    FmChannel fm_at(uint8_t ch, uint64_t tick) const {
        const auto r = fm_regs_at(tick);
        const uint8_t b0 = r[0xb0 + ch];
        return {static_cast<uint16_t>(r[0xa0 + ch] | (b0 & 3) << 8),
                (b0 & 0x20) != 0,
                static_cast<uint8_t>((b0 >> 2) & 7),
                r[0xc0 + ch],
                static_cast<uint8_t>(r[0x40 + Sound::reg_offset[ch]] & 63),
                static_cast<uint8_t>(r[0x40 + Sound::reg_offset[ch + 9u]] & 63)};
    }
    // Every note written to an FM channel: its B0h writes with the F-number.
    struct FmNote {
        uint64_t tick;
        uint16_t fnum;
        bool key;
        bool operator==(const FmNote&) const = default;
    };
    std::vector<FmNote> fm_notes(uint8_t ch) const {
        std::vector<FmNote> out;
        uint8_t a0 = 0;
        for (const auto& w : m.writes) {
            if (w.kind != DeviceWrite::Fm) continue;
            if (w.a == 0xa0 + ch) a0 = w.b;
            if (w.a == 0xb0 + ch)
                out.push_back(
                    {w.tick, static_cast<uint16_t>(a0 | (w.b & 3) << 8), (w.b & 0x20) != 0});
        }
        return out;
    }
    bool fm_key_at(uint8_t ch, uint64_t tick) const { return fm_at(ch, tick).key; }
};

inline std::ostream& operator<<(std::ostream& o, const SoundRig::FmNote& n) {
    return o << "{" << n.tick << " F" << n.fnum << (n.key ? " on}" : " off}");
}

} // namespace quelm::test
