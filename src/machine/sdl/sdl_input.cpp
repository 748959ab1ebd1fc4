// The real machine's keyboard and mouse.
//
// Held keys follow the keys' places (SDL scancodes), as the PC keyboard's scan
// codes did; the characters they type follow the desktop's layout (SDL
// keycodes and text input), as a DOS keyboard driver for that layout would
// have typed them. The mouse is the driver's mouse while the window has it:
// captured, hidden and relative, its motion scaled to mickeys.
#include <algorithm>

#include "machine/sdl/sdl_machine.h"

namespace quelm {

namespace {

using pckeyboard::Key;

constexpr const char* TITLE = "QUELM";
constexpr const char* TITLE_RELEASED = "QUELM - mouse released (click to capture)";
constexpr const char* TITLE_PAUSED = "QUELM - paused";
constexpr const char* TITLE_FROZEN = "QUELM - frozen (click to play)";
constexpr const char* TITLE_SCREENSHOT = "QUELM - screenshot saved";
constexpr uint32_t SCREENSHOT_NOTE_MS = 2000;

// A click that comes this soon after the window got the focus back is the
// click that gave it the focus, not a shot.
constexpr uint32_t FOCUS_CLICK_MS = 250;

Key key_for(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return static_cast<Key>(static_cast<unsigned>(Key::A) + (sc - SDL_SCANCODE_A));
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return static_cast<Key>(static_cast<unsigned>(Key::D1) + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return static_cast<Key>(static_cast<unsigned>(Key::F1) + (sc - SDL_SCANCODE_F1));
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
        return static_cast<Key>(static_cast<unsigned>(Key::Kp1) + (sc - SDL_SCANCODE_KP_1));
    switch (sc) {
    case SDL_SCANCODE_0:
        return Key::D0;
    case SDL_SCANCODE_ESCAPE:
        return Key::Esc;
    case SDL_SCANCODE_RETURN:
        return Key::Enter;
    case SDL_SCANCODE_BACKSPACE:
        return Key::Backspace;
    case SDL_SCANCODE_TAB:
        return Key::Tab;
    case SDL_SCANCODE_SPACE:
        return Key::Space;
    case SDL_SCANCODE_MINUS:
        return Key::Minus;
    case SDL_SCANCODE_EQUALS:
        return Key::Equals;
    case SDL_SCANCODE_LEFTBRACKET:
        return Key::LBracket;
    case SDL_SCANCODE_RIGHTBRACKET:
        return Key::RBracket;
    case SDL_SCANCODE_BACKSLASH:
        return Key::Backslash;
    case SDL_SCANCODE_NONUSHASH:
        return Key::Backslash; // the same key on ISO boards
    case SDL_SCANCODE_SEMICOLON:
        return Key::Semicolon;
    case SDL_SCANCODE_APOSTROPHE:
        return Key::Apostrophe;
    case SDL_SCANCODE_GRAVE:
        return Key::Grave;
    case SDL_SCANCODE_COMMA:
        return Key::Comma;
    case SDL_SCANCODE_PERIOD:
        return Key::Period;
    case SDL_SCANCODE_SLASH:
        return Key::Slash;
    case SDL_SCANCODE_NONUSBACKSLASH:
        return Key::Oem102;
    case SDL_SCANCODE_LSHIFT:
        return Key::LShift;
    case SDL_SCANCODE_RSHIFT:
        return Key::RShift;
    case SDL_SCANCODE_LCTRL:
        return Key::LCtrl;
    case SDL_SCANCODE_RCTRL:
        return Key::RCtrl;
    case SDL_SCANCODE_LALT:
        return Key::LAlt;
    case SDL_SCANCODE_RALT:
        return Key::RAlt;
    case SDL_SCANCODE_LGUI:
        return Key::LWin;
    case SDL_SCANCODE_RGUI:
        return Key::RWin;
    case SDL_SCANCODE_APPLICATION:
        return Key::Menu;
    case SDL_SCANCODE_CAPSLOCK:
        return Key::CapsLock;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return Key::NumLock;
    case SDL_SCANCODE_SCROLLLOCK:
        return Key::ScrollLock;
    case SDL_SCANCODE_UP:
        return Key::Up;
    case SDL_SCANCODE_DOWN:
        return Key::Down;
    case SDL_SCANCODE_LEFT:
        return Key::Left;
    case SDL_SCANCODE_RIGHT:
        return Key::Right;
    case SDL_SCANCODE_HOME:
        return Key::Home;
    case SDL_SCANCODE_END:
        return Key::End;
    case SDL_SCANCODE_PAGEUP:
        return Key::PgUp;
    case SDL_SCANCODE_PAGEDOWN:
        return Key::PgDn;
    case SDL_SCANCODE_INSERT:
        return Key::Ins;
    case SDL_SCANCODE_DELETE:
        return Key::Del;
    case SDL_SCANCODE_KP_0:
        return Key::Kp0;
    case SDL_SCANCODE_KP_PERIOD:
        return Key::KpPeriod;
    case SDL_SCANCODE_KP_PLUS:
        return Key::KpPlus;
    case SDL_SCANCODE_KP_MINUS:
        return Key::KpMinus;
    case SDL_SCANCODE_KP_MULTIPLY:
        return Key::KpMultiply;
    case SDL_SCANCODE_KP_DIVIDE:
        return Key::KpDivide;
    case SDL_SCANCODE_KP_ENTER:
        return Key::KpEnter;
    default:
        return Key::None;
    }
}

} // namespace

void SdlMachine::init_input() {
    SDL_StartTextInput();
    update_capture();
    init_gamepads();
}

void SdlMachine::game_mode(GameMode mode) {
    mode_ = mode;
    update_title();
}

void SdlMachine::after_events() {
    read_virtual_gamepad();
    if (title_note_until_ && SDL_TICKS_PASSED(SDL_GetTicks(), title_note_until_)) {
        title_note_until_ = 0;
        update_title();
    }
}

bool SdlMachine::mouse_reset() {
    // The game resets the driver only when it means to use the mouse; with -K
    // it never does, and the pointer stays the desktop's.
    mouse_in_use_ = true;
    input_.mouse_reset();
    update_capture();
    return true;
}

void SdlMachine::handle_input_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        key_event(e.key);
        break;
    case SDL_TEXTINPUT:
        input_.text(e.text.text);
        break;
    case SDL_MOUSEMOTION:
        motion_event(e.motion);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        button_event(e.button);
        break;
    case SDL_WINDOWEVENT:
        window_event(e.window);
        break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
        gamepad_event(e);
        break;
    default:
        break;
    }
}

