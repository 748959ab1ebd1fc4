// The keyboard handler, the start-up of keyboard and mouse, and the poll.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game.h"
#include "machine/headless/headless.h"
#include "machine/replay/script.h"
#include "support/run_game.h"

using namespace quelm;

namespace {

// Counts the mouse driver's functions the game calls.
class MouseCountingMachine : public HeadlessMachine {
public:
    int resets = 0, hides = 0, motions = 0, button_reads = 0;
    bool mouse_reset() override {
        resets++;
        return HeadlessMachine::mouse_reset();
    }
    void mouse_hide() override { hides++; }
    void mouse_motion(int16_t& dx, int16_t& dy) override {
        motions++;
        HeadlessMachine::mouse_motion(dx, dy);
    }
    uint16_t mouse_buttons() override {
        button_reads++;
        return HeadlessMachine::mouse_buttons();
    }
    int calls() const { return resets + hides + motions + button_reads; }
};

// A game whose keyboard and mouse are set up and whose handlers are in.
class Inkey : public ::testing::Test {
protected:
    void SetUp() override {
        g.key.init_key();
        g.timer.set_interrupt(&RoundLoop::int_routine);
    }
    // Everything the script does happens before the next poll.
    void play(const char* text) {
        const script::Script s = script::parse(text);
        ASSERT_TRUE(s.ok()) << s.error;
        script::Player(s.events).play(m, UINT64_MAX);
    }
    MouseCountingMachine m;
    Game g{m};
};

TEST_F(Inkey, OnePollOfKeysAndButtons) {
    struct Case {
        const char* script;
        uint8_t stick, keystat, keydata, mouse_button;
    };
    const Case cases[] = {
        {"", 0x00, 0x00, 0x00, 0},
        {"0 key esc", 0x00, 0x00, 0x1b, 0},
        // The last character read stays, except that an Esc sticks.
        {"0 key a\n0 key b", 0x00, 0x00, 0x62, 0},
        {"0 key a\n0 key esc\n0 key b", 0x00, 0x00, 0x1b, 0},
        {"0 key esc\n0 key up", 0x00, 0x00, 0x1b, 0},
        {"0 key home\n0 key esc\n0 key a", 0x00, 0x00, 0x1b, 0},
        // A key without a character leaves its code; held, it sets its bit.
        {"0 down up", 0x01, 0x00, 0x48, 0},
        {"0 key up", 0x00, 0x00, 0x48, 0},
        {"0 down down", 0x02, 0x00, 0x50, 0},
        {"0 down left\n0 down right", 0x0c, 0x00, 0x4d, 0},
        {"0 key f1", 0x00, 0x00, 0x3b, 0},
        // The fast-aim keys; Shift types nothing, the space bar a blank.
        {"0 down lshift", 0x00, 0x40, 0x00, 0},
        {"0 down rshift", 0x00, 0x40, 0x00, 0},
        {"0 down space", 0x00, 0x40, 0x20, 0},
        {"0 down lshift\n0 key a", 0x00, 0x40, 0x41, 0},
        // Fire keys and buttons share their bits.
        {"0 down s\n0 press right", 0x30, 0x00, 0x73, 1},
        {"0 down d\n0 down f", 0x50, 0x00, 0x66, 0},
        {"0 press left", 0x20, 0x00, 0x00, 1},
        {"0 press left\n0 press right", 0x30, 0x00, 0x00, 1},
        {"0 click left", 0x00, 0x00, 0x00, 0}, // pressed and let go before the poll
        // Control characters and Alt.
        {"0 down lctrl\n0 key r", 0x00, 0x00, 0x12, 0},
        {"0 down rctrl\n0 key d", 0x00, 0x00, 0x04, 0},
        {"0 down lalt\n0 key x", 0x00, 0x00, 0x2d, 0},
        {"0 key enter", 0x00, 0x00, 0x0d, 0},
        {"0 key backspace", 0x00, 0x00, 0x08, 0},
        {"0 key tab", 0x00, 0x00, 0x09, 0},
        {"0 key minus", 0x00, 0x00, 0x2d, 0},
        // The right-hand Ctrl's prefix marks no key the game tests.
        {"0 down rctrl", 0x00, 0x00, 0x00, 0},
    };
    for (const Case& c : cases) {
        MouseCountingMachine mm;
        Game gg(mm);
        gg.key.init_key();
        gg.timer.set_interrupt(&RoundLoop::int_routine);
        const script::Script s = script::parse(c.script);
        ASSERT_TRUE(s.ok()) << c.script;
        script::Player(s.events).play(mm, UINT64_MAX);
        gg.key.inkey();
        EXPECT_EQ(gg.key.stick, c.stick) << c.script;
        EXPECT_EQ(gg.key.keystat, c.keystat) << c.script;
        EXPECT_EQ(gg.key.keydata, c.keydata) << c.script;
        EXPECT_EQ(gg.key.mouse_button, c.mouse_button) << c.script;
        EXPECT_EQ(gg.key.oldstick, 0) << c.script;
    }
}

TEST_F(Inkey, OldstickIsTheLastPollsStick) {
    play("0 down s");
    g.key.inkey();
    EXPECT_EQ(g.key.stick, 0x20);
    EXPECT_EQ(g.key.oldstick, 0x00);
    play("0 up s\n0 down up");
    g.key.inkey();
    EXPECT_EQ(g.key.stick, 0x01);
    EXPECT_EQ(g.key.oldstick, 0x20);
    // Each poll starts afresh: the character and the fast bit are of this poll only.
    play("0 down lshift\n0 key a");
    g.key.inkey();
    EXPECT_EQ(g.key.keydata, 'A');
    EXPECT_EQ(g.key.keystat, 0x40);
    play("0 up lshift");
    g.key.inkey();
    EXPECT_EQ(g.key.keydata, 0);
    EXPECT_EQ(g.key.keystat, 0);
}

TEST_F(Inkey, MouseMotionScaledBySpeedWithTheRemainderDropped) {
    struct Case {
        int mickeys;
        uint16_t speed;
        int16_t expect;
    };
    const Case cases[] = {
        {-3, 8, -1}, // towards zero, not -2
        {1, 8, 0},   // that mickey is lost
        {-1, 8, 0},
        {2, 8, 1},
        {3, 8, 1},
        {-4, 8, -2},
        {1, 16, 1},
        {-1, 16, -1},
        {15, 1, 0},
        {16, 1, 1},
        {-17, 1, -1},
        {100, 5, 31},
        // The product is 16-bit: 4096 x 8 wraps round to -32768.
        {4096, 8, -2048},
        {32767, 16, -1},
        {-32768, 16, 0},
    };
    for (const Case& c : cases) {
        g.key.mouse_speed = c.speed;
        m.move_mouse(c.mickeys, 0);
        g.key.inkey();
        EXPECT_EQ(g.key.mouse_dx, c.expect) << c.mickeys << " at " << c.speed;
        EXPECT_EQ(g.key.mouse_dy, 0);
        m.move_mouse(0, c.mickeys);
        g.key.inkey();
        EXPECT_EQ(g.key.mouse_dx, 0);
        EXPECT_EQ(g.key.mouse_dy, c.expect) << c.mickeys << " at " << c.speed;
    }
}

TEST_F(Inkey, RemaindersAreNotCarriedToTheNextPoll) {
    for (int i = 0; i < 5; i++) {
        m.move_mouse(1, -1);
        g.key.inkey();
        EXPECT_EQ(g.key.mouse_dx, 0);
        EXPECT_EQ(g.key.mouse_dy, 0);
    }
    // Motion is read once: a poll without motion moves nothing.
    m.move_mouse(10, 0);
    g.key.inkey();
    EXPECT_EQ(g.key.mouse_dx, 5);
    g.key.inkey();
    EXPECT_EQ(g.key.mouse_dx, 0);
}

TEST(KeyboardStart, InitKeyForgetsWhatCameBefore) {
    HeadlessMachine m;
    Game g(m);
    g.key.int9(0x1f);
    g.key.stick = 0x7f;
    g.key.oldstick = 0x7f;
    g.key.keydata = 0x41;
    m.type_char('x');
    m.type_char(0x1b);
    m.move_mouse(100, 100);
    g.key.init_key();
    EXPECT_FALSE(m.key_waiting());
    EXPECT_EQ(g.key.stick, 0);
    EXPECT_EQ(g.key.oldstick, 0);
    EXPECT_EQ(g.key.keydata, 0);
    g.key.inkey();
    EXPECT_EQ(g.key.stick, 0);    // the key table was cleared
    EXPECT_EQ(g.key.mouse_dx, 0); // motion before start-up does not count
    EXPECT_EQ(g.key.keydata, 0);
}

TEST(KeyboardStart, Int9KeepsTheTableOfHeldKeys) {
    HeadlessMachine m;
    Game g(m);
    g.key.init_key();
    g.key.int9(0x48);
    g.key.int9(0x2a);
    EXPECT_EQ(g.key.scanCode[0x48], 1);
    EXPECT_EQ(g.key.scanCode[0x2a], 1);
    g.key.int9(0xc8);
    EXPECT_EQ(g.key.scanCode[0x48], 0);
    // The E0h prefix is a release of code 60h, which no key has.
    g.key.int9(0xe0);
    EXPECT_EQ(g.key.scanCode[0x60], 0);
    EXPECT_EQ(g.key.scanCode[0x2a], 1);
}

TEST(KeyboardStart, WithoutMouseTheDriverIsNeverAskedAgain) {
    struct Case {
        const char* option; // nullptr: no option
        bool driver;
        int resets, hides, motions;
        const char* console;
    };
    const Case cases[] = {
        {nullptr, true, 1, 1, 1, ""},
        {"-K", true, 0, 0, 0, ""},
        {nullptr, false, 1, 0, 0, "Warning: No mouse driver. Can't use mouse.\r\n"},
        {"-K", false, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        MouseCountingMachine m;
        m.mouse_present = c.driver;
        Game g(m);
        const char* argv[] = {"quelm", c.option};
        Options opts;
        read_options(c.option ? 2 : 1, argv, opts);
        g.key.use_mouse = opts.use_mouse;
        g.key.init_key();
        EXPECT_EQ(m.resets, c.resets);
        EXPECT_EQ(m.hides, c.hides);
        EXPECT_EQ(m.motions, c.motions);
        EXPECT_EQ(m.console_text, c.console);
        const int at_start = m.calls();
        m.move_mouse(50, 50);
        m.set_buttons(3);
        for (int i = 0; i < 5; i++) g.key.inkey();
        if (c.option || !c.driver) {
            EXPECT_EQ(m.calls(), at_start) << "a mouse function after start-up";
            EXPECT_EQ(g.key.use_mouse, 0);
            EXPECT_EQ(g.key.mouse_dx, 0);
            EXPECT_EQ(g.key.mouse_dy, 0);
            EXPECT_EQ(g.key.mouse_button, 0);
            EXPECT_EQ(g.key.stick, 0);
        } else {
            EXPECT_EQ(m.motions, 1 + 5);
            EXPECT_EQ(m.button_reads, 5);
            EXPECT_EQ(g.key.mouse_button, 1);
        }
    }
}

TEST(KeyboardStart, DashKNeverCallsTheMouseInAWholeRun) {
    MouseCountingMachine m;
    script::Player p(script::parse("100 click left\n300 mouse 40 40\n500 press right").events);
    m.play(p);
    const test::RunResult r = test::run_program(m, {"-K"}, 3000);
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(m.calls(), 0);
    // The clicks started no game: every attract round ran out.
    for (const auto& e : test::events(r.trace, "round_end")) EXPECT_EQ(test::field(e, "result"), 1);
}

} // namespace
