#include "machine/sdl/sdl_gamepad.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

SdlGamepads::SdlGamepads(PcInput& keyboard, const Settings& settings)
    : keyboard_(keyboard), settings_(settings) {}

void SdlGamepads::init() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return; // no pads, then
    const char* script = std::getenv("QUELM_VIRTUAL_GAMEPAD");
    if (script && *script) script_ = std::fopen(script, "r");
}

void SdlGamepads::let_go() {
    std::fill(std::begin(held_), std::end(held_), false);
    std::fill(std::begin(button_key_), std::end(button_key_), Key::None);
}

void SdlGamepads::key(Key k, bool down) {
    bool& held = held_[static_cast<unsigned>(k)];
    if (held == down) return;
    held = down;
    if (down)
        keyboard_.key_down(k);
    else
        keyboard_.key_up(k);
}

void SdlGamepads::handle(const SDL_Event& e, GameMode mode) {
    auto joined = [this] {
        // A direction is held while the d-pad or the stick holds it.
        for (int i = 0; i < 4; i++) key(kDirection[i], dpad_[i] || stick_[i]);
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
        std::fill(std::begin(dpad_), std::end(dpad_), false);
        std::fill(std::begin(stick_), std::end(stick_), false);
        joined();
        key(Key::LShift, false);
        for (Key& k : button_key_) {
            if (k != Key::None) key(k, false);
            k = Key::None;
        }
        quit_held_ = false;
        break;
    }
    case SDL_CONTROLLERAXISMOTION: {
        if (e.caxis.axis != SDL_CONTROLLER_AXIS_LEFTX && e.caxis.axis != SDL_CONTROLLER_AXIS_LEFTY)
            break;
        const int axis = e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ? 0 : 1;
        axis_[axis] = e.caxis.value;
        const int x = axis_[0], y = axis_[1];
        stick_[0] = y < -kStickMove;
        stick_[1] = y > kStickMove;
        stick_[2] = x < -kStickMove;
        stick_[3] = x > kStickMove;
        joined();
        key(Key::LShift, std::max(std::abs(x), std::abs(y)) > kStickFast);
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const auto b = static_cast<SDL_GameControllerButton>(e.cbutton.button);
        if (b < 0 || b >= SDL_CONTROLLER_BUTTON_MAX) break;
        const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
        if (b == button(settings_.pad_quit)) quit_held_ = down;
        Key& pressed = button_key_[b];
        if (!down) {
            if (pressed != Key::None) key(pressed, false);
            pressed = Key::None;
            if (direction_of(b) >= 0) {
                dpad_[direction_of(b)] = false;
                joined();
            }
            break;
        }
        if (direction_of(b) >= 0) {
            dpad_[direction_of(b)] = true;
            joined();
            break;
        }
        Key k = Key::None;
        if (mode == GameMode::Entry &&
            (b == button(settings_.pad_quit) || b == SDL_CONTROLLER_BUTTON_B))
            k = Key::Backspace; // the entry takes back its last character
        else if (b == button(settings_.pad_fire1))
            k = Key::S;
        else if (b == button(settings_.pad_fire2))
            k = Key::D;
        else if (b == button(settings_.pad_fire3))
            k = Key::F;
        else if (b == button(settings_.pad_pause)) {
            if (mode == GameMode::Paused && quit_held_) {
                // Ctrl+D: the pause's way out of the program.
                key(Key::LCtrl, true);
                key(Key::D, true);
                key(Key::D, false);
                key(Key::LCtrl, false);
                break;
            }
            // Esc pauses; in the pause, and on the title where Esc would
            // quit, Enter plays on or starts a game; in a prompt for typed
            // text, which ignores Esc, Enter ends it.
            k = mode == GameMode::Play ? Key::Esc : Key::Enter;
        }
        if (k == Key::None && mode == GameMode::Title) k = Key::Enter;
        if (k == Key::None) break;
        pressed = k;
        key(k, true);
        break;
    }
    default:
        break;
    }
}

void SdlGamepads::read_virtual() {
    if (!script_) return;
    char line[128];
    for (;;) {
        if (!std::fgets(line, sizeof line, script_)) {
            std::clearerr(script_); // more may be appended later
            return;
        }
        const size_t n = std::strlen(line);
        if (n == 0 || line[n - 1] != '\n') {
            // Half a line: read it again once it is whole.
            std::fseek(script_, -static_cast<long>(n), SEEK_CUR);
            return;
        }
        char verb[16] = "", name[32] = "";
        int value = 0;
        const int got = std::sscanf(line, "%15s %31s %d", verb, name, &value);
        if (got >= 1 && !std::strcmp(verb, "attach") && virtual_ < 0) {
            virtual_ =
                SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
            if (virtual_ < 0)
                std::fprintf(stderr, "quelm: no virtual gamepad: %s\n", SDL_GetError());
            else
                virtual_stick_ = SDL_JoystickOpen(virtual_);
        } else if (got >= 1 && !std::strcmp(verb, "detach") && virtual_ >= 0) {
            if (virtual_stick_) SDL_JoystickClose(virtual_stick_);
            virtual_stick_ = nullptr;
            SDL_JoystickDetachVirtual(virtual_);
            virtual_ = -1;
        } else if (got == 3 && virtual_stick_ && !std::strcmp(verb, "button")) {
            SDL_JoystickSetVirtualButton(virtual_stick_,
                                         SDL_GameControllerGetButtonFromString(name),
                                         static_cast<Uint8>(value));
        } else if (got == 3 && virtual_stick_ && !std::strcmp(verb, "axis")) {
            SDL_JoystickSetVirtualAxis(virtual_stick_, SDL_GameControllerGetAxisFromString(name),
                                       static_cast<Sint16>(std::clamp(value, -32768, 32767)));
        }
        // Each change as an event of its own: a press and its release read
        // together would otherwise cancel out before SDL looks.
        SDL_JoystickUpdate();
    }
}

} // namespace quelm
