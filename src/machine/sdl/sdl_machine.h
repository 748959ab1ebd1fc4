// The real machine: the PC on SDL2, in a desktop window.
//
// Made of parts that each stand in for one piece of the PC or the desktop:
// the VGA card (SdlScreen) in a window (SdlWindow), the real-time clock
// (SdlClock), the keyboard and the mouse driver (SdlInput, on PcInput), the
// gamepads typing on that keyboard (SdlGamepads), the speaker and the FM
// card (SdlAudio), the console (SdlConsole), and around them the settings
// file, the screenshot and the trace. This class answers the game's calls, takes the window's
// events to the parts, and runs idle(): the game's one wait.
//
// Everything runs on the main thread: the game, its interrupts (delivered
// from idle()) and the drawing.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "machine/host/host_machine.h"
#include "machine/host/settings.h"
#include "machine/machine.h"
#include "machine/sdl/sdl_audio.h"
#include "machine/sdl/sdl_clock.h"
#include "machine/sdl/sdl_console.h"
#include "machine/sdl/sdl_gamepad.h"
#include "machine/sdl/sdl_input.h"
#include "machine/sdl/sdl_screen.h"
#include "machine/sdl/sdl_settings.h"
#include "machine/sdl/sdl_trace.h"
#include "machine/sdl/sdl_window.h"

namespace quelm {

class SdlMachine : public HostFilesMachine {
public:
    // `keeps_settings` false: a run that plays nothing writes no settings.
    explicit SdlMachine(bool keeps_settings);
    ~SdlMachine() override;

    int enter_graphics() override;
    void leave_graphics(int old_mode) override;
    uint8_t* framebuffer() override { return screen_.framebuffer(); }
    void put_pixel(unsigned x, unsigned y, uint8_t color) override {
        screen_.put_pixel(x, y, color);
    }
    void set_palette(uint8_t index, uint8_t r, uint8_t g, uint8_t b) override {
        screen_.set_palette(index, r, g, b);
    }
    void clear_console() override {}
    bool key_waiting() override { return input_.pc().key_waiting(); }
    uint8_t read_key() override;
    bool mouse_reset() override;
    void mouse_hide() override {}
    void mouse_motion(int16_t& dx, int16_t& dy) override { input_.pc().mouse_motion(dx, dy); }
    uint16_t mouse_buttons() override { return input_.pc().buttons(); }
    void hook_interrupts(InterruptHandlers& handlers) override;
    void unhook_interrupts() override;
    void start_clock() override { clock_.start(); }
    void stop_clock() override { clock_.stop(); }
    void idle() override;
    void speaker_divisor(uint16_t divisor) override {
        audio_.speaker_divisor(clock_.time(), divisor);
    }
    void speaker_gate(bool on) override { audio_.speaker_gate(clock_.time(), on); }
    void fm_write(uint8_t reg, uint8_t value) override {
        audio_.fm_write(clock_.time(), reg, value);
    }
    LocalTime local_time() override;
    uint32_t seed_time() override;
    std::string program_path() override;
    void console(const char* text) override;
    void* allocate(size_t size) override;
    // With QUELM_TRACE=FILE in the environment, the game's events go to FILE
    // as quelm-sim --trace writes them, stamped with machine time.
    void tell(const GameEvent& e) override;
    // The title says when the game's pause waits; a gamepad's buttons type
    // what suits the title, the play or the pause.
    void game_mode(GameMode mode) override;

    // Machine time: clock interrupts since the program started.
    uint64_t machine_time() const { return clock_.time(); }
    // A viewer's controls (quelm-replay): machine time held still / running
    // `times` as fast as the wall clock.
    void hold_clock(bool held);
    void set_speed(unsigned times) { clock_.set_speed(times); }
    // The viewer's own window title, shown whatever the game does; bytes
    // that are not printable ASCII as \xNN.
    void set_title(std::string title);
    // A viewer (quelm-replay): the window opens whatever the fullscreen
    // setting says, and the game's console text stays on standard output.
    void become_viewer() {
        viewer_ = true;
        bands_.become_viewer();
    }
    // The viewer's line at the foot of the picture.
    void set_viewer_line(std::string line);
    // The run streams live to a board (its line on the title and in the
    // pause), until its stream stops (said once).
    void set_live(bool on);
    const Settings& settings() const { return settings_.get(); }
    // What a run keeps nowhere, for want of a home folder ("settings",
    // "screenshots"): the program says it once.
    std::vector<const char*> unkept() const;

protected:
    [[noreturn]] void terminate(int code) override;
    // The real game keeps its score file beside itself only when it is there
    // already (a portable install).
    bool keeps_beside(const std::string& path) override { return host::file_present(path); }

private:
    using Clock = std::chrono::steady_clock;

    void open_window();
    // The window's events, each stamped with the moment it came, wait in
    // `arrived_` until the interrupts due before that moment are delivered.
    void pump_events();
    static int take_motion(void* self, SDL_Event* e);
    void deliver_due();
    void handle_arrived(Clock::time_point before);
    void handle_event(const SDL_Event& e);
    void toggle_full_screen();
    void save_screenshot();
    void present();
    // Freezes or thaws the clock as the viewer and the window's state say:
    // held by a viewer, or the window out of sight.
    void update_freeze();
    void update_title();
    // What the picture says over it (osd.h), the most pressing first: the
    // focus lost or the game's pause in the middle; a notice, the viewer's
    // line or the first start's hint at the foot.
    void update_osd();
    // A notice at the foot for two seconds.
    void notice(std::string text);
    // At the end, with no terminal to read it on: what the game printed, in
    // the window, until a key, a click or ten seconds.
    void show_console_text();

    SdlSettings settings_;
    SdlScreen screen_;
    SdlWindow window_;
    SdlClock clock_;
    SdlAudio audio_; // sound writes are stamped with machine time
    SdlInput input_;
    SdlGamepads pads_;
    SdlTrace trace_;
    SdlConsole console_;

    struct Arrived {
        SDL_Event event;
        Clock::time_point at;
    };
    std::deque<Arrived> arrived_; // in the order they came

    bool closing_ = false;    // the close box was clicked
    bool closed_box_ = false; // the game ends because the close box was clicked
    bool viewer_ = false;

    bool told_no_audio_ = false;
    // What the bands say, and what the game is busy with.
    osd::Bands bands_;
    bool woke_ = true; // idle() slept: the window's events are to be taken
    Clock::time_point last_pump_{};
};

} // namespace quelm
