/*
 * Turns SDL's window events into keystrokes, text and mouse input for the PC side, and hands back
 * a request when the caller has something to do itself. Keys and clicks that belong to the machine
 * are held back together with their releases, which takes a memory of what was held back until the
 * release or a loss of focus. Whether the mouse is captured follows from several flags; each
 * handler that changes one of them has the capture worked out again afterwards. No capture happens
 * before a window is attached.
 */
#include "machine/sdl/sdl_input.h"

#include <algorithm>

namespace quelm {

namespace {

using pckeyboard::Key;

// A click that comes this soon after the window got the focus back is the
// click that gave it the focus, not a shot.
constexpr uint32_t FOCUS_CLICK_MS = 250;

// Goes by scan code, the key's place on the board, so the user's layout plays no part. The ranges
// need Key to run in SDL's order: SDL_SCANCODE_C is two past A and gives Key::A + 2.
Key key_for(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return static_cast<Key>(static_cast<unsigned>(Key::A) + (sc - SDL_SCANCODE_A));
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return static_cast<Key>(static_cast<unsigned>(Key::D1) + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return static_cast<Key>(static_cast<unsigned>(Key::F1) + (sc - SDL_SCANCODE_F1));
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
        return static_cast<Key>(static_cast<unsigned>(Key::Kp1) + (sc - SDL_SCANCODE_KP_1));
    // SDL numbers 0 after 9, on the main block and on the keypad, so both zeros are named here
    // instead of in the ranges above.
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
    // key_event drops a key that has no PC counterpart.
    default:
        return Key::None;
    }
}

} // namespace

// Text input has to be on, because key_event promises that text follows a key press. The capture
// is worked out here too, since update_capture does nothing while there is no window.
void SdlInput::attach(SDL_Window* window) {
    window_ = window;
    SDL_StartTextInput();
    update_capture();
}

void SdlInput::mouse_reset() {
    // Without this flag update_capture never takes the mouse and button_event ignores its buttons.
    mouse_in_use_ = true;
    pc_.mouse_reset();
    update_capture();
}

// To be called once the window has changed, since update_capture asks SDL for the present state.
// Going full screen forgets an earlier release, so the mouse is still captured on the way back to
// a window.
void SdlInput::full_screen_changed(bool full) {
    if (full) mouse_released_ = false;
    update_capture();
}

SdlInput::Request SdlInput::handle(const SDL_Event& e, const PictureScaler::Rect& picture) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return key_event(e.key);
    case SDL_TEXTINPUT:
        pc_.text(e.text.text);
        break;
    case SDL_MOUSEMOTION:
        motion_event(e.motion, picture);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        button_event(e.button);
        break;
    case SDL_WINDOWEVENT:
        return window_event(e.window);
    default:
        break;
    }
    return Request::None;
}

bool SdlInput::full_screen() const {
    // SDL's desktop full screen flag contains this bit, so both kinds of full screen count.
    return SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
}

SdlInput::Request SdlInput::key_event(const SDL_KeyboardEvent& e) {
    const SDL_Scancode sc = e.keysym.scancode;
    // The scan code indexes machine_key_ below, so it has to be within the array.
    if (static_cast<int>(sc) < 0 || sc >= SDL_NUM_SCANCODES) return Request::None;
    const bool down = e.type == SDL_KEYDOWN;

    // The machine's own keys: full screen, the screenshot and the mouse
    // release. The game sees neither their press nor their release.
    if (down && !machine_key_[sc]) {
        const bool alt = e.keysym.mod & KMOD_ALT;
        const bool ctrl = e.keysym.mod & KMOD_CTRL;
        const SDL_Keycode sym = e.keysym.sym;
        if (sc == SDL_SCANCODE_F11 || (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER))) {
            machine_key_[sc] = true;
            // A repeat can be the first to match, when a loss of focus cleared machine_key_ while
            // the key stayed down. It is marked as the machine's but must not switch the screen
            // again.
            return e.repeat ? Request::None : Request::FullScreen;
        }
        if (sc == SDL_SCANCODE_PRINTSCREEN) {
            machine_key_[sc] = true;
            return e.repeat ? Request::None : Request::Screenshot;
        }
        if (sc == SDL_SCANCODE_F10 && ctrl) {
            machine_key_[sc] = true;
            // In full screen the key is still kept from the game but changes nothing, as the mouse
            // stays captured there whatever mouse_released_ says.
            if (!e.repeat && !full_screen()) {
                mouse_released_ = !mouse_released_;
                update_capture();
            }
            return Request::None;
        }
    }
    // Repeats and the release of a machine key end here. The mark goes by scan code alone, so Alt
    // or Ctrl may be let go first.
    if (machine_key_[sc]) {
        if (!down) machine_key_[sc] = false;
        return Request::None;
    }

    const Key k = key_for(sc);
    if (k == Key::None) return Request::None;
    if (!down) {
        pc_.key_up(k);
        return Request::None;
    }
    // The keycode is the character the layout puts on the key; what it
    // types comes afterwards as text input.
    KeyLayout layout;
    // Keys without a character have keycodes far above Unicode's range and give 0: SDLK_F1 is
    // 0x4000003A, while the A key's 'a', 0x61, passes through.
    layout.character =
        e.keysym.sym >= 0 && e.keysym.sym < 0x110000 ? static_cast<char32_t>(e.keysym.sym) : 0;
    layout.text_follows = true;
    // key_for sees only the scan code and calls the right Alt key RAlt either way; the keycode
    // tells whether the layout makes it AltGr.
    layout.altgr = e.keysym.sym == SDLK_MODE;
    layout.locks =
        KeyLayout::Locks{(e.keysym.mod & KMOD_CAPS) != 0, (e.keysym.mod & KMOD_NUM) != 0};
    pc_.key_down(k, layout);
    return Request::None;
}

