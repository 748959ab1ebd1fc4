// The real-time clock's 1024 Hz periodic interrupt on the real machine:
// machine time on the steady clock.
//
// The game's clock handler runs from idle(), on the game's own thread, for
// each interrupt that has come due; in between the process sleeps, across
// the ticks that change nothing anyone sees or hears. While frozen (the
// window out of sight) no interrupt comes, and on thawing the clock goes on
// from where it stood, as if the PC had been halted in between. A viewer may
// hold it still or run it faster.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "machine/machine.h"

namespace quelm {

class SdlClock {
public:
    using Clock = std::chrono::steady_clock;

    SdlClock();

    // The game's handlers installed / taken away.
    void hook(InterruptHandlers* handlers) { handlers_ = handlers; }
    // The periodic interrupt started (its first comes 1/1024 s later) / stopped.
    void start();
    void stop() { running_ = false; }

    // Machine time: clock interrupts since the program started (the one being
    // delivered, while int70 runs).
    uint64_t time() const { return delivered_; }
    // When interrupt n is due on the wall clock.
    Clock::time_point due(uint64_t n) const { return t0_ + span(n); }
    // How many interrupts are due by the moment t.
    uint64_t due_by(Clock::time_point t) const;
    // Delivers the interrupts due by `until` (no later than `now`), up to and
    // including the one of the game's next tick. What stopped it: the clock
    // frozen (nothing delivered), `until` reached, or the game's tick.
    enum class Stop { Frozen, Until, Tick };
    Stop deliver_due(Clock::time_point now, Clock::time_point until);

    // Frozen: true when that changed it.
    bool freeze(bool frozen);
    bool frozen() const { return frozen_; }
    // A viewer's controls: held still / running `times` as fast as the wall clock.
    void hold(bool held) { held_ = held; }
    bool held() const { return held_; }
    void set_speed(unsigned times);

    // A picture that changed was shown: the game draws every few of its
    // ticks, and how many tells when the next is due.
    void picture_shown();
    // When the machine is to look again: the game's next tick, or with no
    // sound to queue the tick its next picture is due at.
    Clock::time_point next_wake(bool sound_queued) const;
    // How a machine waits: asleep, woken by the window's events, or asleep
    // a tick at a time while SDL can only poll (a gamepad is open).
    enum class Wait { Sleep, Events, Poll };
    void wait_until(Clock::time_point wake, Wait how);

private:
    // How long n interrupts take on the wall clock, at the present speed.
    std::chrono::nanoseconds span(uint64_t n) const;
    void resync(Clock::time_point now);

    // With QUELM_CLOCK_LOG=FILE, each time the clock is set, a line
    // "T0 N" goes to FILE: interrupt 0 is then due at T0 nanoseconds of the
    // steady clock (CLOCK_MONOTONIC), from interrupt N on. Tests map the
    // wall clock to machine time with it.
    std::FILE* log_ = nullptr;
    InterruptHandlers* handlers_ = nullptr;
    bool running_ = false;
    bool frozen_ = false;
    bool held_ = false;         // by the viewer, whatever the focus
    unsigned speed_ = 1;        // interrupts per 1/1024 s of the wall clock
    Clock::time_point t0_;      // when interrupt 0 was due
    uint64_t delivered_ = 0;    // interrupts of machine time delivered so far
    uint64_t game_ticks_ = 0;   // the game's ticks (every 18th interrupt) so far
    uint64_t changed_tick_ = 0; // the tick of the last picture that changed
    unsigned frame_ticks_ = 1;  // ticks between the last two pictures that changed
};

} // namespace quelm
