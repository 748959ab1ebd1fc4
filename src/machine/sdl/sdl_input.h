// The PC's keyboard and the mouse driver's mouse on the real machine: SDL's
// key, text, mouse and focus events to the PC's own (PcInput).
//
// Held keys follow the keys' places (SDL scancodes), as the PC keyboard's scan
// codes did; the characters they type follow the desktop's layout (SDL
// keycodes and text input), as a DOS keyboard driver for that layout would
// have typed them. The mouse is the driver's mouse while the window has it:
// captured, hidden and relative, its motion scaled to mickeys. The machine's
// own keys (F11 and Alt+Enter, PrintScreen, Ctrl+F10) and the click that
// takes the mouse back never reach the game.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "machine/pc/pc_input.h"
#include "machine/pc/scale.h"

namespace quelm {

class SdlInput {
public:
    PcInput& pc() { return pc_; }

    // The window is made: text input starts, and the mouse is taken if the
    // game uses it.
    void attach(SDL_Window* window);

    // What the machine is to do after an event.
    enum class Request {
        None,
        FullScreen, // F11 or Alt+Enter
        Screenshot, // PrintScreen
        FocusLost,  // every key went up, the machine's with the rest
    };
    // A keyboard, mouse or window event; `picture` is where the picture lies
    // in the window, in its pixels.
    Request handle(const SDL_Event& e, const PictureScaler::Rect& picture);

    // The game reset the mouse driver: it means to use the mouse.
    void mouse_reset();
    // Full screen switched on or off: full screen always has the mouse.
    void full_screen_changed(bool full);

    // The game's mouse, let go by the player (Ctrl+F10).
    bool mouse_let_go() const { return mouse_in_use_ && mouse_released_; }
    bool focused() const { return focused_; }
    bool minimized() const { return minimized_; }

private:
    Request key_event(const SDL_KeyboardEvent& e);
    void motion_event(const SDL_MouseMotionEvent& e, const PictureScaler::Rect& picture);
    void button_event(const SDL_MouseButtonEvent& e);
    Request window_event(const SDL_WindowEvent& e);
    bool full_screen() const;
    void update_capture();

    SDL_Window* window_ = nullptr;
    PcInput pc_;
    bool machine_key_[SDL_NUM_SCANCODES] = {}; // down, and kept from the game
    uint16_t swallowed_ = 0;                   // buttons whose press was the machine's
    bool mouse_in_use_ = false;                // the game reset the mouse driver
    bool mouse_released_ = false;              // Ctrl+F10
    bool captured_ = false;
    bool focused_ = true, minimized_ = false;
    uint32_t focus_time_ = 0; // SDL ticks when the focus came back
};

} // namespace quelm
