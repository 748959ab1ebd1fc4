#include "machine/sdl/sdl_clock.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace quelm {

namespace {
// The game's tick comes every 18th clock interrupt; its pictures every few
// ticks, never fewer than one in four (14 a second) while anything moves.
constexpr unsigned kTickInterrupts = 18;
constexpr uint64_t kMaxFrameTicks = 4;

// Longer than this behind the wall clock, the machine has been stalled (a
// dragged window, a suspended computer): the clock starts again from now
// rather than replaying every interrupt it missed.
constexpr auto kStall = std::chrono::milliseconds(200);
} // namespace

std::chrono::nanoseconds SdlClock::span(uint64_t n) const {
    // n * 10^9 / 1024 ns, exact: 976562.5 ns an interrupt.
    return std::chrono::nanoseconds(n * 1953125u / (2u * speed_));
}

SdlClock::SdlClock() : t0_(Clock::now()) {
    const char* log = std::getenv("QUELM_CLOCK_LOG");
    if (log && *log) log_ = std::fopen(log, "w");
}

void SdlClock::resync(Clock::time_point now) {
    t0_ = now - span(delivered_);
    if (!log_) return;
    std::fprintf(
        log_, "%lld %llu\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(t0_.time_since_epoch()).count()),
        static_cast<unsigned long long>(delivered_));
    std::fflush(log_);
}

void SdlClock::start() {
    running_ = true;
    resync(Clock::now());
}

void SdlClock::set_speed(unsigned times) {
    speed_ = std::max(1u, times);
    resync(Clock::now());
}

bool SdlClock::freeze(bool frozen) {
    if (frozen_ == frozen) return false;
    frozen_ = frozen;
    if (!frozen_) resync(Clock::now());
    return true;
}

uint64_t SdlClock::due_by(Clock::time_point t) const {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t - t0_).count();
    if (ns <= 0) return 0;
    return static_cast<uint64_t>(ns) * (2u * speed_) / 1953125u;
}

SdlClock::Stop SdlClock::deliver_due(Clock::time_point now, Clock::time_point until) {
    if (frozen_) return Stop::Frozen;
    if (now - due(delivered_ + 1) > kStall) resync(now);
    until = std::min(until, now);
    while (due(delivered_ + 1) <= until) {
        // The game runs right after the interrupt of each of its ticks, as on
        // the PC, not after a batch: what it does then depends only on machine
        // time, so a replay of the run does it at the same interrupts.
        const bool tick = running_ && handlers_ && handlers_->interrupts_to_next_tick() <= 1;
        delivered_++;
        if (running_ && handlers_) handlers_->int70();
        if (tick) {
            game_ticks_++;
            return Stop::Tick;
        }
    }
    return Stop::Until;
}

void SdlClock::picture_shown() {
    frame_ticks_ =
        static_cast<unsigned>(std::clamp<uint64_t>(game_ticks_ - changed_tick_, 1, kMaxFrameTicks));
    changed_tick_ = game_ticks_;
}

// Sleep until the game's next tick: the interrupts before it only step the
// sound, whose writes carry their machine time. With no sound to queue, until
// the tick the next picture is due at: the ticks before it change nothing
// anyone sees or hears, and run then, one after the other.
SdlClock::Clock::time_point SdlClock::next_wake(bool sound_queued) const {
    if (frozen_) return Clock::now() + std::chrono::seconds(1);
    unsigned ahead = 1;
    if (running_ && handlers_) {
        ahead = std::max(1u, handlers_->interrupts_to_next_tick());
        // When no picture came when it was due, the screen stands still: it
        // is looked at every kMaxFrameTicks ticks.
        uint64_t frame = changed_tick_ + frame_ticks_;
        if (frame <= game_ticks_) frame = game_ticks_ + kMaxFrameTicks;
        if (!sound_queued && frame > game_ticks_ + 1)
            ahead += kTickInterrupts * static_cast<unsigned>(frame - game_ticks_ - 1);
    }
    return due(delivered_ + ahead);
}

void SdlClock::wait_until(Clock::time_point wake, Wait how) {
    const auto now = Clock::now();
    if (wake <= now) return;
    if (how == Wait::Sleep) {
        std::this_thread::sleep_until(wake);
        return;
    }
    if (how == Wait::Poll) {
        // SDL can only wait by polling, a millisecond at a time: sleep a tick
        // at a time instead, frozen or not.
        std::this_thread::sleep_until(std::min(wake, now + span(kTickInterrupts)));
        return;
    }
    if (frozen_) {
        // Only the window's events can thaw the clock: wait for them.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now);
        SDL_WaitEventTimeout(nullptr,
                             static_cast<int>(std::clamp<long long>(ms.count() + 1, 1, 1000)));
        return;
    }
    // The machine may sleep across several ticks (from picture to picture),
    // but input wakes it: a key reaches the game at the interrupt it came
    // at, so a tap shorter than the sleep is not pressed and let go in one
    // go. The mouse's motion never wakes it (the machine takes it aside as
    // SDL reads it, see SdlMachine): a moving mouse sends hundreds of events
    // a second.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
    if (ms > 0 && SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<long long>(ms, 1000))))
        return;
    std::this_thread::sleep_until(wake);
}

} // namespace quelm
