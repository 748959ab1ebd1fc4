/*
 * Runs the machine on a clock that moves only in idle(), one tick a call. That clock stamps the
 * sound writes and trace lines, decides when a picture falls due and carries the game's date
 * forward. A run ends by exception: RunStopped from idle() at the tick limit, or ProcessExit from
 * terminate().
 */
#include "machine/headless/headless.h"

#include <ctime>

#include "machine/capture/png.h"
#include "machine/capture/trace.h"
#include "machine/host/host.h"
#include "machine/pc/civil_time.h"

namespace quelm {

// The host's clock is read once, here; a run that must repeat exactly needs its own start_time, or
// a fixed seed and no use of the date.
HeadlessMachine::HeadlessMachine()
    : start_time(host::local_time(std::time(nullptr))), program(host::executable_path()) {}

int HeadlessMachine::enter_graphics() {
    graphics_ = true;
    return 3; // the colour text mode a DOS prompt runs in
}

void HeadlessMachine::leave_graphics(int) {
    graphics_ = false;
}

void HeadlessMachine::put_pixel(unsigned x, unsigned y, uint8_t color) {
    // Through framebuffer(), which a machine may place elsewhere (the tests'
    // guarded one does): the pixel goes where the game's own drawing goes.
    if (x < 320 && y < 200) framebuffer()[320 * y + x] = color;
}

void HeadlessMachine::set_palette(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    // Six bits are kept of each part, so 63 stays 63 and 64 becomes 0.
    palette_[index][0] = r & 63;
    palette_[index][1] = g & 63;
    palette_[index][2] = b & 63;
}

void HeadlessMachine::hook_interrupts(InterruptHandlers& handlers) {
    // Kept by address: the handlers must live until unhook_interrupts().
    handlers_ = &handlers;
    input_.hook(&handlers);
}

void HeadlessMachine::unhook_interrupts() {
    handlers_ = nullptr;
    input_.hook(nullptr);
}

void HeadlessMachine::play(script::Player& player) {
    // Moved out before on_tick is replaced, so hooks chain, the oldest first. The player is held
    // by reference and must outlive the hook.
    auto before = std::move(on_tick);
    on_tick = [this, &player, before = std::move(before)](uint64_t t) {
        if (before) before(t);
        player.play(*this, t);
    };
}

void HeadlessMachine::idle() {
    // Tested before the clock moves: with a limit of 100, tick 100 is still delivered and the next
    // call throws.
    if (time_ >= tick_limit) throw RunStopped{};
    time_++;
    if (on_tick) on_tick(time_);
    if (clock_ && handlers_) handlers_->int70();
    // Last, so that a picture shows whatever the hook and the interrupt drew at this tick.
    take_shots();
}

void HeadlessMachine::take_shots() {
    // The map is sorted by tick, so its first entry tells whether any is due. One set for tick 0
    // is taken at tick 1, the first idle().
    if (shots.empty() || shots.begin()->first > time_) return;
    for (auto it = shots.begin(); it != shots.end() && it->first <= time_;) {
        for (const auto& file : it->second)
            if (!capture::write_png(file, vram_, palette_)) failed_shots.push_back(file);
        it = shots.erase(it);
    }
}

void HeadlessMachine::speaker_divisor(uint16_t divisor) {
    divisor_ = divisor;
    for (SoundSink* s : sound_sinks) s->speaker_divisor(time_, divisor);
    // Either speaker write reports both divisor and gate, so each trace line gives the speaker's
    // full state.
    if (trace_sound) tell(event::Speaker{divisor_, gate_});
}

void HeadlessMachine::speaker_gate(bool on) {
    gate_ = on;
    for (SoundSink* s : sound_sinks) s->speaker_gate(time_, on);
    if (trace_sound) tell(event::Speaker{divisor_, gate_});
}

void HeadlessMachine::fm_write(uint8_t reg, uint8_t value) {
    for (SoundSink* s : sound_sinks) s->fm_write(time_, reg, value);
    if (trace_sound) tell(event::Fm{reg, value});
}

LocalTime HeadlessMachine::local_time() {
    // 1024 ticks make a second: at tick 61,440 the game's clock is 60 s on. Going through seconds
    // carries into the next day or month.
    return seconds_to_civil(civil_to_seconds(start_time) + static_cast<int64_t>(time_ / 1024));
}

uint32_t HeadlessMachine::seed_time() {
    if (have_seed) return seed;
    return static_cast<uint32_t>(civil_to_seconds(local_time()));
}

void HeadlessMachine::console(const char* text) {
    if (console_out) {
        std::fputs(text, console_out);
        std::fflush(console_out);
    } else {
        console_text += text;
    }
}

void* HeadlessMachine::allocate(size_t size) {
    // The sign is tested before the cast, which would turn -1 into a huge size. From a budget of
    // 1000, 600 leaves 400; a request for 500 then gets null and the 400 stay.
    if (heap_budget >= 0) {
        if (static_cast<size_t>(heap_budget) < size) return nullptr;
        heap_budget -= static_cast<long>(size);
    }
    // Each block is a zeroed vector of its own. When heap_ grows the vectors move but their
    // buffers do not, so pointers given out earlier stay good.
    heap_.emplace_back(size);
    return heap_.back().data();
}

void HeadlessMachine::terminate(int code) {
    // The host catches this; shots are taken only as machine time reaches
    // them (in idle()), so one due after the end is never taken.
    throw ProcessExit{code};
}

void HeadlessMachine::tell(const GameEvent& e) {
    if (trace_out) write_trace_line(trace_out, time_, e);
}

} // namespace quelm
