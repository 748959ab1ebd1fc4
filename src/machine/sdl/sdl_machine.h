// The real machine: the PC's screen, keyboard, mouse and clock on SDL2.
//
// Stands in for: the VGA card in mode 13h (a window showing the frame buffer
// through the palette at 4:3), the real-time clock's 1024 Hz interrupt
// (machine time on the steady clock, the process asleep between game ticks),
// the keyboard interrupt with the BIOS buffer, and the mouse driver.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/pckeyboard.h"

namespace quelm {

class SdlMachine : public Machine {
public:
    SdlMachine();
    ~SdlMachine() override;

    int enter_graphics() override;
    void leave_graphics(int old_mode) override;
    uint8_t* framebuffer() override { return vram_; }
    void put_pixel(unsigned x, unsigned y, uint8_t color) override;
    void set_palette(uint8_t index, uint8_t r, uint8_t g, uint8_t b) override;
    void clear_console() override {}
    bool key_waiting() override;
    uint8_t read_key() override;
    bool mouse_reset() override;
    void mouse_hide() override {}
    void mouse_motion(int16_t& dx, int16_t& dy) override;
    uint16_t mouse_buttons() override;
    // Machine time stands still while the window has no focus or is minimised.
    bool frozen() const { return frozen_; }
    void hook_interrupts(InterruptHandlers& handlers) override { handlers_ = &handlers; }
    void unhook_interrupts() override { handlers_ = nullptr; }
    void start_clock() override;
    void stop_clock() override { clock_ = false; }
    void idle() override;
    void speaker_divisor(uint16_t) override {}
    void speaker_gate(bool) override {}
    void fm_write(uint8_t, uint8_t) override {}
    LocalTime local_time() override;
    uint32_t seed_time() override;
    std::string program_path() override;
    void console(const char* text) override;
    void* allocate(size_t size) override;
    bool can_keep_file(const std::string& path) override;
    std::string user_file(const std::string& name) override;
    long read_file(const std::string& path, void* data, size_t size) override;
    bool write_file(const std::string& path, const void* data, size_t size) override;

protected:
    [[noreturn]] void terminate(int code) override;

private:
    using Clock = std::chrono::steady_clock;

    void open_window();
    void pump_events();
    void handle_event(const SDL_Event& e);
    void deliver_due_interrupts();
    void present();
    void toggle_fullscreen();
    Clock::time_point due(uint64_t n) const;

    // Keyboard and mouse (sdl_input.cpp).
    void init_input();
    void handle_input_event(const SDL_Event& e);
    void key_event(const SDL_KeyboardEvent& e);
    void text_event(const char* utf8);
    void button_event(const SDL_MouseButtonEvent& e);
    void motion_event(const SDL_MouseMotionEvent& e);
    void window_event(const SDL_WindowEvent& e);
    void to_int9(const uint8_t* bytes, size_t n);
    void update_capture();
    void set_frozen(bool frozen);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;   // 320x200, streamed each frame
    SDL_Texture* scaled_ = nullptr;    // integer pre-scale target
    int prescale_ = 0;

    uint8_t vram_[64000] = {};
    uint8_t shown_[64000] = {};
    uint32_t palette_[256] = {};
    bool dirty_ = true;
    Clock::time_point last_present_{};

    InterruptHandlers* handlers_ = nullptr;
    bool clock_ = false;
    Clock::time_point t0_{};
    uint64_t delivered_ = 0; // interrupts of machine time delivered so far

    pckeyboard::Tracker keys_;
    pckeyboard::TypeAhead typeahead_;
    bool machine_key_[SDL_NUM_SCANCODES] = {}; // down, and kept from the game
    bool altgr_ = false;                        // right Alt is the layout's AltGr
    bool text_expected_ = false;                // the last key's character comes as text
    pckeyboard::Keystroke text_key_;            // that key's keystroke
    int32_t mickeys_x_ = 0, mickeys_y_ = 0;
    int32_t rest_x_ = 0, rest_y_ = 0;           // motion short of a whole mickey
    uint16_t buttons_ = 0;
    uint16_t swallowed_ = 0;                    // buttons whose press was the machine's
    bool mouse_in_use_ = false;                 // the game reset the mouse driver
    bool mouse_released_ = false;               // Ctrl+F10
    bool captured_ = false;
    bool focused_ = true, minimized_ = false, frozen_ = false;
    uint32_t focus_time_ = 0;                   // SDL ticks when the focus came back
    bool closing_ = false;
};

} // namespace quelm
