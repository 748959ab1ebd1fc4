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
// title any button starts a game, as any key does there.
//
// QUELM_VIRTUAL_GAMEPAD=FILE makes a virtual pad that the lines appended to
// FILE work, for tests: "attach", "detach", "button NAME 1|0", "axis NAME N".
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/sdl/sdl_machine.h"

namespace quelm {

namespace {

using pckeyboard::Key;

// The stick moves the aim past this share of its way, and fast past the next.
constexpr int kStickMove = 32767 * 35 / 100;
constexpr int kStickFast = 32767 * 80 / 100;

// Directions, in the order of the pad's state arrays.
constexpr Key kDirection[4] = {Key::Up, Key::Down, Key::Left, Key::Right};

int direction_of(SDL_GameControllerButton b) {
    switch (b) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return 0;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return 1;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return 2;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return 3;
    default:
        return -1;
    }
}

SDL_GameControllerButton button(const std::string& name) {
    return SDL_GameControllerGetButtonFromString(name.c_str());
}

} // namespace

void SdlMachine::init_gamepads() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return; // no pads, then
    const char* script = std::getenv("QUELM_VIRTUAL_GAMEPAD");
    if (script && *script) pad_script_ = std::fopen(script, "r");
}

void SdlMachine::pad_key(Key k, bool down) {
    bool& held = pad_held_[static_cast<unsigned>(k)];
    if (held == down) return;
    held = down;
    if (down)
        input_.key_down(k);
    else
        input_.key_up(k);
}

void SdlMachine::gamepad_event(const SDL_Event& e) {
    auto joined = [this] {
        // A direction is held while the d-pad or the stick holds it.
        for (int i = 0; i < 4; i++) pad_key(kDirection[i], pad_dpad_[i] || pad_stick_[i]);
    };
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
        if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
            if (std::find(pads_.begin(), pads_.end(), c) == pads_.end()) pads_.push_back(c);
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED: {
        SDL_GameController* c = SDL_GameControllerFromInstanceID(e.cdevice.which);
        if (!c) break;
        pads_.erase(std::remove(pads_.begin(), pads_.end(), c), pads_.end());
        SDL_GameControllerClose(c);
        // What the pad held goes up with it.
        std::fill(std::begin(pad_dpad_), std::end(pad_dpad_), false);
        std::fill(std::begin(pad_stick_), std::end(pad_stick_), false);
        joined();
        pad_key(Key::LShift, false);
        for (Key& k : pad_button_key_) {
            if (k != Key::None) pad_key(k, false);
            k = Key::None;
        }
        pad_quit_held_ = false;
        break;
    }
    case SDL_CONTROLLERAXISMOTION: {
        if (e.caxis.axis != SDL_CONTROLLER_AXIS_LEFTX && e.caxis.axis != SDL_CONTROLLER_AXIS_LEFTY)
            break;
        const int axis = e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ? 0 : 1;
        pad_axis_[axis] = e.caxis.value;
        const int x = pad_axis_[0], y = pad_axis_[1];
        pad_stick_[0] = y < -kStickMove;
        pad_stick_[1] = y > kStickMove;
        pad_stick_[2] = x < -kStickMove;
        pad_stick_[3] = x > kStickMove;
        joined();
        pad_key(Key::LShift, std::max(std::abs(x), std::abs(y)) > kStickFast);
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const auto b = static_cast<SDL_GameControllerButton>(e.cbutton.button);
        if (b < 0 || b >= SDL_CONTROLLER_BUTTON_MAX) break;
        const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
        if (b == button(settings_.pad_quit)) pad_quit_held_ = down;
        Key& pressed = pad_button_key_[b];
        if (!down) {
            if (pressed != Key::None) pad_key(pressed, false);
            pressed = Key::None;
            if (direction_of(b) >= 0) {
                pad_dpad_[direction_of(b)] = false;
                joined();
            }
            break;
        }
        if (direction_of(b) >= 0) {
            pad_dpad_[direction_of(b)] = true;
            joined();
            break;
        }
        Key k = Key::None;
        if (b == button(settings_.pad_fire1))
            k = Key::S;
        else if (b == button(settings_.pad_fire2))
            k = Key::D;
        else if (b == button(settings_.pad_fire3))
            k = Key::F;
        else if (b == button(settings_.pad_pause)) {
            if (mode_ == GameMode::Paused && pad_quit_held_) {
                // Ctrl+D: the pause's way out of the program.
                pad_key(Key::LCtrl, true);
                pad_key(Key::D, true);
                pad_key(Key::D, false);
                pad_key(Key::LCtrl, false);
                break;
            }
            // Esc pauses; in the pause, and on the title where Esc would
            // quit, Enter plays on or starts a game.
            k = mode_ == GameMode::Play ? Key::Esc : Key::Enter;
        }
        if (k == Key::None && mode_ == GameMode::Title) k = Key::Enter;
        if (k == Key::None) break;
        pressed = k;
        pad_key(k, true);
        break;
    }
    default:
        break;
    }
}

void SdlMachine::read_virtual_gamepad() {
    if (!pad_script_) return;
    char line[128];
    for (;;) {
        if (!std::fgets(line, sizeof line, pad_script_)) {
            std::clearerr(pad_script_); // more may be appended later
            return;
        }
        const size_t n = std::strlen(line);
        if (n == 0 || line[n - 1] != '\n') {
            // Half a line: read it again once it is whole.
            std::fseek(pad_script_, -static_cast<long>(n), SEEK_CUR);
            return;
        }
        char verb[16] = "", name[32] = "";
        int value = 0;
        const int got = std::sscanf(line, "%15s %31s %d", verb, name, &value);
        if (got >= 1 && !std::strcmp(verb, "attach") && pad_virtual_ < 0) {
            pad_virtual_ =
                SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
            if (pad_virtual_ < 0)
                std::fprintf(stderr, "quelm: no virtual gamepad: %s\n", SDL_GetError());
            else
                pad_virtual_stick_ = SDL_JoystickOpen(pad_virtual_);
        } else if (got >= 1 && !std::strcmp(verb, "detach") && pad_virtual_ >= 0) {
            if (pad_virtual_stick_) SDL_JoystickClose(pad_virtual_stick_);
            pad_virtual_stick_ = nullptr;
            SDL_JoystickDetachVirtual(pad_virtual_);
            pad_virtual_ = -1;
        } else if (got == 3 && pad_virtual_stick_ && !std::strcmp(verb, "button")) {
            SDL_JoystickSetVirtualButton(pad_virtual_stick_,
                                         SDL_GameControllerGetButtonFromString(name),
                                         static_cast<Uint8>(value));
        } else if (got == 3 && pad_virtual_stick_ && !std::strcmp(verb, "axis")) {
            SDL_JoystickSetVirtualAxis(pad_virtual_stick_,
                                       SDL_GameControllerGetAxisFromString(name),
                                       static_cast<Sint16>(std::clamp(value, -32768, 32767)));
        }
        // Each change as an event of its own: a press and its release read
        // together would otherwise cancel out before SDL looks.
        SDL_JoystickUpdate();
    }
}

} // namespace quelm
