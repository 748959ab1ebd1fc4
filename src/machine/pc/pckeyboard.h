// The PC keyboard as the game's DOS machine saw it, for both of our machines.
//
// A key event of the host becomes what the PC delivered for it: the set-1 scan
// codes the keyboard controller put on port 60h (the make code, the make code
// with 80h for the release, E0h first for the keys of the separate cursor
// block and the right-hand Ctrl and Alt), and the keystroke the BIOS stored in
// its type-ahead buffer (an ASCII or control character, or 0 and a code for a
// key without one). Keys are named by their place on a US keyboard; which
// character a key types may come from the desktop's own layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelm::pckeyboard {

// A key by its position, named after what a US keyboard prints on it.
enum class Key : uint8_t {
    None,
    // clang-format off
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    D0, D1, D2, D3, D4, D5, D6, D7, D8, D9,
    Esc, Enter, Backspace, Tab, Space,
    Minus, Equals, LBracket, RBracket, Backslash, Semicolon, Apostrophe, Grave,
    Comma, Period, Slash, Oem102, // Oem102: the extra key beside left Shift on ISO keyboards
    LShift, RShift, LCtrl, RCtrl, LAlt, RAlt, LWin, RWin, Menu,
    CapsLock, NumLock, ScrollLock,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del,
    Kp0, Kp1, Kp2, Kp3, Kp4, Kp5, Kp6, Kp7, Kp8, Kp9,
    KpPeriod, KpPlus, KpMinus, KpMultiply, KpDivide, KpEnter,
    // clang-format on
    Count
};

// The bytes one key event puts on the keyboard port, in order.
struct ScanBytes {
    uint8_t n = 0;
    uint8_t b[2] = {};
};

ScanBytes make_code(Key k);
ScanBytes break_code(Key k);

// The shift state the BIOS keeps, which decides the keystroke of a key.
struct Mods {
    bool shift = false, ctrl = false, alt = false;
    bool caps_lock = false, num_lock = false;
};

// One entry of the type-ahead buffer: the character (0 for a key without one)
// and the code that goes with it.
struct Keystroke {
    uint8_t ascii = 0;
    uint8_t scan = 0;
    bool operator==(const Keystroke&) const = default;
};

// The keystroke the BIOS stores when key k goes down with the given shift
// state; none for keys and combinations that type nothing (a Shift alone,
// Ctrl with a digit). `layout_letter` is the lower-case letter the desktop's
// layout prints on the key, if it prints one: the key then types that letter,
// in every combination, as the key of that letter would.
std::optional<Keystroke> keystroke(Key k, Mods m, char layout_letter = 0);

// Whether the keystroke is a character a desktop also reports as typed text
// (which then decides the character, since the layout knows it better).
inline bool is_text(const Keystroke& s) {
    return s.ascii >= 0x20 && s.ascii < 0x7f;
}

// The character of code page 437 (the PC's own) for a Unicode code point, or 0
// when that page has none.
uint8_t cp437(char32_t c);

// How to type a printable ASCII character on a US keyboard.
struct KeyChord {
    Key key = Key::None;
    bool shift = false;
};
std::optional<KeyChord> chord_for(char c);

// The key names of the headless runner's input scripts ("a", "esc", "f1",
// "lshift", "pgup", ...); Key::None for a name that is not one.
Key key_from_name(std::string_view name);
// The script's name of key k, or "" for a key scripts have no name for.
std::string key_name(Key k);

// The held keys and the shift state derived from them, as the BIOS tracks it.
class Tracker {
public:
    // Key k goes down (again, when it repeats): its make code.
    ScanBytes press(Key k);
    // Key k goes up: its break code, or nothing if it was not down.
    ScanBytes release(Key k);
    // Every held key goes up: their break codes, in order.
    std::vector<uint8_t> release_all();

    bool held(Key k) const { return held_[static_cast<unsigned>(k)]; }
    Mods mods() const;

    // The lock states; pressing a lock key toggles its own. A host that knows
    // its desktop's lock states may set these instead.
    bool caps_lock = false;
    bool num_lock = false;

private:
    bool held_[static_cast<unsigned>(Key::Count)] = {};
};

// The BIOS type-ahead buffer: 15 keystrokes, each read as its character and,
// when that is 0, its code as a second character.
class TypeAhead {
public:
    static constexpr unsigned CAPACITY = 15;

    // A keystroke into the buffer; lost when the buffer is full.
    void push(Keystroke s);
    bool waiting() const { return pending_ || count_ != 0; }
    // The next character; 0 when nothing waits.
    uint8_t read();
    void clear();

private:
    Keystroke ring_[CAPACITY] = {};
    unsigned head_ = 0, count_ = 0;
    bool pending_ = false; // the code of a keystroke whose 0 has been read
    uint8_t pending_scan_ = 0;
};

} // namespace quelm::pckeyboard
