#include "machine/pc/pc_input.h"

#include <algorithm>
#include <vector>

namespace quelm {

namespace {

using pckeyboard::Key;

// The next code point of a UTF-8 string; 0xFFFD for a broken sequence.
char32_t next_code_point(std::string_view& s) {
    const auto b = static_cast<unsigned char>(s.front());
    s.remove_prefix(1);
    if (b < 0x80) return b;
    int more = b >= 0xf0 ? 3 : b >= 0xe0 ? 2 : b >= 0xc0 ? 1 : -1;
    if (more < 0) return 0xfffd;
    char32_t c = b & (0x3f >> more);
    for (; more > 0; more--) {
        if (s.empty() || (static_cast<unsigned char>(s.front()) & 0xc0) != 0x80) return 0xfffd;
        c = (c << 6) | (static_cast<unsigned char>(s.front()) & 0x3f);
        s.remove_prefix(1);
    }
    return c;
}

// The lower-case letter a layout's character is, or 0.
char letter_of(char32_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c);
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return 0;
}

} // namespace

void PcInput::to_int9(const uint8_t* bytes, size_t n) {
    // The game's handler sees the keyboard only while it is installed; the
    // system's (the type-ahead buffer) always does.
    if (!handlers_) return;
    for (size_t i = 0; i < n; i++) handlers_->int9(bytes[i]);
}

void PcInput::scan(uint8_t byte) {
    to_int9(&byte, 1);
}

void PcInput::key_down(Key k, const KeyLayout& layout) {
    const pckeyboard::ScanBytes s = keys_.press(k);
    if (layout.locks) {
        keys_.caps_lock = layout.locks->caps;
        keys_.num_lock = layout.locks->num;
    }
    if (k == Key::RAlt) altgr_ = layout.altgr;
    to_int9(s.b, s.n);

    pckeyboard::Mods m = keys_.mods();
    if (altgr_) m.alt = keys_.held(Key::LAlt); // AltGr picks the layout's third characters
    text_expected_ = false;
    const auto ks = pckeyboard::keystroke(k, m, letter_of(layout.character));
    if (!ks) return;
    if (pckeyboard::is_text(*ks) && !m.ctrl && !m.alt) {
        // The character is the one the key types under the layout.
        if (layout.text_follows) {
            text_expected_ = true;
            text_key_ = *ks;
            return;
        }
        if (layout.character) {
            const uint8_t c = pckeyboard::cp437(layout.character);
            // One the PC could not show types what the key types on a US
            // keyboard, so that every key still does something.
            typeahead_.push(c != 0 ? pckeyboard::Keystroke{c, ks->scan} : *ks);
            return;
        }
    }
    typeahead_.push(*ks);
}

void PcInput::key_up(Key k) {
    const pckeyboard::ScanBytes s = keys_.release(k);
    to_int9(s.b, s.n);
}

void PcInput::text(std::string_view utf8) {
    if (!text_expected_) return;
    text_expected_ = false;
    while (!utf8.empty()) {
        const uint8_t c = pckeyboard::cp437(next_code_point(utf8));
        typeahead_.push(c != 0 ? pckeyboard::Keystroke{c, text_key_.scan} : text_key_);
    }
}

void PcInput::focus_lost() {
    const std::vector<uint8_t> breaks = keys_.release_all();
    to_int9(breaks.data(), breaks.size());
    text_expected_ = false;
    buttons_ = 0;
}

void PcInput::move_mickeys(int32_t dx, int32_t dy) {
    mickeys_x_ += dx;
    mickeys_y_ += dy;
}

void PcInput::move_pointer(int32_t dx, int32_t dy, int32_t w, int32_t h) {
    scaler_.move(dx, dy, w, h, mickeys_x_, mickeys_y_);
}

void PcInput::mouse_reset() {
    mickeys_x_ = mickeys_y_ = 0;
    scaler_.reset();
}

void PcInput::mouse_motion(int16_t& dx, int16_t& dy) {
    auto clamp = [](int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
    dx = clamp(mickeys_x_);
    dy = clamp(mickeys_y_);
    mickeys_x_ = mickeys_y_ = 0;
}

} // namespace quelm
