// The PC keyboard translation: scan codes, BIOS keystrokes, script key names.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "machine/pc/pckeyboard.h"

using namespace quelm::pckeyboard;

namespace {

// The braces pick the vector's range constructor, since pointers do not convert to uint8_t. A code
// of length 0 gives an empty vector.
std::vector<uint8_t> bytes(ScanBytes s) {
    return {s.b, s.b + s.n};
}

// A break code is the make code with bit 7 set in its last byte, so Esc goes from 0x01 to 0x81.
// The E0h prefix stays as it is: Up is E0h 48h going down and E0h C8h coming up. Key::None has
// neither.
TEST(PcKeyboard, MakeAndBreakCodes) {
    struct Case {
        Key key;
        std::vector<uint8_t> make, brk;
    };
    const Case cases[] = {
        {Key::Esc, {0x01}, {0x81}},
        {Key::D1, {0x02}, {0x82}},
        {Key::D0, {0x0b}, {0x8b}},
        {Key::Minus, {0x0c}, {0x8c}},
        {Key::Backspace, {0x0e}, {0x8e}},
        {Key::Tab, {0x0f}, {0x8f}},
        {Key::Q, {0x10}, {0x90}},
        {Key::Enter, {0x1c}, {0x9c}},
        {Key::LCtrl, {0x1d}, {0x9d}},
        {Key::A, {0x1e}, {0x9e}},
        {Key::S, {0x1f}, {0x9f}},
        {Key::D, {0x20}, {0xa0}},
        {Key::F, {0x21}, {0xa1}},
        {Key::LShift, {0x2a}, {0xaa}},
        {Key::Z, {0x2c}, {0xac}},
        {Key::M, {0x32}, {0xb2}},
        {Key::RShift, {0x36}, {0xb6}},
        {Key::LAlt, {0x38}, {0xb8}},
        {Key::Space, {0x39}, {0xb9}},
        {Key::F1, {0x3b}, {0xbb}},
        {Key::F10, {0x44}, {0xc4}},
        {Key::F11, {0x57}, {0xd7}},
        {Key::F12, {0x58}, {0xd8}},
        {Key::Kp8, {0x48}, {0xc8}}, // the pad's own cursor keys have no prefix
        // The separate cursor block and the right-hand Ctrl and Alt: E0h first.
        {Key::Up, {0xe0, 0x48}, {0xe0, 0xc8}},
        {Key::Down, {0xe0, 0x50}, {0xe0, 0xd0}},
        {Key::Left, {0xe0, 0x4b}, {0xe0, 0xcb}},
        {Key::Right, {0xe0, 0x4d}, {0xe0, 0xcd}},
        {Key::Home, {0xe0, 0x47}, {0xe0, 0xc7}},
        {Key::End, {0xe0, 0x4f}, {0xe0, 0xcf}},
        {Key::PgUp, {0xe0, 0x49}, {0xe0, 0xc9}},
        {Key::PgDn, {0xe0, 0x51}, {0xe0, 0xd1}},
        {Key::Ins, {0xe0, 0x52}, {0xe0, 0xd2}},
        {Key::Del, {0xe0, 0x53}, {0xe0, 0xd3}},
        {Key::RCtrl, {0xe0, 0x1d}, {0xe0, 0x9d}},
        {Key::RAlt, {0xe0, 0x38}, {0xe0, 0xb8}},
        {Key::KpEnter, {0xe0, 0x1c}, {0xe0, 0x9c}},
        {Key::None, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bytes(make_code(c.key)), c.make) << static_cast<int>(c.key);
        EXPECT_EQ(bytes(break_code(c.key)), c.brk) << static_cast<int>(c.key);
    }
}

// Whole byte sequences are compared, prefix included, so Up (E0h 48h) and the pad's 8 (48h) count
// as different. The walk starts at 1 to leave out Key::None, which has no code, and needs the keys
// up to Count to be numbered without gaps: a number without a code fails.
TEST(PcKeyboard, EveryKeyHasItsOwnMakeCode) {
    std::set<std::vector<uint8_t>> seen;
    for (unsigned k = 1; k < static_cast<unsigned>(Key::Count); k++) {
        const auto make = bytes(make_code(static_cast<Key>(k)));
        // Stops here on an empty code, because back() below needs at least one byte.
        ASSERT_FALSE(make.empty()) << k;
        // Bit 7 must be free, as it is what marks the break code.
        EXPECT_LT(make.back(), 0x80) << k;
        EXPECT_TRUE(seen.insert(make).second) << "make code used twice, key " << k;
    }
}

// One row of the table. An ascii of 0 is a real result, a key without a character, so "nothing
// typed" needs a value no byte can have; hence int and -1. A layout of 0 means the key's own US
// letter is used.
struct Stroke {
    Key key;
    Mods mods;
    int ascii = -1; // -1: nothing is typed
    int scan = 0;
    char layout = 0;
};

constexpr Mods NONE{};
// The order of the flags is shift, ctrl, alt, caps_lock, num_lock. These constants fill them by
// position, so a change of order in Mods would silently change what each row tests.
constexpr Mods SHIFT{true, false, false, false, false};
constexpr Mods CTRL{false, true, false, false, false};
constexpr Mods ALT{false, false, true, false, false};
constexpr Mods CAPS{false, false, false, true, false};
constexpr Mods CAPS_SHIFT{true, false, false, true, false};
constexpr Mods NUM{false, false, false, false, true};
constexpr Mods NUM_SHIFT{true, false, false, false, true};

// Each row gives a key, the modifiers held and the two bytes expected. Shift and Caps Lock cancel
// out on letters, as Shift and Num Lock do on the pad. Ctrl with a letter gives its place in the
// alphabet, so Z, the 26th, gives 0x1a. A layout's letter replaces the key altogether: Z with the
// layout's 'y' and Ctrl gives 0x19, as y is the 25th letter, and 0x15, the code of the Y key.
TEST(PcKeyboard, BiosKeystrokes) {
    const Stroke cases[] = {
        // Letters: case by Shift and Caps Lock, Ctrl gives 01h-1Ah, Alt 0 and the code.
        {Key::A, NONE, 0x61, 0x1e},
        {Key::A, SHIFT, 0x41, 0x1e},
        {Key::A, CAPS, 0x41, 0x1e},
        {Key::A, CAPS_SHIFT, 0x61, 0x1e},
        {Key::A, CTRL, 0x01, 0x1e},
        {Key::Z, CTRL, 0x1a, 0x2c},
        {Key::R, CTRL, 0x12, 0x13}, // the pause's keys
        {Key::D, CTRL, 0x04, 0x20},
        {Key::N, CTRL, 0x0e, 0x31},
        {Key::S, CTRL, 0x13, 0x1f},
        {Key::U, CTRL, 0x15, 0x16},
        {Key::A, ALT, 0x00, 0x1e},
        {Key::A, Mods{true, true, true, false, false}, 0x00, 0x1e}, // Alt wins over Ctrl and Shift
        // Digits.
        {Key::D1, NONE, 0x31, 0x02},
        {Key::D0, NONE, 0x30, 0x0b},
        {Key::D1, SHIFT, 0x21, 0x02},
        {Key::D2, SHIFT, 0x40, 0x03},
        {Key::D1, CTRL},
        {Key::D2, CTRL, 0x00, 0x03},
        {Key::D6, CTRL, 0x1e, 0x07},
        {Key::D1, ALT, 0x00, 0x78},
        {Key::D0, ALT, 0x00, 0x81},
        {Key::D3, CAPS, 0x33, 0x04}, // Caps Lock leaves the digits alone
        // Control characters.
        {Key::Esc, NONE, 0x1b, 0x01},
        {Key::Esc, SHIFT, 0x1b, 0x01},
        {Key::Enter, NONE, 0x0d, 0x1c},
        {Key::Enter, CTRL, 0x0a, 0x1c},
        {Key::Backspace, NONE, 0x08, 0x0e},
        {Key::Backspace, CTRL, 0x7f, 0x0e},
        {Key::Tab, NONE, 0x09, 0x0f},
        {Key::Tab, SHIFT, 0x00, 0x0f},
        {Key::Space, NONE, 0x20, 0x39},
        {Key::Space, CTRL, 0x20, 0x39},
        {Key::Minus, NONE, 0x2d, 0x0c},
        {Key::Minus, SHIFT, 0x5f, 0x0c},
        {Key::Minus, CTRL, 0x1f, 0x0c},
        // Keys without a character: 0 and the code.
        {Key::Up, NONE, 0x00, 0x48},
        {Key::Up, SHIFT, 0x00, 0x48},
        {Key::Up, CTRL, 0x00, 0x8d},
        {Key::Down, NONE, 0x00, 0x50},
        {Key::Left, NONE, 0x00, 0x4b},
        {Key::Left, CTRL, 0x00, 0x73},
        {Key::Right, NONE, 0x00, 0x4d},
        {Key::Home, NONE, 0x00, 0x47},
        {Key::End, NONE, 0x00, 0x4f},
        {Key::PgUp, NONE, 0x00, 0x49},
        {Key::PgDn, NONE, 0x00, 0x51},
        {Key::Ins, NONE, 0x00, 0x52},
        {Key::Del, NONE, 0x00, 0x53},
        {Key::Del, ALT, 0x00, 0xa3},
        {Key::F1, NONE, 0x00, 0x3b},
        {Key::F10, NONE, 0x00, 0x44},
        {Key::F1, SHIFT, 0x00, 0x54},
        {Key::F1, CTRL, 0x00, 0x5e},
        {Key::F1, ALT, 0x00, 0x68},
        {Key::F11, NONE, 0x00, 0x85},
        {Key::F12, NONE, 0x00, 0x86},
        {Key::F12, ALT, 0x00, 0x8c},
        // The numeric pad: cursor keys, digits with Num Lock (Shift swaps back).
        {Key::Kp8, NONE, 0x00, 0x48},
        {Key::Kp8, NUM, 0x38, 0x48},
        {Key::Kp8, SHIFT, 0x38, 0x48},
        {Key::Kp8, NUM_SHIFT, 0x00, 0x48},
        {Key::Kp5, NONE},
        {Key::Kp5, NUM, 0x35, 0x4c},
        {Key::KpPeriod, NUM, 0x2e, 0x53},
        {Key::KpEnter, NONE, 0x0d, 0x1c},
        {Key::KpDivide, NONE, 0x2f, 0x35},
        {Key::KpMinus, NONE, 0x2d, 0x4a},
        // Keys that type nothing.
        {Key::LShift, NONE},
        {Key::RShift, SHIFT},
        {Key::LCtrl, CTRL},
        {Key::LAlt, ALT},
        {Key::CapsLock, NONE},
        {Key::NumLock, NONE},
        {Key::None, NONE},
        // A layout's letter: the key types the letter printed on it, and with
        // Ctrl or Alt gives what that letter gives (AZERTY's A sits at Q).
        {Key::Q, NONE, 0x61, 0x1e, 'a'},
        {Key::Q, SHIFT, 0x41, 0x1e, 'a'},
        {Key::Q, CTRL, 0x01, 0x1e, 'a'},
        {Key::Q, ALT, 0x00, 0x1e, 'a'},
        {Key::Semicolon, NONE, 0x6d, 0x32, 'm'},
        {Key::Z, CTRL, 0x19, 0x15, 'y'}, // QWERTZ
        // ... but only on keys that type characters.
        {Key::Up, NONE, 0x00, 0x48, 'a'},
        {Key::Kp8, NUM, 0x38, 0x48, 'a'},
        {Key::Esc, NONE, 0x1b, 0x01, 'a'},
    };
    for (const Stroke& c : cases) {
        // The row's layout is passed even when it is 0, so one call serves both the US rows and
        // the layout rows.
        const auto got = keystroke(c.key, c.mods, c.layout);
        // Names the row in a failure, with the modifiers as five digits: Ctrl alone reads 01000. A
        // layout of 0 is shown as '-' to keep a zero byte out of the message.
        const std::string what = "key " + std::to_string(static_cast<int>(c.key)) + " mods " +
                                 std::to_string(c.mods.shift) + std::to_string(c.mods.ctrl) +
                                 std::to_string(c.mods.alt) + std::to_string(c.mods.caps_lock) +
                                 std::to_string(c.mods.num_lock) + " layout " +
                                 std::string(1, c.layout ? c.layout : '-');
        // A keystroke that types nothing must be an empty optional, not one holding two zeros.
        if (c.ascii < 0) {
            EXPECT_FALSE(got.has_value()) << what;
        } else {
            // Ends the test on an empty result, since the checks below look inside it.
            ASSERT_TRUE(got.has_value()) << what;
            EXPECT_EQ(got->ascii, c.ascii) << what;
            EXPECT_EQ(got->scan, c.scan) << what;
        }
    }
}

// Takes each character from 0x20 to 0x7e to a key and Shift with chord_for, then back through
// keystroke. The two tables must agree: '_' becomes Minus with Shift, which must type 0x5f again.
TEST(PcKeyboard, EveryPrintableCharacterCanBeTypedAndTypesItself) {
    for (int c = 0x20; c < 0x7f; c++) {
        const auto chord = chord_for(static_cast<char>(c));
        ASSERT_TRUE(chord.has_value()) << c;
        // Shift is the one modifier a chord can ask for; the locks stay off, as Caps Lock would
        // turn the letters round.
        Mods m;
        m.shift = chord->shift;
        const auto s = keystroke(chord->key, m);
        ASSERT_TRUE(s.has_value()) << c;
        EXPECT_EQ(s->ascii, c);
        EXPECT_TRUE(is_text(*s));
    }
    EXPECT_EQ(chord_for('a')->key, Key::A);
    EXPECT_FALSE(chord_for('a')->shift);
    EXPECT_TRUE(chord_for('A')->shift);
    EXPECT_EQ(chord_for(' ')->key, Key::Space);
    EXPECT_EQ(chord_for('_')->key, Key::Minus);
    EXPECT_TRUE(chord_for('_')->shift);
    // The last two are above 0x7f and become negative where char is signed, so the range check has
    // to hold on both sides.
    for (char c : {'\0', '\t', '\n', '\x1b', '\x7f', '\x80', '\xe9'})
        EXPECT_FALSE(chord_for(c)) << int(c);
}

TEST(PcKeyboard, ScriptKeyNames) {
    const std::vector<std::pair<std::string, Key>> names = {
        {"a", Key::A},
        {"z", Key::Z},
        {"0", Key::D0},
        {"9", Key::D9},
        {"esc", Key::Esc},
        {"enter", Key::Enter},
        {"backspace", Key::Backspace},
        {"tab", Key::Tab},
        {"space", Key::Space},
        {"minus", Key::Minus},
        {"lshift", Key::LShift},
        {"rshift", Key::RShift},
        {"lctrl", Key::LCtrl},
        {"rctrl", Key::RCtrl},
        {"lalt", Key::LAlt},
        {"up", Key::Up},
        {"down", Key::Down},
        {"left", Key::Left},
        {"right", Key::Right},
        {"home", Key::Home},
        {"end", Key::End},
        {"pgup", Key::PgUp},
        {"pgdn", Key::PgDn},
        {"ins", Key::Ins},
        {"del", Key::Del},
        {"f1", Key::F1},
        {"f9", Key::F9},
        {"f10", Key::F10},
        {"f12", Key::F12},
    };
    // Both ways are checked, so a key has one name and a name one key; a second spelling for a key
    // could not pass here.
    for (const auto& [name, key] : names) {
        EXPECT_EQ(key_from_name(name), key) << name;
        // And back: the name a page's fed input is written with.
        EXPECT_EQ(key_name(key), name);
    }
    EXPECT_EQ(key_name(Key::None), "");
    EXPECT_EQ(key_name(Key::CapsLock), ""); // a key scripts have no name for
    // Every name of the list, and only those.
    std::set<Key> all;
    // Names that led to the same key would fall together in the set and make it too small.
    for (char c = 'a'; c <= 'z'; c++) all.insert(key_from_name(std::string(1, c)));
    for (char c = '0'; c <= '9'; c++) all.insert(key_from_name(std::string(1, c)));
    for (int n = 1; n <= 12; n++) {
        std::string name = "f";
        name += std::to_string(n);
        all.insert(key_from_name(name));
    }
    // 48 names and 48 different keys. The size alone is not enough: a single unknown name would
    // put Key::None in the set and still make 48, so the next check looks for it.
    EXPECT_EQ(all.size(), 26u + 10u + 12u);
    EXPECT_EQ(all.count(Key::None), 0u);
    // Names are matched whole and in lower case. A function key's number runs from 1 to 12 without
    // a leading zero, and neither a trailing blank nor extra letters are let through.
    for (const char* bad :
         {"", "A", "Esc", "f0", "f13", "f01", "shift", "ralt", "escape", "aa", "-", "f1x", "pgup "})
        EXPECT_EQ(key_from_name(bad), Key::None) << '"' << bad << '"';
}

// press and release return the bytes to send and keep the set of held keys, from which the
// modifiers follow. The steps build on one another, so their order matters: the Shift is let go
// before release_all, and so must not show up in its result.
TEST(PcKeyboard, TrackerFollowsHeldKeysAndShiftState) {
    Tracker t;
    EXPECT_EQ(bytes(t.press(Key::LShift)), (std::vector<uint8_t>{0x2a}));
    EXPECT_TRUE(t.mods().shift);
    EXPECT_EQ(bytes(t.press(Key::Up)), (std::vector<uint8_t>{0xe0, 0x48}));
    // A key that repeats sends its make code again and stays held once.
    EXPECT_EQ(bytes(t.press(Key::Up)), (std::vector<uint8_t>{0xe0, 0x48}));
    // The right-hand Ctrl sets the same flag as the left one would.
    EXPECT_EQ(bytes(t.press(Key::RCtrl)), (std::vector<uint8_t>{0xe0, 0x1d}));
    EXPECT_TRUE(t.mods().ctrl);
    EXPECT_FALSE(t.mods().alt);
    // Shift ends with the release, unlike a lock key, whose state outlives it.
    EXPECT_EQ(bytes(t.release(Key::LShift)), (std::vector<uint8_t>{0xaa}));
    EXPECT_FALSE(t.mods().shift);
    // A key that is not down has nothing to release.
    EXPECT_TRUE(bytes(t.release(Key::LShift)).empty());
    EXPECT_TRUE(bytes(t.release(Key::A)).empty());
    // Everything still down goes up, each once.
    EXPECT_EQ(t.release_all(), (std::vector<uint8_t>{0xe0, 0x9d, 0xe0, 0xc8}));
    // The first call cleared the held keys, so a second one has nothing to send.
    EXPECT_TRUE(t.release_all().empty());
    EXPECT_FALSE(t.held(Key::Up));
    EXPECT_FALSE(t.mods().ctrl);
}

// The tracker tells a repeat from a new press by whether the key is already held. Without that,
// holding Caps Lock down would flip it back and forth.
TEST(PcKeyboard, LockKeysToggleWhenTheyGoDownNotWhenTheyRepeat) {
    Tracker t;
    t.press(Key::CapsLock);
    t.press(Key::CapsLock);
    EXPECT_TRUE(t.mods().caps_lock);
    t.release(Key::CapsLock);
    EXPECT_TRUE(t.mods().caps_lock);
    // The release in between makes this a new press, which switches the lock off again.
    t.press(Key::CapsLock);
    EXPECT_FALSE(t.mods().caps_lock);
    t.press(Key::NumLock);
    EXPECT_TRUE(t.mods().num_lock);
}

// The buffer has room for 15 keystrokes, whether each reads as one byte or as two. A keystroke
// with character 0 takes two reads, 0 and then its code, and stays in part between them.
TEST(PcKeyboard, TypeAheadHoldsFifteenKeystrokesAndSplitsKeysWithoutACharacter) {
    TypeAhead b;
    EXPECT_FALSE(b.waiting());
    // An empty buffer also reads as 0, just like the first half of a key without a character, so a
    // reader has to ask waiting() first.
    EXPECT_EQ(b.read(), 0);
    // Fifteen cursor keys fit, thirty characters to read: the buffer counts keystrokes.
    for (int i = 0; i < 15; i++) b.push({0x00, static_cast<uint8_t>(0x40 + i)});
    // The newest keystroke is the one dropped; the loop below finds the first 15 untouched.
    b.push({0x61, 0x1e}); // full: lost
    for (int i = 0; i < 15; i++) {
        ASSERT_TRUE(b.waiting());
        EXPECT_EQ(b.read(), 0x00);
        ASSERT_TRUE(b.waiting()); // the code is still to come
        EXPECT_EQ(b.read(), 0x40 + i);
    }
    EXPECT_FALSE(b.waiting());
    // It wraps round and keeps the order.
    for (uint8_t c : {0x61, 0x62, 0x63}) b.push({c, 0});
    // Its code of 0 is not read out: a keystroke with a character gives that one byte, and the
    // next read is 0x62.
    EXPECT_EQ(b.read(), 0x61);
    // Pushed while two keystrokes still wait, so it must come out after both.
    b.push({0x00, 0x48});
    EXPECT_EQ(b.read(), 0x62);
    EXPECT_EQ(b.read(), 0x63);
    // The first half of the cursor key; its 0x48 is now due.
    EXPECT_EQ(b.read(), 0x00);
    // If the due half were kept, the read below would give 0x48 instead of 0.
    b.clear(); // a half-read keystroke goes too
    EXPECT_FALSE(b.waiting());
    EXPECT_EQ(b.read(), 0);
}

// The result is the character's byte in code page 437, the same as ASCII for plain text, and 0
// where there is none. As 0 means "cannot be shown", a caller can fall back to the key's US
// keystroke, as the input tests expect for the euro sign.
TEST(PcKeyboard, Cp437ForTypedText) {
    EXPECT_EQ(cp437(U'a'), 0x61);
    EXPECT_EQ(cp437(U'~'), 0x7e);
    EXPECT_EQ(cp437(U'é'), 0x82);
    EXPECT_EQ(cp437(U'ß'), 0xe1);
    EXPECT_EQ(cp437(U'Ñ'), 0xa5);
    // Code page 437 draws this sign at 0x15, which as typed input would be Ctrl+U.
    EXPECT_EQ(cp437(U'§'), 0); // never a control code
    EXPECT_EQ(cp437(U'€'), 0);
    EXPECT_EQ(cp437(U'ж'), 0);
    EXPECT_EQ(cp437(U'漢'), 0);
}

} // namespace
