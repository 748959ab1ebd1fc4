// The real machine: the PC's screen, keyboard, mouse and clock on SDL2.
//
// Stands in for: the VGA card in mode 13h (a window showing the frame buffer
// through the palette at 4:3), the real-time clock's 1024 Hz interrupt
// (machine time on the steady clock, the process asleep between game ticks),
// the keyboard interrupt with the BIOS buffer, and the mouse driver.
//
// Everything runs on the main thread: the game, its interrupts (delivered
// from idle()) and the drawing. sdl_machine.cpp holds the window, the clock
// and the presentation; sdl_input.cpp what the keyboard and the mouse do.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "machine/host/host.h"
#include "machine/host/settings.h"
#include "machine/machine.h"
#include "machine/pc/pc_input.h"
#include "machine/pc/pckeyboard.h"
#include "machine/pc/scale.h"
#include "machine/sdl/sdl_audio.h"
#include "machine/sdl/sdl_gpu.h"

namespace quelm {

class SdlMachine : public HostFilesMachine {
public:
    SdlMachine();
    ~SdlMachine() override;

    int enter_graphics() override;
    void leave_graphics(int old_mode) override;
    uint8_t* framebuffer() override { return vram_; }
    void put_pixel(unsigned x, unsigned y, uint8_t color) override;
    void set_palette(uint8_t index, uint8_t r, uint8_t g, uint8_t b) override;
    void clear_console() override {}
    bool key_waiting() override { return input_.key_waiting(); }
    uint8_t read_key() override { return input_.read_key(); }
    bool mouse_reset() override;
    void mouse_hide() override {}
    void mouse_motion(int16_t& dx, int16_t& dy) override { input_.mouse_motion(dx, dy); }
    uint16_t mouse_buttons() override { return input_.buttons(); }
    void hook_interrupts(InterruptHandlers& handlers) override {
        handlers_ = &handlers;
        input_.hook(&handlers);
    }
    void unhook_interrupts() override {
        handlers_ = nullptr;
        input_.hook(nullptr);
    }
    void start_clock() override;
    void stop_clock() override { clock_ = false; }
    void idle() override;
    void speaker_divisor(uint16_t divisor) override { audio_.speaker_divisor(delivered_, divisor); }
    void speaker_gate(bool on) override { audio_.speaker_gate(delivered_, on); }
    void fm_write(uint8_t reg, uint8_t value) override { audio_.fm_write(delivered_, reg, value); }
    LocalTime local_time() override;
    uint32_t seed_time() override;
    std::string program_path() override;
    bool can_keep_file(const std::string& path) override { return host::file_present(path); }
    void console(const char* text) override;
    void* allocate(size_t size) override;
    // With QUELM_TRACE=FILE in the environment, the game's events go to FILE
    // as quelm-sim --trace writes them, stamped with machine time.
    void trace(const char* event, std::initializer_list<TraceField> fields) override;
    // The title says when the game's pause waits; a gamepad's buttons type
    // what suits the title, the play or the pause (sdl_input.cpp).
    void game_mode(GameMode mode) override;

    // Machine time: clock interrupts since the program started (the one being
    // delivered, while int70 runs).
    uint64_t machine_time() const { return delivered_; }
    // While frozen (the window lost the focus or is minimised) no interrupt is
    // delivered and idle() sleeps; on thawing the clock goes on from now, as
    // if the PC had been halted in between.
    void freeze_clock(bool frozen);
    bool clock_frozen() const { return frozen_; }
    // A viewer's controls (quelm-replay): machine time held still / running
    // `times` as fast as the wall clock.
    void hold_clock(bool held);
    void set_speed(unsigned times);
    // The viewer's own window title, shown whatever the game does.
    void set_title(std::string title);
    // Where the picture lies in the window, in the window's pixels (zero
    // before the window opens).
    PictureScaler::Rect picture_rect() const { return scaler_.picture(); }
    void toggle_fullscreen();
    const Settings& settings() const { return settings_; }

protected:
    [[noreturn]] void terminate(int code) override;

private:
    using Clock = std::chrono::steady_clock;

    void open_window();
    void close_window();
    void pump_events();
    void handle_event(const SDL_Event& e);
    // Keyboard, mouse and focus events (sdl_input.cpp).
    void handle_input_event(const SDL_Event& e);
    void init_input();
    void key_event(const SDL_KeyboardEvent& e);
    void text_event(const char* utf8);
    void button_event(const SDL_MouseButtonEvent& e);
    void motion_event(const SDL_MouseMotionEvent& e);
    void window_event(const SDL_WindowEvent& e);
    void update_capture();
    void update_title();
    // Once per pass of the event pump, after the events (sdl_input.cpp).
    void after_events();
    // PrintScreen: the picture as the player sees it, to a PNG file
    // (sdl_screenshot.cpp).
    void save_screenshot();
    void note_screenshot(); // the title says so for two seconds
    // The settings file (sdl_settings.cpp): read at start; the window's first
    // place and size; full screen and the window's size written back.
    void load_settings();
    SDL_Rect first_window_rect();
    void remember(const char* key, const std::string& value);
    void remember_window_size();
    // Gamepads (sdl_gamepad.cpp): opened as they come, read as keys.
    void init_gamepads();
    void gamepad_event(const SDL_Event& e);
    void pad_key(pckeyboard::Key k, bool down);
    void read_virtual_gamepad();
    void deliver_due_interrupts();
    // Freezes or thaws the clock as the viewer and the window's state say.
    void update_freeze();
    void resync_clock(Clock::time_point now);
    void wait_until(Clock::time_point wake);
    // How long n interrupts take on the wall clock, at the present speed.
    std::chrono::nanoseconds span(uint64_t n) const;
    Clock::time_point due(uint64_t n) const;