void SdlMachine::key_event(const SDL_KeyboardEvent& e) {
    const SDL_Scancode sc = e.keysym.scancode;
    if (static_cast<int>(sc) < 0 || sc >= SDL_NUM_SCANCODES) return;
    const bool down = e.type == SDL_KEYDOWN;

    // The machine's own keys: full screen and the mouse release. The game
    // sees neither their press nor their release.
    if (down && !machine_key_[sc]) {
        const bool alt = e.keysym.mod & KMOD_ALT;
        const bool ctrl = e.keysym.mod & KMOD_CTRL;
        const SDL_Keycode sym = e.keysym.sym;
        if (sc == SDL_SCANCODE_F11 || (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER))) {
            machine_key_[sc] = true;
            if (!e.repeat) {
                toggle_fullscreen();
                // Full screen always has the mouse.
                const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
                if (full) mouse_released_ = false;
                update_capture();
                remember("fullscreen", on_off(full));
            }
            return;
        }
        if (sc == SDL_SCANCODE_PRINTSCREEN) {
            machine_key_[sc] = true;
            if (!e.repeat) save_screenshot();
            return;
        }
        if (sc == SDL_SCANCODE_F10 && ctrl) {
            machine_key_[sc] = true;
            if (!e.repeat && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN)) {
                mouse_released_ = !mouse_released_;
                update_capture();
            }
            return;
        }
    }
    if (machine_key_[sc]) {
        if (!down) machine_key_[sc] = false;
        return;
    }

    const Key k = key_for(sc);
    if (k == Key::None) return;
    if (!down) {
        input_.key_up(k);
        return;
    }
    // The keycode is the character the layout puts on the key; what it
    // types comes afterwards as text input.
    KeyLayout layout;
    layout.character =
        e.keysym.sym >= 0 && e.keysym.sym < 0x110000 ? static_cast<char32_t>(e.keysym.sym) : 0;
    layout.text_follows = true;
    layout.altgr = e.keysym.sym == SDLK_MODE;
    layout.locks =
        KeyLayout::Locks{(e.keysym.mod & KMOD_CAPS) != 0, (e.keysym.mod & KMOD_NUM) != 0};
    input_.key_down(k, layout);
}

