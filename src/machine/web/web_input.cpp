// The browser machine's keyboard and mouse.
//
// Held keys follow the keys' places (KeyboardEvent.code), as the PC
// keyboard's scan codes did; the characters they type follow the player's
// layout (KeyboardEvent.key), as a DOS keyboard driver for that layout would
// have typed them. The page's own keys (full screen, taking and letting go of
// the pointer) are dealt with in web_keys.js and never come here.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "machine/web/web_js.h"
#include "machine/web/web_machine.h"

namespace quelm {

namespace {

using pckeyboard::Key;

Key key_for_code(std::string_view c) {
    auto in_row = [&](std::string_view prefix, char first, char last, Key k0) {
        if (c.size() != prefix.size() + 1 || c.substr(0, prefix.size()) != prefix) return Key::None;
        const char ch = c.back();
        if (ch < first || ch > last) return Key::None;
        return static_cast<Key>(static_cast<unsigned>(k0) + static_cast<unsigned>(ch - first));
    };
    if (Key k = in_row("Key", 'A', 'Z', Key::A); k != Key::None) return k;
    if (Key k = in_row("Digit", '0', '9', Key::D0); k != Key::None) return k;
    if (Key k = in_row("Numpad", '0', '9', Key::Kp0); k != Key::None) return k;
    if (Key k = in_row("F", '1', '9', Key::F1); k != Key::None) return k;
    struct Name {
        std::string_view code;
        Key key;
    };
    static constexpr Name names[] = {
        {"F10", Key::F10},
        {"F11", Key::F11},
        {"F12", Key::F12},
        {"Escape", Key::Esc},
        {"Enter", Key::Enter},
        {"Backspace", Key::Backspace},
        {"Tab", Key::Tab},
        {"Space", Key::Space},
        {"Minus", Key::Minus},
        {"Equal", Key::Equals},
        {"BracketLeft", Key::LBracket},
        {"BracketRight", Key::RBracket},
        {"Backslash", Key::Backslash},
        {"Semicolon", Key::Semicolon},
        {"Quote", Key::Apostrophe},
        {"Backquote", Key::Grave},
        {"Comma", Key::Comma},
        {"Period", Key::Period},
        {"Slash", Key::Slash},
        {"IntlBackslash", Key::Oem102},
        {"ShiftLeft", Key::LShift},
        {"ShiftRight", Key::RShift},
        {"ControlLeft", Key::LCtrl},
        {"ControlRight", Key::RCtrl},
        {"AltLeft", Key::LAlt},
        {"AltRight", Key::RAlt},
        {"MetaLeft", Key::LWin},
        {"MetaRight", Key::RWin},
        {"ContextMenu", Key::Menu},
        {"CapsLock", Key::CapsLock},
        {"NumLock", Key::NumLock},
        {"ScrollLock", Key::ScrollLock},
        {"ArrowUp", Key::Up},
        {"ArrowDown", Key::Down},
        {"ArrowLeft", Key::Left},
        {"ArrowRight", Key::Right},
        {"Home", Key::Home},
        {"End", Key::End},
        {"PageUp", Key::PgUp},
        {"PageDown", Key::PgDn},
        {"Insert", Key::Ins},
        {"Delete", Key::Del},
        {"NumpadDecimal", Key::KpPeriod},
        {"NumpadAdd", Key::KpPlus},
        {"NumpadSubtract", Key::KpMinus},
        {"NumpadMultiply", Key::KpMultiply},
        {"NumpadDivide", Key::KpDivide},
        {"NumpadEnter", Key::KpEnter},
    };
    for (const Name& n : names)
        if (n.code == c) return n.key;
    return Key::None;
}

} // namespace

// A key reaches the game in idle(), just before the interrupt that comes
// next: a script gives it at that interrupt.
void WebMachine::fed(const char* verb, Key k) {
    if (!log_fed) return;
    const std::string name = pckeyboard::key_name(k);
    if (name.empty()) return;
    std::printf("fed: %llu %s %s\n", static_cast<unsigned long long>(time_ + 1), verb,
                name.c_str());
    std::fflush(stdout);
}

// A finger on the sky: the mickeys that bring the game's aim to it, worked
// out as the game reads them (mickeys times its speed over 16, the rest
// lost), so that one read gets it there.
void WebMachine::mouse_motion(int16_t& dx, int16_t& dy) {
    if (aiming_ && aim.x && aim.y && aim.speed && *aim.speed > 0) {
        auto mickeys = [&](int pixels) {
            const int s = *aim.speed;
            const int m = (std::abs(pixels) * 16 + s - 1) / s;
            return pixels < 0 ? -m : m;
        };
        const int mx = mickeys(aim_x_ - *aim.x), my = mickeys(aim_y_ - *aim.y);
        if (mx || my) {
            input_.move_mickeys(mx, my);
            if (log_fed) {
                std::printf("fed: %llu mouse %d %d\n", static_cast<unsigned long long>(time_), mx,
                            my);
                std::fflush(stdout);
            }
        }
    }
    input_.mouse_motion(dx, dy);
}

uint8_t WebMachine::read_key() {
    const uint8_t c = input_.read_key();
    bands_.key_read(c);
    return c;
}

void WebMachine::game_mode(GameMode mode) {
    // The pause ended with Ctrl+S: the game switched its sound.
    bands_.game_mode(mode, quelm_now());
    // The initials' entry is the prompt the game over leads to.
    if (mode != GameMode::Play && mode != GameMode::Entry) prompt_ = false;
    tell_page_state();
}

void WebMachine::tell_page_state() {
    const GameMode mode = bands_.mode();
    quelm_game_state(mode == GameMode::Paused             ? QUELM_STATE_PAUSED
                     : prompt_ || mode == GameMode::Entry ? QUELM_STATE_OVER
                     : mode == GameMode::Play             ? QUELM_STATE_PLAY
                                                          : QUELM_STATE_TITLE);
}

void WebMachine::focus_changed(bool active) {
    active_ = active;
    if (!active) {
        input_.focus_lost();
        pads_.forget();
    }
    freeze_clock(!active);
}

// The page's events, each handed to the game between the interrupts due
// before and after it came: one that came after the next interrupt was due
// waits for it. While machine time stands still, or runs as fast as it
// can, they go as they come.
void WebMachine::pump_events() {
    int v[5];
    char code[32];
    const bool paced = clock_ && !frozen_ && !held_ && !fast_;
    const double before = paced ? due_ms(time_ + 1) : HUGE_VAL;
    double at = 0;
    for (int type; (type = quelm_poll(v, code, sizeof code, before, &at)) != 0;) {
        eager_until_ = time_ + kEagerTicks * kTickInterrupts;
        if (paced) note_input_timing(at);
        switch (type) {
        case QUELM_KEY_DOWN:
            if (const Key k = key_for_code(code); k != Key::None) {
                // The browser's KeyboardEvent.key is at once the layout's
                // character on the key and what it types.
                KeyLayout layout;
                layout.character = static_cast<char32_t>(v[1]);
                layout.locks = KeyLayout::Locks{v[2] != 0, v[3] != 0};
                layout.altgr = v[4] != 0;
                input_.key_down(k, layout);
                if (!v[0]) fed("down", k);
            }
            break;
        case QUELM_KEY_UP:
            input_.key_up(key_for_code(code));
            fed("up", key_for_code(code));
            break;
        case QUELM_AIM: {
            // Canvas pixels to the picture's: the aim's own coordinates.
            const PictureScaler::Rect pic = scaler_.picture();
            aiming_ = v[2] != 0 && pic.w > 0 && pic.h > 0;
            if (aiming_) {
                aim_x_ = (v[0] - pic.x) * PictureScaler::kWidth / pic.w;
                aim_y_ = (v[1] - pic.y) * PictureScaler::kHeight / pic.h;
            }
            break;
        }
        case QUELM_MOTION: {
            const PictureScaler::Rect pic = scaler_.picture();
            input_.move_pointer(v[0], v[1], pic.w, pic.h);
            break;
        }
        case QUELM_BUTTON_DOWN:
            input_.press_button(static_cast<uint16_t>(v[0]));
            break;
        case QUELM_BUTTON_UP:
            input_.release_button(static_cast<uint16_t>(v[0]));
            break;
        case QUELM_FOCUS:
            focus_changed(v[0] != 0);
            break;
        case QUELM_TOUCHED:
            bands_.touched();
            break;
        case QUELM_PAD_BUTTON:
            pads_.assign(pad_buttons());
            pads_.button(gamepad::from_standard(v[0]), v[1] != 0, bands_.mode());
            break;
        case QUELM_PAD_AXIS:
            pads_.axis(v[0], v[1]);
            break;
        case QUELM_PAD_GONE:
            pads_.unplugged();
            break;
        default:
            break;
        }
    }
}

// The window's settings file names the pad's buttons (pad_fire1 = y); the
// page keeps the same keys among its own settings. Read at each press, so
// that a setting changed in another of the site's pages holds at once; a
// name that is no button keeps that button's default, said once.
gamepad::Assignment WebMachine::pad_buttons() {
    gamepad::Assignment a;
    for (const gamepad::SettingKey& s : gamepad::kSettingKeys) {
        const std::string key(s.key);
        char* text = quelm_setting(key.c_str());
        if (!text) continue;
        const std::string value = text;
        std::free(text);
        if (const gamepad::Button b = gamepad::from_setting(value); b != gamepad::Button::Count) {
            a.*s.button = b;
            continue;
        }
        const std::string said = key + " = " + value;
        if (std::find(pad_said_.begin(), pad_said_.end(), said) != pad_said_.end()) continue;
        pad_said_.push_back(said);
        quelm_warn(("quelm: the setting " + said +
                    " is not a gamepad button's name (SDL's: a, b, x, y, back, start, ...); "
                    "that button keeps its default")
                       .c_str());
    }
    return a;
}

bool WebMachine::mouse_reset() {
    // The game resets the driver only when it means to use the mouse; with -K
    // it never does, and the pointer stays the page's.
    input_.mouse_reset();
    quelm_mouse_in_use();
    return true;
}

} // namespace quelm
