/*
 * Turns SDL game controller events into key presses and releases on the PC keyboard. handle()
 * opens and closes pads as they come and go, and passes the left stick and the buttons to rules_,
 * whose callback, set in the constructor, reaches the keyboard. read_virtual() works a scripted
 * pad by changing an SDL virtual joystick, so its input arrives as SDL events like a real pad's.
 * init() has to come first, as it starts SDL's controller subsystem and opens the script; with no
 * script open, read_virtual() does nothing.
 */
#include "machine/sdl/sdl_gamepad.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quelm {

namespace {

static_assert(gamepad::kButtons == SDL_CONTROLLER_BUTTON_MAX, "SDL's buttons, in the rules' order");

// The buttons as the settings name them (SDL's names, the pad's rules').
gamepad::Assignment assignment(const Settings& s) {
    return {gamepad::from_name(s.pad_fire1), gamepad::from_name(s.pad_fire2),
            gamepad::from_name(s.pad_fire3), gamepad::from_name(s.pad_pause),
            gamepad::from_name(s.pad_quit)};
}

} // namespace

SdlGamepads::SdlGamepads(PcInput& keyboard, const Settings& settings)
    : settings_(settings), rules_([&keyboard](pckeyboard::Key k, bool down) {
          if (down)
              keyboard.key_down(k);
          else
              keyboard.key_up(k);
      }) {}

void SdlGamepads::init() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return; // no pads, then
    const char* script = std::getenv("QUELM_VIRTUAL_GAMEPAD");
    if (script && *script) script_ = std::fopen(script, "r");
}

void SdlGamepads::let_go() {
    rules_.forget();
}

void SdlGamepads::handle(const SDL_Event& e, GameMode mode) {
    // Looked up anew for each event: settings_ is a reference, so a button renamed there counts
    // from the next event on.
    rules_.assign(assignment(settings_));
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
        if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
            if (std::find(pads_.begin(), pads_.end(), c) == pads_.end()) pads_.push_back(c);
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED: {
        // A removal carries the pad's instance id, where an addition carries a device index, hence
        // the different lookup. A pad that is not open gives null.
        SDL_GameController* c = SDL_GameControllerFromInstanceID(e.cdevice.which);
        if (!c) break;
        pads_.erase(std::remove(pads_.begin(), pads_.end(), c), pads_.end());
        SDL_GameControllerClose(c);
        rules_.unplugged();
        break;
    }
    case SDL_CONTROLLERAXISMOTION:
        // Only the left stick counts, x as axis 0 and y as axis 1; the right stick and the
        // triggers are dropped.
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
            rules_.axis(e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ? 0 : 1, e.caxis.value);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        // SDL's buttons are in the rules' order.
        const int b = e.cbutton.button;
        if (b < 0 || b >= gamepad::kButtons) break;
        rules_.button(static_cast<gamepad::Button>(b), e.type == SDL_CONTROLLERBUTTONDOWN, mode);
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
        // With "butt" read so far, n is 4 and the seek goes back 4 bytes, so the next call starts
        // at the "b" again.
        if (n == 0 || line[n - 1] != '\n') {
            // Half a line: read it again once it is whole.
            std::fseek(script_, -static_cast<long>(n), SEEK_CUR);
            return;
        }
        char verb[16] = "", name[32] = "";
        int value = 0;
        // The widths leave room for the closing zero in verb and name. A "button" or "axis" line
        // needs all three fields, or it changes nothing.
        const int got = std::sscanf(line, "%15s %31s %d", verb, name, &value);
        if (got >= 1 && !std::strcmp(verb, "attach") && virtual_ < 0) {
            virtual_ =
                SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
            // After a failure virtual_ stays negative, so a later "attach" tries again.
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
            // Clamped before narrowing: 40000 becomes 32767, where the cast alone would wrap it to
            // -25536.
            SDL_JoystickSetVirtualAxis(virtual_stick_, SDL_GameControllerGetAxisFromString(name),
                                       static_cast<Sint16>(std::clamp(value, -32768, 32767)));
        }
        // Each change as an event of its own: a press and its release read
        // together would otherwise cancel out before SDL looks.
        SDL_JoystickUpdate();
    }
}

} // namespace quelm
