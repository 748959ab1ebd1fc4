// Gamepads on the real machine, through SDL's game controller API (which
// knows the button layout of most pads, and takes SDL_GAMECONTROLLERCONFIG
// for the rest), opened and closed as they are plugged in and out.
//
// A pad is read as the PC keyboard: its buttons and its left stick press and
// let go of the keys they stand for, whose scan codes and keystrokes go to
// the game exactly as the keyboard's do. The stick and the d-pad are the
// cursor keys, the stick pushed nearly all the way also Shift (fast); the
// fire buttons are S, D and F; the pause button is Esc in play, and in the
// pause it plays on, or quits (Ctrl+D) while the quit button is held. On the
// title any button starts a game, as any key does there. In a prompt for
// typed text (the initials) the pause button is Enter, the quit button and B
// are Backspace, and the other fire buttons type their letters, S and D (F
// when B is not fire 3's).
//
// QUELM_VIRTUAL_GAMEPAD=FILE makes a virtual pad that the lines appended to
// FILE work, for tests: "attach", "detach", "button NAME 1|0", "axis NAME N".
//
// The PC had no gamepad port the game read; the pads stand in for a player's
// hands on its keyboard.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <vector>

#include "machine/host/settings.h"
#include "machine/machine.h"
#include "machine/pc/pc_input.h"

namespace quelm {

class SdlGamepads {
public:
    // Types into `keyboard`; the buttons as `settings` name them.
    SdlGamepads(PcInput& keyboard, const Settings& settings);
    SdlGamepads(const SdlGamepads&) = delete;
    SdlGamepads& operator=(const SdlGamepads&) = delete;

    // With the window: SDL's game controllers, and the virtual pad's script.
    void init();
    // A pad plugged in or out, a button, the stick; what a button types
    // depends on what the game is busy with.
    void handle(const SDL_Event& e, GameMode mode);
    // The keyboard let every key go (the focus went), the pads' with the
    // rest: they go down again when moved.
    void let_go();
    // Once per pass of the event pump: the virtual pad's new commands.
    void read_virtual();
    // A pad is open: SDL can then wait for events only by polling.
    bool any() const { return !pads_.empty(); }

private:
    void key(pckeyboard::Key k, bool down);

    PcInput& keyboard_;
    const Settings& settings_;
    std::vector<SDL_GameController*> pads_;
    // What the pads hold down, as keys: the stick's and the d-pad's
    // directions (up, down, left, right) are kept apart and joined.
    bool held_[static_cast<unsigned>(pckeyboard::Key::Count)] = {};
    bool dpad_[4] = {}, stick_[4] = {};
    int axis_[2] = {}; // the left stick, across and down
    bool quit_held_ = false;
    // The key each button pressed, let go with the button.
    pckeyboard::Key button_key_[SDL_CONTROLLER_BUTTON_MAX] = {};
    std::FILE* script_ = nullptr; // QUELM_VIRTUAL_GAMEPAD: commands for a virtual pad
    int virtual_ = -1;            // that pad's joystick device index
    SDL_Joystick* virtual_stick_ = nullptr;
};

} // namespace quelm
