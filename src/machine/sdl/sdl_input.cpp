// The SDL machine's keyboard and mouse: what SDL's input events become on the
// PC (scan codes for the game's keyboard handler, characters in the BIOS
// buffer, the mouse driver's mickeys and buttons), and the keys that belong
// to the machine itself.
#include <algorithm>

#include "machine/sdl/sdl_machine.h"

namespace quelm {

void SdlMachine::handle_input_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
        // Alt+Enter and F11: full screen on and off; never the game's.
        if ((e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)) ||
            e.key.keysym.sym == SDLK_F11) {
            if (!e.key.repeat) toggle_fullscreen();
        }
        break;
    case SDL_MOUSEMOTION:
        mickeys_x_ += e.motion.xrel;
        mickeys_y_ += e.motion.yrel;
        break;
    default:
        break;
    }
}

bool SdlMachine::key_waiting() {
    return !typeahead_.empty();
}

uint8_t SdlMachine::read_key() {
    if (typeahead_.empty()) return 0;
    const uint8_t c = typeahead_.front();
    typeahead_.pop_front();
    return c;
}

void SdlMachine::mouse_motion(int16_t& dx, int16_t& dy) {
    auto clamp = [](int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
    dx = clamp(mickeys_x_);
    dy = clamp(mickeys_y_);
    mickeys_x_ = mickeys_y_ = 0;
}

uint16_t SdlMachine::mouse_buttons() {
    const uint32_t s = SDL_GetMouseState(nullptr, nullptr);
    return static_cast<uint16_t>(((s & SDL_BUTTON_LMASK) ? 1 : 0) |
                                 ((s & SDL_BUTTON_RMASK) ? 2 : 0));
}

} // namespace quelm
