// A game on a recording machine, with its clock running and its sound set up
// for one device, for tests of the sound channels and effects.
#pragma once

#include <cstdint>
#include <vector>

#include "main/game.h"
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
    // An FM channel's F-number writes (A0h + ch) with their times.
    std::vector<DeviceWrite> fm_notes(uint8_t ch) const { return of(DeviceWrite::Fm, 0xa0 + ch); }
    // Key state of an FM channel at a time, from its B0h writes.
    bool fm_key_at(uint8_t ch, uint64_t tick) const {
        bool on = false;
        for (const auto& w : m.writes)
            if (w.kind == DeviceWrite::Fm && w.a == 0xb0 + ch && w.tick <= tick)
                on = (w.b & 0x20) != 0;
        return on;
    }
};

} // namespace quelm::test
