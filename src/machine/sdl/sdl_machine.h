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
#include "machine/sdl/sdl_audio.h"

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
    bool mouse_reset() override { return true; }
    void mouse_hide() override {}
    void mouse_motion(int16_t& dx, int16_t& dy) override;
    uint16_t mouse_buttons() override;
    void hook_interrupts(InterruptHandlers& handlers) override { handlers_ = &handlers; }
    void unhook_interrupts() override { handlers_ = nullptr; }
    void start_clock() override;
    void stop_clock() override { clock_ = false; }
    void idle() override;
    void speaker_divisor(uint16_t divisor) override { audio_.speaker_divisor(delivered_, divisor); }
    void speaker_gate(bool on) override { audio_.speaker_gate(delivered_, on); }
    void fm_write(uint8_t reg, uint8_t value) override { audio_.fm_write(delivered_, reg, value); }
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
    SdlAudio audio_;         // sound writes are stamped with delivered_

    std::deque<uint8_t> typeahead_;
    int32_t mickeys_x_ = 0, mickeys_y_ = 0;
    bool closing_ = false;
};

} // namespace quelm
