// The PC's keyboard and mouse as every machine feeds them: what int9 gets,
// what the type-ahead buffer holds, what the mouse driver reports.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "machine/pc/pc_input.h"

using namespace quelm;
using pckeyboard::Key;

namespace {

// Keeps the bytes int9 gets, in order. The other two overrides play no part in what is checked.
struct Int9Log : InterruptHandlers {
    std::vector<uint8_t> bytes;
    void int9(uint8_t scan) override { bytes.push_back(scan); }
    void int70() override {}
    unsigned interrupts_to_next_tick() const override { return 1; }
};

// Reads byte by byte: a keystroke with a character gives one entry, one without gives two, 0 and
// then its code. The buffer is empty afterwards.
std::vector<uint8_t> drain(PcInput& in) {
    std::vector<uint8_t> out;
    while (in.key_waiting()) out.push_back(in.read_key());
    return out;
}

// A desktop's key: the character its layout puts there, the text after.
KeyLayout desk(char32_t c) {
    // text_follows holds a plain keystroke back until text() brings its character. The character
    // given here still decides what the key gives with Ctrl or Alt.
    KeyLayout l;
    l.character = c;
    l.text_follows = true;
    return l;
}
// A page's key: the character it types comes with it.
KeyLayout page(char32_t c) {
    KeyLayout l;
    l.character = c;
    return l;
}
KeyLayout altgr() {
    // Without this mark a right Alt counts as plain Alt.
    KeyLayout l;
    l.altgr = true;
    return l;
}
KeyLayout locks(bool caps) {
    KeyLayout l;
    l.locks = KeyLayout::Locks{caps, false};
    return l;
}

// Two outputs are checked apart: int9 gets the scan codes of the physical key, whatever the
// layout, while the buffer gets what the layout makes of that key.
TEST(PcInput, KeysToInt9AndTheTypeAheadBuffer) {
    struct Case {
        const char* name;
        std::function<void(PcInput&)> feed;
        std::vector<uint8_t> int9, typed;
    };
    const Case cases[] = {
        {"a key without a layout types its US keystroke",
         [](PcInput& in) { in.key_down(Key::A); },
         {0x1e},
         {'a'}},
        {"a held key repeats its make code and keystroke; one break",
         [](PcInput& in) {
             // The second key_down without a key_up between is the repeat. The second key_up finds
             // the key already up and sends nothing.
             in.key_down(Key::A);
             in.key_down(Key::A);
             in.key_up(Key::A);
             in.key_up(Key::A);
         },
         {0x1e, 0x1e, 0x9e},
         {'a', 'a'}},
        {"the typed text is the character, not the key's US one",
         [](PcInput& in) {
             // U+00E9 is 0x82 in code page 437, and that byte is typed instead of '2'. int9 still
             // gets 0x03, the code of the 2 key.
             in.key_down(Key::D2, desk(U'é')); // the French layout's 2 key
             in.text("é");
         },
         {0x03},
         {0x82}},
        {"the page's key types its character at once",
         [](PcInput& in) { in.key_down(Key::D2, page(U'é')); },
         {0x03},
         {0x82}},
        {"a layout's letter on another key is that letter with Ctrl",
         [](PcInput& in) {
             // Ctrl with the layout's 'a' gives 0x01, though int9 sees Q's 0x10.
             in.key_down(Key::LCtrl);
             in.key_down(Key::Q, desk('a')); // AZERTY's A
             in.text("a");                   // no text comes with Ctrl; if it does, unused
         },
         {0x1d, 0x10},
         {0x01}},
        {"and with Alt, the letter's own code",
         [](PcInput& in) {
             // The keystroke carries 0x1e, the code of A, not the 0x10 of the key that was
             // pressed.
             in.key_down(Key::LAlt);
             in.key_down(Key::Q, page('A'));
         },
         {0x38, 0x10},
         {0x00, 0x1e}},
        {"a character the PC cannot show types the key's US keystroke",
         [](PcInput& in) {
             // Both ways a character can arrive are tried, first as text after the key and then
             // with the key itself; each falls back to 'e'.
             in.key_down(Key::E, desk('e'));
             in.text("€");
             in.key_down(Key::E, page(U'€'));
         },
         {0x12, 0x12},
         {'e', 'e'}},
        {"broken UTF-8 types the key's US keystroke",
         [](PcInput& in) {
             // 0xc3 opens a two-byte sequence whose second byte never comes.
             in.key_down(Key::E, desk('e'));
             in.text("\xc3");
         },
         {0x12},
         {'e'}},
        {"text that comes for no key is not typed",
         [](PcInput& in) {
             // No key is waiting for text yet, so this has nothing to complete.
             in.text("x");
             // Up is typed at once as 0 and 0x48 even though text_follows is set, so the text
             // after it again finds no key waiting.
             in.key_down(Key::Up, desk(0));
             in.text("x");
         },
         {0xe0, 0x48},
         {0x00, 0x48}},
        {"a desktop's key whose text never comes types nothing",
         [](PcInput& in) { in.key_down(Key::LBracket, desk(0)); }, // a dead key
         {0x1a},
         {}},
        {"a page's key without a character types its US keystroke",
         [](PcInput& in) { in.key_down(Key::LBracket, page(0)); },
         {0x1a},
         {'['}},
        {"AltGr types the layout's third character",
         [](PcInput& in) {
             // int9 gets the usual E0h 38h for the key; the mark changes only what is typed. Q is
             // then tried with text that follows and with a character of its own.
             in.key_down(Key::RAlt, altgr());
             in.key_down(Key::Q, desk('q'));
             in.text("@");
             in.key_down(Key::Q, page('@'));
         },
         {0xe0, 0x38, 0x10, 0x10},
         {'@', '@'}},
        {"a right Alt that is no AltGr is Alt",
         [](PcInput& in) {
             in.key_down(Key::RAlt);
             in.key_down(Key::Q, desk('q'));
             in.text("q");
         },
         {0xe0, 0x38, 0x10},
         {0x00, 0x10}},
        {"AltGr with the left Alt is Alt",
         [](PcInput& in) {
             // With the left Alt down the mark no longer counts, and Q gives 0 and its code 0x10.
             in.key_down(Key::LAlt);
             in.key_down(Key::RAlt, altgr());
             in.key_down(Key::Q, desk('q'));
         },
         {0x38, 0xe0, 0x38, 0x10},
         {0x00, 0x10}},
        {"Caps Lock toggles on the PC's own",
         [](PcInput& in) {
             // No lock states are passed in, so the toggle made by the press alone turns 'a' into
             // 'A'.
             in.key_down(Key::CapsLock);
             in.key_up(Key::CapsLock);
             in.key_down(Key::A);
         },
         {0x3a, 0xba, 0x1e},
         {'A'}},
        {"the desktop's lock states win over the PC's toggling",
         [](PcInput& in) {
             // The press by itself would switch Caps Lock on, but the state passed with it says
             // off. The next A passes no state and still types 'a'; the last one passes on and
             // types 'A'.
             in.key_down(Key::CapsLock, locks(false));
             in.key_down(Key::A);
             in.key_down(Key::A, locks(true));
         },
         {0x3a, 0x1e, 0x1e},
         {'a', 'A'}},
        {"focus lost lets every held key go, in order",
         [](PcInput& in) {
             // The break codes are 0x9e for A, 0xaa for the Shift and E0h C8h for Up. Letting go
             // types nothing, so the buffer keeps just the 'a' and the cursor key.
             in.key_down(Key::A);
             in.key_down(Key::LShift);
             in.key_down(Key::Up);
             in.focus_lost();
             in.key_up(Key::A); // came up where the machine could not see it
         },
         {0x1e, 0x2a, 0xe0, 0x48, 0x9e, 0xaa, 0xe0, 0xc8},
         {'a', 0x00, 0x48}},
        {"focus lost drops the text still to come",
         [](PcInput& in) {
             // B is still waiting for its text when the focus goes. Its break code is sent, and
             // the late "b" must not complete the keystroke.
             in.key_down(Key::B, desk('b'));
             in.focus_lost();
             in.text("b");
         },
         {0x30, 0xb0},
         {}},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that held keys, locks and waiting text do not leak into
        // the next.
        PcInput in;
        Int9Log log;
        // Hooked before the feed, or the log would miss the bytes.
        in.hook(&log);
        c.feed(in);
        EXPECT_EQ(log.bytes, c.int9) << c.name;
        EXPECT_EQ(drain(in), c.typed) << c.name;
    }
}

TEST(PcInput, Int9OnlyWhileTheGameHooksIt) {
    PcInput in;
    Int9Log log;
    in.key_down(Key::A); // the system's handler still buffers it
    in.hook(&log);
    // The release is logged although its press came before the hook: held keys are tracked with or
    // without a handler.
    in.key_up(Key::A);
    // A raw byte goes to the handler alone and types nothing; with no handler, as below, it is
    // lost.
    in.scan(0x55);
    in.hook(nullptr);
    in.key_down(Key::S);
    in.scan(0x01);
    // The keystroke goes straight into the buffer. Its character is not 0, so it reads as one byte
    // and the code 0 is never seen.
    in.type({'x', 0});
    EXPECT_EQ(log.bytes, (std::vector<uint8_t>{0x9e, 0x55}));
    EXPECT_EQ(drain(in), (std::vector<uint8_t>{'a', 's', 'x'}));
}

TEST(PcInput, MouseMotionAndButtons) {
    struct Motion {
        int16_t dx, dy;
        // Lets EXPECT_EQ compare both directions at once.
        bool operator==(const Motion&) const = default;
    };
    // Reading also clears the counters, which is why each case reads twice.
    auto read = [](PcInput& in) {
        Motion m{};
        in.mouse_motion(m.dx, m.dy);
        return m;
    };
    struct Case {
        const char* name;
        std::function<void(PcInput&)> feed;
        Motion first, second; // two reads of the counters
    };
    const Case cases[] = {
        {"mickeys add up until read, then start from nothing",
         [](PcInput& in) {
             in.move_mickeys(3, 4);
             in.move_mickeys(-1, 1);
         },
         {2, 5},
         {0, 0}},
        {"each way clamped to 16 bits",
         [](PcInput& in) { in.move_mickeys(40000, -40000); },
         {32767, -32768},
         {0, 0}},
        {"a pointer's move over the picture as shown",
         [](PcInput& in) { in.move_pointer(3, -6, 960, 600); },
         {2, -4},
         {0, 0}},
        {"what falls short of a mickey is kept for the next move",
         [](PcInput& in) {
             // 640 / 1280 makes each host pixel half a mickey, so the two moves add up to one.
             in.move_pointer(1, 0, 1280, 800);
             in.move_pointer(1, 0, 1280, 800);
         },
         {1, 0},
         {0, 0}},
        {"unless the picture changed size meanwhile",
         [](PcInput& in) {
             in.move_pointer(1, 0, 1280, 800);
             in.forget_motion_rest();
             in.move_pointer(1, 0, 1280, 800);
         },
         {0, 0},
         {0, 0}},
        {"the driver's reset forgets the counters",
         [](PcInput& in) {
             // The reset has to drop the whole mickeys and the half as well: a half left over
             // would join the last move and read as 1.
             in.move_mickeys(5, 5);
             in.move_pointer(1, 0, 1280, 800);
             in.mouse_reset();
             in.move_pointer(1, 0, 1280, 800);
         },
         {0, 0},
         {0, 0}},
    };
    for (const Case& c : cases) {
        PcInput in;
        c.feed(in);
        EXPECT_EQ(read(in), c.first) << c.name;
        EXPECT_EQ(read(in), c.second) << c.name;
    }

    PcInput in;
    in.press_button(1);
    // The buttons are bits of one mask: 1 and 2 together read as 3.
    in.press_button(2);
    EXPECT_EQ(in.buttons(), 3);
    in.release_button(1);
    EXPECT_EQ(in.buttons(), 2);
    in.focus_lost(); // a button let go out of sight does not stay down
    EXPECT_EQ(in.buttons(), 0);
    in.set_buttons(1);
    EXPECT_EQ(in.buttons(), 1);
}

} // namespace
