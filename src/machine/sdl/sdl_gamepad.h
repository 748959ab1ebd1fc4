// Gamepads on the real machine, through SDL's game controller API (which
// knows the button layout of most pads, and takes SDL_GAMECONTROLLERCONFIG
// for the rest), opened and closed as they are plugged in and out.
//
// A pad is read as the PC keyboard, by the rules of pc/gamepad.h (the
// page's pads type by the same), its buttons named by the settings.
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
#include "machine/pc/gamepad.h"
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
    const Settings& settings_;
    gamepad::Rules rules_;
    std::vector<SDL_GameController*> pads_;
    std::FILE* script_ = nullptr; // QUELM_VIRTUAL_GAMEPAD: commands for a virtual pad
    int virtual_ = -1;            // that pad's joystick device index
    SDL_Joystick* virtual_stick_ = nullptr;
};

} // namespace quelm