void SdlInput::motion_event(const SDL_MouseMotionEvent& e, const PictureScaler::Rect& picture) {
    if (!captured_ || !window_) return;
    // Motion comes in the window's points, which on a HiDPI desktop are
    // several of its pixels: the picture's size is taken in points too.
    int ww = 0, wh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetWindowSizeInPixels(window_, &pw, &ph);
    int w = 0, h = 0;
    if (picture.w > 0 && picture.h > 0 && pw > 0 && ph > 0) {
        // A picture 1600 pixels wide in a window of 1000 points and 2000 pixels is 1600 * 1000 /
        // 2000 = 800 points wide. The product is taken in 64 bits so that it cannot overflow.
        w = static_cast<int>(static_cast<int64_t>(picture.w) * ww / pw);
        h = static_cast<int>(static_cast<int64_t>(picture.h) * wh / ph);
    }
    // With no picture laid out, or one that rounds down to nothing, the motion is dropped:
    // move_pointer gets positive sizes only.
    if (w <= 0 || h <= 0) return;
    pc_.move_pointer(e.xrel, e.yrel, w, h);
}

void SdlInput::button_event(const SDL_MouseButtonEvent& e) {
    // One bit a button, so that swallowed_ can remember both at once. Other buttons give 0 and are
    // ignored.
    const uint16_t b = e.button == SDL_BUTTON_LEFT ? 1 : e.button == SDL_BUTTON_RIGHT ? 2 : 0;
    if (b == 0 || !mouse_in_use_) return;
    if (e.type == SDL_MOUSEBUTTONUP) {
        // A release follows its press: held back if the press was, otherwise passed on even when
        // the capture has ended since, so that no button stays down in the game.
        if (swallowed_ & b)
            swallowed_ &= static_cast<uint16_t>(~b);
        else
            pc_.release_button(b);
        return;
    }
    // With the focus gained at 5000 ms, a click at 5200 is held back and one at 5250 reaches the
    // game, provided the mouse is captured.
    if (!captured_ || e.timestamp - focus_time_ < FOCUS_CLICK_MS) {
        // The click that takes the mouse back (or brings the focus) is the
        // machine's, not the game's.
        swallowed_ |= b;
        mouse_released_ = false;
        update_capture();
        return;
    }
    pc_.press_button(b);
}

SdlInput::Request SdlInput::window_event(const SDL_WindowEvent& e) {
    switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
        focused_ = false;
        // The keys held now will come up where this window cannot see them.
        pc_.focus_lost();
        // The releases that would clear these marks may never arrive. A stale mark would eat the
        // next press of F11, and a stale bit in swallowed_ the release of a later shot.
        std::fill(std::begin(machine_key_), std::end(machine_key_), false);
        swallowed_ = 0;
        update_capture();
        return Request::FocusLost;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        focused_ = true;
        // button_event measures FOCUS_CLICK_MS from here.
        focus_time_ = e.timestamp;
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        minimized_ = true;
        break;
    case SDL_WINDOWEVENT_RESTORED:
        minimized_ = false;
        break;
    default:
        // Other window events change none of the flags, so the capture is left alone.
        return Request::None;
    }
    update_capture();
    return Request::None;
}

void SdlInput::update_capture() {
    if (!window_) return;
    // A release by Ctrl+F10 counts only in a window; losing the focus or being minimized frees the
    // mouse in full screen too.
    const bool want =
        mouse_in_use_ && focused_ && !minimized_ && (full_screen() || !mouse_released_);
    // Acts only on a change, so callers may come here as often as they like without disturbing
    // SDL's mouse mode or the motion under way.
    if (want != captured_) {
        captured_ = want;
        SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE);
        pc_.forget_motion_rest();
    }
}

} // namespace quelm
