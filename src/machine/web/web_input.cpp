// The browser machine's keyboard and mouse.
//
// Held keys follow the keys' places (KeyboardEvent.code), as the PC
// keyboard's scan codes did; the characters they type follow the player's
// layout (KeyboardEvent.key), as a DOS keyboard driver for that layout would
// have typed them. The page's own keys (full screen, taking and letting go of
// the pointer) are dealt with in web_lib.js and never come here.
#include <algorithm>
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

void WebMachine::to_int9(const uint8_t* bytes, size_t n) {
    // The game's handler sees the keyboard only while it is installed; the
    // system's (the type-ahead buffer) always does.
    if (!handlers_) return;
    for (size_t i = 0; i < n; i++) handlers_->int9(bytes[i]);
}

void WebMachine::key_down(Key k) {
    const pckeyboard::ScanBytes s = keys_.press(k);
    to_int9(s.b, s.n);
    if (const auto ks = pckeyboard::keystroke(k, keys_.mods())) typeahead_.push(*ks);
}

void WebMachine::key_up(Key k) {
    const pckeyboard::ScanBytes s = keys_.release(k);
    to_int9(s.b, s.n);
}

void WebMachine::browser_key(bool down, const char* code, char32_t typed) {
    const Key k = key_for_code(code);
    if (k == Key::None) return;
    if (!down) {
        key_up(k);
        return;
    }
    // A held key repeats its make code and its keystroke, as the PC's did.
    const pckeyboard::ScanBytes s = keys_.press(k);
    to_int9(s.b, s.n);
    const pckeyboard::Mods m = keys_.mods();
    const char letter = typed >= 'a' && typed <= 'z'   ? static_cast<char>(typed)
                        : typed >= 'A' && typed <= 'Z' ? static_cast<char>(typed - 'A' + 'a')
                                                       : 0;
    const auto ks = pckeyboard::keystroke(k, m, letter);
    if (!ks) return;
    if (typed && pckeyboard::is_text(*ks) && !m.ctrl && !m.alt) {
        // The character the layout types on this key; one the PC could not
        // show types what the key types on a US keyboard.
        const uint8_t c = pckeyboard::cp437(typed);
        typeahead_.push(c != 0 ? pckeyboard::Keystroke{c, ks->scan} : *ks);
        return;
    }
    typeahead_.push(*ks);
}

void WebMachine::focus_changed(bool active) {
    if (!active) {
        // The keys held now will come up where this page cannot see them:
        // let them go now, so that none sticks.
        const std::vector<uint8_t> breaks = keys_.release_all();
        to_int9(breaks.data(), breaks.size());
        buttons_ = 0;
    }
    freeze_clock(!active);
}

void WebMachine::pump_events() {
    int v[4];
    char code[32];
    for (int type; (type = quelm_poll(v, code, sizeof code)) != 0;) {
        switch (type) {
        case QUELM_KEY_DOWN:
            keys_.caps_lock = v[2] != 0;
            keys_.num_lock = v[3] != 0;
            browser_key(true, code, static_cast<char32_t>(v[1]));
            break;
        case QUELM_KEY_UP:
            browser_key(false, code, 0);
            break;
        case QUELM_MOTION: {
            const PictureScaler::Rect pic = scaler_.picture();
            mickey_scaler_.move(v[0], v[1], pic.w, pic.h, mickeys_x_, mickeys_y_);
            break;
        }
        case QUELM_BUTTON_DOWN:
            buttons_ |= static_cast<uint16_t>(v[0]);
            break;
        case QUELM_BUTTON_UP:
            buttons_ &= static_cast<uint16_t>(~v[0]);
            break;
        case QUELM_FOCUS:
            focus_changed(v[0] != 0);
            break;
        default:
            break;
        }
    }
}

bool WebMachine::mouse_reset() {
    // The game resets the driver only when it means to use the mouse; with -K
    // it never does, and the pointer stays the page's.
    mickeys_x_ = mickeys_y_ = 0;
    mickey_scaler_.reset();
    quelm_mouse_in_use();
    return true;
}

void WebMachine::move_mouse(int dx, int dy) {
    mickeys_x_ += dx;
    mickeys_y_ += dy;
}

void WebMachine::mouse_motion(int16_t& dx, int16_t& dy) {
    auto clamp = [](int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
    dx = clamp(mickeys_x_);
    dy = clamp(mickeys_y_);
    mickeys_x_ = mickeys_y_ = 0;
}

} // namespace quelm
