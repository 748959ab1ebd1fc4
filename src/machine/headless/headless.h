// The headless machine: a PC with a virtual clock. Machine time advances one
// clock interrupt per idle(), so a run costs only its computation; input comes
// from a script stamped with interrupt numbers, and the screen, the sound and a
// trace of the game's events can be captured.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "machine/audio/sound_sink.h"
#include "machine/host/host_machine.h"
#include "machine/machine.h"
#include "machine/pc/pc_input.h"
#include "machine/pc/pckeyboard.h"
#include "machine/replay/script.h"

namespace quelm {

// Thrown by idle() when the run's interrupt budget is spent.
struct RunStopped {};

class HeadlessMachine : public HostFilesMachine, public script::Target {
public:
    HeadlessMachine();

    // ---- set-up by the host ---------------------------------------------------
    LocalTime start_time;   // the date and time the game sees at start
    bool have_seed = false; // seed the generator with `seed` instead
    uint32_t seed = 0;
    std::string program;              // the program path the game sees
    uint64_t tick_limit = UINT64_MAX; // stop at this machine time
    bool mouse_present = true;
    long heap_budget = -1;            // bytes allocate() may hand out; -1: unlimited
    std::FILE* console_out = nullptr; // also capture into console_text when null
    std::string console_text;
    std::FILE* trace_out = nullptr;
    std::map<uint64_t, std::vector<std::string>> shots; // tick -> PNG files
    std::vector<std::string> failed_shots;              // PNG files that could not be written
    // Called at each machine time before its interrupt is delivered.
    std::function<void(uint64_t)> on_tick;
    // Receive every speaker and FM write, stamped with now().
    std::vector<SoundSink*> sound_sinks;
    bool trace_sound = false; // one trace event per sound device write

    // ---- what a host may look at -----------------------------------------------
    uint64_t now() const { return time_; }
    const uint8_t* screen() const { return vram_; }
    const uint8_t (*palette() const)[3] { return palette_; }
    bool in_graphics() const { return graphics_; }
    bool clock_running() const { return clock_; }
    bool hooked() const { return handlers_ != nullptr; }
    // Input as the PC's hardware would see it.
    void key_scan(uint8_t scan) { input_.scan(scan); } // to int9, when it is installed
    void type_char(uint8_t c) { input_.type({c, 0}); } // into the type-ahead buffer
    // A key of the PC keyboard goes down / up: its scan codes to int9, and on
    // the way down its keystroke for the shift keys then held to the buffer.
    void key_down(pckeyboard::Key k) override { input_.key_down(k); }
    void key_up(pckeyboard::Key k) override { input_.key_up(k); }
    void move_mouse(int dx, int dy) override { input_.move_mickeys(dx, dy); }
    void set_buttons(uint16_t b) override { input_.set_buttons(b); }
    void request_close() override { close_requested(); } // the window's close box
    // Plays a script into this machine as its clock advances (after any
    // on_tick hook it had).
    void play(script::Player& player);

    // ---- Machine ------------------------------------------------------------------
    int enter_graphics() override;
    void leave_graphics(int old_mode) override;
    uint8_t* framebuffer() override { return vram_; }
    void put_pixel(unsigned x, unsigned y, uint8_t color) override;
    void set_palette(uint8_t index, uint8_t r, uint8_t g, uint8_t b) override;
    void clear_console() override {}
    bool key_waiting() override { return input_.key_waiting(); }
    uint8_t read_key() override { return input_.read_key(); }
    bool mouse_reset() override { return mouse_present; }
    void mouse_hide() override {}
    void mouse_motion(int16_t& dx, int16_t& dy) override { input_.mouse_motion(dx, dy); }
    uint16_t mouse_buttons() override { return input_.buttons(); }
    void hook_interrupts(InterruptHandlers& handlers) override;
    void unhook_interrupts() override;
    void start_clock() override { clock_ = true; }
    void stop_clock() override { clock_ = false; }
    void idle() override;
    void speaker_divisor(uint16_t divisor) override;
    void speaker_gate(bool on) override;
    void fm_write(uint8_t reg, uint8_t value) override;
    LocalTime local_time() override;
    uint32_t seed_time() override;
    std::string program_path() override { return program; }
    void console(const char* text) override;
    void* allocate(size_t size) override;
    void tell(const GameEvent& e) override;

protected:
    [[noreturn]] void terminate(int code) override;

private:
    void take_shots();

    uint64_t time_ = 0;
    uint8_t vram_[64000] = {};
    uint8_t palette_[256][3] = {};
    bool graphics_ = false;
    bool clock_ = false;
    InterruptHandlers* handlers_ = nullptr;
    PcInput input_;
    std::vector<std::vector<uint8_t>> heap_;
    uint16_t divisor_ = 0;
    bool gate_ = false;
};

} // namespace quelm