void SdlMachine::motion_event(const SDL_MouseMotionEvent& e) {
    if (!captured_ || !window_) return;
    // Motion comes in the window's points, which on a HiDPI desktop are
    // several of its pixels: the picture's size is taken in points too.
    int ww = 0, wh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetWindowSizeInPixels(window_, &pw, &ph);
    const PictureScaler::Rect pic = picture_rect();
    int w = 0, h = 0;
    if (pic.w > 0 && pic.h > 0 && pw > 0 && ph > 0) {
        w = static_cast<int>(static_cast<int64_t>(pic.w) * ww / pw);
        h = static_cast<int>(static_cast<int64_t>(pic.h) * wh / ph);
    }
    if (w <= 0 || h <= 0) return;
    input_.move_pointer(e.xrel, e.yrel, w, h);
}

void SdlMachine::button_event(const SDL_MouseButtonEvent& e) {
    const uint16_t b = e.button == SDL_BUTTON_LEFT ? 1 : e.button == SDL_BUTTON_RIGHT ? 2 : 0;
    if (b == 0 || !mouse_in_use_) return;
    if (e.type == SDL_MOUSEBUTTONUP) {
        if (swallowed_ & b)
            swallowed_ &= static_cast<uint16_t>(~b);
        else
            input_.release_button(b);
        return;
    }
    if (!captured_ || e.timestamp - focus_time_ < FOCUS_CLICK_MS) {
        // The click that takes the mouse back (or brings the focus) is the
        // machine's, not the game's.
        swallowed_ |= b;
        mouse_released_ = false;
        update_capture();
        return;
    }
    input_.press_button(b);
}

void SdlMachine::window_event(const SDL_WindowEvent& e) {
    switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST: {
        focused_ = false;
        // The keys held now will come up where this window cannot see them.
        input_.focus_lost();
        std::fill(std::begin(machine_key_), std::end(machine_key_), false);
        // The pads' keys went up with the rest; they go down again when moved.
        std::fill(std::begin(pad_held_), std::end(pad_held_), false);
        std::fill(std::begin(pad_button_key_), std::end(pad_button_key_), Key::None);
        swallowed_ = 0;
        break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        focused_ = true;
        focus_time_ = e.timestamp;
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        minimized_ = true;
        break;
    case SDL_WINDOWEVENT_RESTORED:
        minimized_ = false;
        break;
    default:
        return;
    }
    update_freeze();
    update_capture();
}

void SdlMachine::update_capture() {
    if (!window_) return;
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    const bool want = mouse_in_use_ && focused_ && !minimized_ && (full || !mouse_released_);
    if (want != captured_) {
        captured_ = want;
        SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE);
        input_.forget_motion_rest();
    }
    update_title();
}

// What the window is doing, the most pressing first: time standing still, a
// screenshot just saved, the mouse let go, the game's pause. A viewer that
// shows its own title keeps it whatever the game does.
void SdlMachine::update_title() {
    if (!window_) return;
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    const char* title = TITLE;
    if (!own_title_.empty())
        title = own_title_.c_str();
    else if (clock_frozen())
        title = TITLE_FROZEN;
    else if (title_note_until_)
        title = TITLE_SCREENSHOT;
    else if (mouse_in_use_ && mouse_released_ && !full)
        title = TITLE_RELEASED;
    else if (mode_ == GameMode::Paused)
        title = TITLE_PAUSED;
    if (shown_title_ == title) return;
    shown_title_ = title;
    SDL_SetWindowTitle(window_, title);
}

void SdlMachine::set_title(std::string title) {
    own_title_ = std::move(title);
    update_title();
}

void SdlMachine::note_screenshot() {
    title_note_until_ = SDL_GetTicks() + SCREENSHOT_NOTE_MS;
    if (!title_note_until_) title_note_until_ = 1; // 0 means no note
    update_title();
}

} // namespace quelm