    // Shows the frame buffer through the palette when what it shows changed,
    // at most once per display refresh.
    void present();
    static constexpr int kFewColours = 8;
    int map_palette(uint8_t* changed);
    bool find_changes();
    void redraw(bool everything);

    // ---- display ----
    SDL_Window* window_ = nullptr;
    bool graphics_ = false;          // in mode 13h: the window is shown
    SDL_Surface* surface_ = nullptr; // the window's own pixels; gone on resize
    PictureScaler scaler_;
    GpuPresenter gpu_;     // active when the graphics card shows the picture
    bool relayout_ = true; // the window's size or pixel format changed
    bool repush_ = false;  // the window needs its pixels again (exposed)
    Clock::duration refresh_ = std::chrono::microseconds(16667);
    Clock::time_point last_present_{};

    struct Span {
        int16_t x0 = 0, x1 = 0; // pixels x0 <= x < x1 of a row
    };
    uint8_t vram_[64000] = {};
    uint8_t shown_vram_[64000] = {}; // the frame buffer as last shown
    uint32_t palette_[256] = {};     // 0xRRGGBB, 8 bits a channel
    bool palette_changed_ = true;
    uint32_t colour_[256] = {};               // the palette in the surface's format
    uint32_t rows_[64000] = {};               // the picture in that format, as shown
    Span spans_[PictureScaler::kHeight] = {}; // each row's change since it was shown
    std::vector<SDL_Rect> rects_;             // what a redraw sends the window
    std::vector<uint32_t> shadow_;            // the output, for surfaces not 32 bits a pixel

    // ---- clock ----
    InterruptHandlers* handlers_ = nullptr;
    bool clock_ = false;
    bool frozen_ = false;
    bool held_ = false;         // by the viewer, whatever the focus
    unsigned speed_ = 1;        // interrupts per 1/1024 s of the wall clock
    Clock::time_point t0_;      // when interrupt 0 was due
    uint64_t delivered_ = 0;    // interrupts of machine time delivered so far
    uint64_t game_ticks_ = 0;   // the game's ticks (every 18th interrupt) so far
    uint64_t changed_tick_ = 0; // the tick of the last picture that changed
    unsigned frame_ticks_ = 1;  // ticks between the last two pictures that changed
    bool woke_ = true;          // idle() slept: the window's events are to be taken
    Clock::time_point last_pump_{};
    Clock::time_point input_woke_{}; // when input last woke the machine
    SdlAudio audio_;                 // sound writes are stamped with delivered_

    // ---- input ----
    PcInput input_;
    bool machine_key_[SDL_NUM_SCANCODES] = {}; // down, and kept from the game
    uint16_t swallowed_ = 0;                   // buttons whose press was the machine's
    bool mouse_in_use_ = false;                // the game reset the mouse driver
    bool mouse_released_ = false;              // Ctrl+F10
    bool captured_ = false;
    bool focused_ = true, minimized_ = false;
    uint32_t focus_time_ = 0; // SDL ticks when the focus came back
    bool closing_ = false;

    GameMode mode_ = GameMode::Title;
    uint32_t title_note_until_ = 0; // SDL ticks: "screenshot saved" shows until then
    std::string shown_title_;
    std::string own_title_; // a viewer's, shown instead of the game's states

    // ---- settings and gamepads ----
    Settings settings_;
    std::string settings_path_;
    int opened_w_ = 0, opened_h_ = 0; // the window's size as it was opened
    std::vector<SDL_GameController*> pads_;
    // What the pads hold down, as keys: the stick's and the d-pad's
    // directions (up, down, left, right) are kept apart and joined.
    bool pad_held_[static_cast<unsigned>(pckeyboard::Key::Count)] = {};
    bool pad_dpad_[4] = {}, pad_stick_[4] = {};
    int pad_axis_[2] = {}; // the left stick, across and down
    bool pad_quit_held_ = false;
    // The key each button pressed, let go with the button.
    pckeyboard::Key pad_button_key_[SDL_CONTROLLER_BUTTON_MAX] = {};
    std::FILE* pad_script_ = nullptr; // QUELM_VIRTUAL_GAMEPAD: commands for a virtual pad
    int pad_virtual_ = -1;            // that pad's joystick device index
    SDL_Joystick* pad_virtual_stick_ = nullptr;

    // ---- trace (sdl_trace.cpp) ----
    std::FILE* trace_ = nullptr;
    bool trace_looked_ = false; // the environment has been read
};

} // namespace quelm
