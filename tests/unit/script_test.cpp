// The headless runner's input scripts: reading them and playing them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/headless/headless.h"
#include "machine/replay/script.h"

using namespace quelm;
using namespace quelm::script;
using pckeyboard::Key;

namespace {

// Builds an expected key event; what it leaves unset keeps the default of Event, and the tests
// compare whole events.
Event key(uint64_t t, Event::Kind k, Key key) {
    return Event{t, k, key};
}
// dx and dy are signed 16-bit, so the table can check both ends, 32767 and -32768, as well as
// small steps.
Event mouse(uint64_t t, int16_t dx, int16_t dy) {
    Event e{t, Event::Mouse};
    e.dx = dx;
    e.dy = dy;
    return e;
}
// b is the number the parser gives for a button word: 1 for left, 2 for right.
Event button(uint64_t t, Event::Kind k, uint16_t b) {
    Event e{t, k};
    e.button = b;
    return e;
}

// One line per case, checked against the full list of events it spreads into. key and click each
// make a pair 20 interrupts apart: "7 click right" presses at 7 and releases at 27. For a capital,
// Shift goes down before the letter and up after it at the same ticks, so the order within a tick
// counts as much as the times.
TEST(Script, EachVerb) {
    struct Case {
        const char* line;
        std::vector<Event> events;
    };
    const Case cases[] = {
        {"10 down a", {key(10, Event::KeyDown, Key::A)}},
        {"10 up lshift", {key(10, Event::KeyUp, Key::LShift)}},
        {"0 key esc", {key(0, Event::KeyDown, Key::Esc), key(20, Event::KeyUp, Key::Esc)}},
        {"5 key f12", {key(5, Event::KeyDown, Key::F12), key(25, Event::KeyUp, Key::F12)}},
        {"100 mouse -3 7", {mouse(100, -3, 7)}},
        {"100 mouse 32767 -32768", {mouse(100, 32767, -32768)}},
        {"1 press left", {button(1, Event::Press, 1)}},
        {"1 release right", {button(1, Event::Release, 2)}},
        {"7 click right", {button(7, Event::Press, 2), button(27, Event::Release, 2)}},
        {"9 close", {Event{9, Event::Close}}},
        // Words may be set apart by several blanks or tabs.
        {"  3\tdown \t up  ", {key(3, Event::KeyDown, Key::Up)}},
        // type: one key press every 40 interrupts, Shift where the character needs it.
        {"100 type aB1",
         {key(100, Event::KeyDown, Key::A), key(120, Event::KeyUp, Key::A),
          key(140, Event::KeyDown, Key::LShift), key(140, Event::KeyDown, Key::B),
          key(160, Event::KeyUp, Key::B), key(160, Event::KeyUp, Key::LShift),
          key(180, Event::KeyDown, Key::D1), key(200, Event::KeyUp, Key::D1)}},
        // The text runs to the end of the line, blanks and '#' included.
        {"0 type  #",
         {key(0, Event::KeyDown, Key::Space), key(20, Event::KeyUp, Key::Space),
          key(40, Event::KeyDown, Key::LShift), key(40, Event::KeyDown, Key::D3),
          key(60, Event::KeyUp, Key::D3), key(60, Event::KeyUp, Key::LShift)}},
    };
    for (const Case& c : cases) {
        const Script s = parse(c.line);
        // Stops at a refused line, so that the parser's own message is shown instead of a mismatch
        // of events.
        ASSERT_TRUE(s.ok()) << c.line << ": " << s.error;
        EXPECT_EQ(s.events, c.events) << c.line;
    }
}

TEST(Script, CommentsBlankLinesAndOrder) {
    // "100 key a" puts its release at 120, ahead of C, because its line stands before "120 down
    // c". B is on the first event line yet sorts behind all three, and stays before the close that
    // shares its tick. Two lines end in "\r\n": the "\r" must not become part of the key name.
    const Script s = parse("# a comment\n"
                           "\n"
                           "   \t\n"
                           "  # an indented comment\r\n"
                           "200 down b\r\n"
                           "100 key a\n"
                           "120 down c\n"
                           "200 close"); // no newline at the end
    ASSERT_TRUE(s.ok()) << s.error;
    // By tick; within a tick, in the order the script has them.
    const std::vector<Event> expect = {key(100, Event::KeyDown, Key::A),
                                       key(120, Event::KeyUp, Key::A),
                                       key(120, Event::KeyDown, Key::C),
                                       key(200, Event::KeyDown, Key::B), Event{200, Event::Close}};
    EXPECT_EQ(s.events, expect);
    // An empty script is a valid one that does nothing, not an error.
    EXPECT_TRUE(parse("").ok());
    EXPECT_TRUE(parse("").events.empty());
}

TEST(Script, MalformedLinesNameTheirLineAndTheFault) {
    struct Case {
        const char* text;
        unsigned line;
        const char* says; // part of the message
    };
    const Case cases[] = {
        {"down a", 1, "tick \"down\""},
        {"-5 down a", 1, "tick \"-5\""},
        {"+5 down a", 1, "tick \"+5\""},
        {"5x down a", 1, "tick \"5x\""},
        {"99999999999999999999999 close", 1, "tick"},
        {"# fine\n\n10 jump", 3, "unknown verb \"jump\""},
        {"10", 1, "needs a verb"},
        {"10 DOWN a", 1, "unknown verb \"DOWN\""},
        {"1 key a\n2 down", 2, "down needs a key name"},
        {"1 down shift", 1, "unknown key \"shift\""},
        {"1 up A", 1, "unknown key \"A\""},
        {"1 key a b", 1, "unexpected \"b\""},
        {"1 mouse 3", 1, "mouse needs DX and DY"},
        {"1 mouse x 3", 1, "\"x\""},
        {"1 mouse 3 4.5", 1, "\"4.5\""},
        {"1 mouse 40000 0", 1, "\"40000\""},
        {"1 mouse 1 2 3", 1, "unexpected \"3\""},
        {"1 press middle", 1, "unknown button \"middle\""},
        {"1 click", 1, "click needs a button"},
        {"1 release left now", 1, "unexpected \"now\""},
        {"1 close now", 1, "unexpected \"now\""},
        {"1 type", 1, "type needs the text"},
        {"1 type ", 1, "type needs the text"},
        {"1 type caf\xc3\xa9", 1, "cannot type the character C3h"},
        {"1 type a\tb", 1, "cannot type the character 09h"},
        {"18446744073709551615 key a", 1, "too large"},
        {"18446744073709551600 type ab", 1, "too large"},
    };
    for (const Case& c : cases) {
        const Script s = parse(c.text);
        EXPECT_FALSE(s.ok()) << c.text;
        EXPECT_EQ(s.error_line, c.line) << c.text;
        EXPECT_NE(s.error.find(c.says), std::string::npos) << c.text << " -> " << s.error;
        // One bad line voids the whole script: "1 key a" before the faulty second line leaves no
        // events behind.
        EXPECT_TRUE(s.events.empty()) << c.text;
    }
}

TEST(Script, TheBoundOnEventsIsExactAndCountedBeforeTheyAreMade) {
    struct Case {
        std::string text;
        bool ok; // with at most 6 events
    };
    // A plain key costs 2 events and a shifted one 4, so "abA" comes to 2 + 2 + 4 = 8.
    const Case cases[] = {
        {"1 key a\n2 key b\n3 key c", true},           // 6
        {"1 key a\n2 key b\n3 key c\n4 close", false}, // 7
        {"1 down a\n# 9 key z\n2 type ab", true},      // 1 + 4: comments make none
        {"1 type abc", true},                          // 6
        {"1 type abA", false},                         // 8: the capital takes Shift
        {"1 type " + std::string(100000, 'a'), false}, // refused before it is spread
    };
    for (const Case& c : cases) {
        const Script s = parse(c.text, 6);
        EXPECT_EQ(s.ok(), c.ok) << c.text.substr(0, 40);
        // The message names the limit, not the number found. The text is cut to 40 characters
        // because one case is 100000 letters long.
        EXPECT_EQ(s.error, c.ok ? "" : "more than 6 events") << c.text.substr(0, 40);
    }
}

TEST(Script, AWordInAMessageIsCutShort) {
    // Of the 1000 letters the message quotes the first 40 and then "...", so its length does not
    // grow with the script's.
    const Script s = parse("1 " + std::string(1000, 'x'));
    EXPECT_EQ(s.error, "unknown verb \"" + std::string(40, 'x') +
                           "...\" (down, up, key, type, mouse, press, release, click or close)");
}

// A headless machine whose keyboard handler is a recorder.
struct Recorder : InterruptHandlers {
    std::vector<uint8_t> scans;
    // Called once per byte: an extended key such as cursor up comes as two calls, 0xe0 and then
    // 0x48.
    void int9(uint8_t scan) override { scans.push_back(scan); }
    void int70() override {}
    unsigned interrupts_to_next_tick() const override { return 18; }
};

TEST(ScriptPlayer, DeliversEachEventAtItsTick) {
    HeadlessMachine m;
    Recorder r;
    // Hooked before the first interrupt, so that the Shift due at tick 0 is recorded too.
    m.hook_interrupts(r);
    const Script s = parse("0 down lshift\n"
                           "3 key up\n"
                           "3 key a\n"
                           "30 up lshift\n"
                           "40 mouse 5 -2\n"
                           "41 mouse 1 1\n"
                           "50 press left\n"
                           "51 click right\n"
                           "60 release left\n");
    ASSERT_TRUE(s.ok()) << s.error;
    Player p(s.events);
    // The player is used in place, since p.done() is asked of this same object later; it has to
    // live as long as the machine is idled.
    m.play(p);
    // Each idle moves the clock on by one interrupt, delivering what is due; a tick already
    // reached runs nothing.
    auto upto = [&](uint64_t t) {
        while (m.now() < t) m.idle();
    };
    upto(1); // what is due at 0 comes with the first interrupt
    EXPECT_EQ(r.scans, (std::vector<uint8_t>{0x2a}));
    EXPECT_FALSE(m.key_waiting()); // Shift types nothing
    upto(3);
    // Both keys are due at 3 and arrive in script order: 0xe0 0x48 for cursor up, then 0x1e for A.
    EXPECT_EQ(r.scans, (std::vector<uint8_t>{0x2a, 0xe0, 0x48, 0x1e}));
    // The keystrokes for the shift state at their time: cursor up, then "A".
    std::vector<uint8_t> typed;
    while (m.key_waiting()) typed.push_back(m.read_key());
    EXPECT_EQ(typed, (std::vector<uint8_t>{0x00, 0x48, 0x41}));
    // Both releases fall at 3 + 20 = 23. A release is the press code with bit 7 set: 0x48 becomes
    // 0xc8 and 0x1e becomes 0x9e.
    upto(23);
    EXPECT_EQ(r.scans, (std::vector<uint8_t>{0x2a, 0xe0, 0x48, 0x1e, 0xe0, 0xc8, 0x9e}));
    upto(41);
    int16_t dx, dy;
    // The two movements have not been read in between, so they add up: 5 + 1 = 6 and -2 + 1 = -1.
    m.mouse_motion(dx, dy);
    EXPECT_EQ(dx, 6);
    EXPECT_EQ(dy, -1);
    upto(51);
    // A bit for each button held: left (1) since 50 and right (2) since 51.
    EXPECT_EQ(m.mouse_buttons(), 3);
    upto(60);
    EXPECT_EQ(m.mouse_buttons(), 2);
    // The release half of the right click is still to come, at 51 + 20 = 71.
    EXPECT_FALSE(p.done());
    upto(71);
    EXPECT_EQ(m.mouse_buttons(), 0);
    EXPECT_TRUE(p.done());
}

TEST(ScriptPlayer, KeysReachTheBufferButNotInt9WhileUnhooked) {
    HeadlessMachine m;
    Player p(parse("1 key enter").events);
    m.play(p);
    m.idle();
    // No handler is hooked here, yet the keystroke can be read after one interrupt.
    EXPECT_EQ(m.read_key(), 0x0d);
}

TEST(ScriptPlayer, CloseIsTheWindowsCloseBox) {
    HeadlessMachine m;
    bool asked = false;
    m.on_close_request([&] { asked = true; });
    Player p(parse("2 close").events);
    m.play(p);
    m.idle();
    EXPECT_FALSE(asked);
    try {
        m.idle();
        // Reached only if idle returns normally; the exit is expected as an exception thrown out
        // of it.
        FAIL() << "the close request did not end the process";
    } catch (const ProcessExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    // The callback has run by the time the exit is caught, and the first idle, at tick 1, had not
    // set it off.
    EXPECT_TRUE(asked);
}

TEST(ScriptPlayer, KeepsAHookThatWasThereBefore) {
    HeadlessMachine m;
    std::vector<uint64_t> seen;
    // Set before play, which must go on calling it beside the player rather than replace it.
    m.on_tick = [&](uint64_t t) { seen.push_back(t); };
    Player p(parse("1 key a").events);
    m.play(p);
    m.idle();
    m.idle();
    EXPECT_EQ(seen, (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(m.read_key(), 'a');
}

} // namespace
