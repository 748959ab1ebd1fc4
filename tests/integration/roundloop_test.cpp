// The round loop with the player at the controls: the attract rounds' exits,
// the pause and its keys, the round caption.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game.h"
#include "machine/headless/headless.h"
#include "machine/replay/script.h"
#include "support/run_game.h"

using namespace quelm;
using namespace quelm::test;

namespace {

// The caption's cells: "ROUND n" on row 8 from column 16, "POINT *n" on row 10
// from column 15, numbers of up to five digits.
constexpr unsigned CAPTION_X0 = 15 * 8, CAPTION_X1 = 28 * 8;
constexpr unsigned CAPTION_Y0 = 8 * 8, CAPTION_Y1 = 11 * 8;

std::vector<uint8_t> caption_area(const uint8_t* screen) {
    std::vector<uint8_t> out;
    for (unsigned y = CAPTION_Y0; y < CAPTION_Y1; y++)
        out.insert(out.end(), screen + 320 * y + CAPTION_X0, screen + 320 * y + CAPTION_X1);
    return out;
}

// A headless machine that notes the controls and the caption's cells of
// every frame as the round loop reports it.
class FrameRecorder : public HeadlessMachine {
public:
    struct Frame {
        uint64_t tick;
        uint16_t count1;
        uint8_t stick, keydata;
        int16_t mouse_dx, mouse_dy;
        std::vector<uint8_t> caption;
    };
    Game* game = nullptr;
    std::vector<Frame> frames;

    void tell(const GameEvent& e) override {
        HeadlessMachine::tell(e);
        if (!game || !std::holds_alternative<event::Frame>(e)) return;
        frames.push_back({now(), game->count1, game->key.stick, game->key.keydata,
                          game->key.mouse_dx, game->key.mouse_dy, caption_area(screen())});
    }
};

// One numbered round played in-process after the program's start-up, with
// the player's input from a script (ticks from the start of the round).
class NumberedRound : public ::testing::Test {
protected:
    static constexpr int STOPPED = -1;
    static constexpr int GOES_ON = -2;

    void start(uint16_t round, const char* input) {
        const script::Script s = script::parse(input);
        ASSERT_TRUE(s.ok()) << s.error;
        player = std::make_unique<script::Player>(s.events);
        m.play(*player);
        g.key.init_key();
        g.scrn.init_scrn();
        g.flow.new_game();
        g.round = round;
        g.flow.init_round();
        m.game = &g;
        background = caption_area(m.screen());
    }
    // The round's result, or STOPPED when it was still going at `ticks`.
    int play(uint64_t ticks = 5000) {
        m.tick_limit = ticks;
        try {
            return g.loop.do_round();
        } catch (const RunStopped&) {
            return STOPPED;
        }
    }

    FrameRecorder m;
    Game g{m};
    std::unique_ptr<script::Player> player;
    std::vector<uint8_t> background; // the caption's cells before the round
};

TEST_F(NumberedRound, PauseKeysOneByOne) {
    struct Case {
        const char* name;
        const char* keys; // what is pressed in the pause (Esc comes at 100)
        int result;       // GOES_ON: the pause ends and the round goes on
        uint16_t round;   // afterwards
        uint8_t cheat, undead, sound_on, snd_suspend;
        uint64_t resumed; // the tick at which frame 3 goes on, 0 if it never does
    };
    const Case cases[] = {
        {"Ctrl+R abandons the game", "1000 down lctrl\n1000 key r", ROUND_ABANDON, 3, 0, 0, 1, 0,
         0},
        {"Ctrl+D quits", "1000 down rctrl\n1000 key d", ROUND_QUIT, 3, 0, 0, 1, 0, 0},
        {"Ctrl+N ends the round", "1000 down lctrl\n1000 key n", ROUND_OVER, 3, 1, 0, 1, 0, 0},
        {"a digit skips rounds, the sound left suspended", "1000 key 3", ROUND_OVER, 6, 1, 0, 1, 1,
         0},
        {"9", "1000 key 9", ROUND_OVER, 12, 1, 0, 1, 1, 0},
        {"0 counts ten", "1000 key 0", ROUND_OVER, 13, 1, 0, 1, 1, 0},
        {"Ctrl+S switches the sound and resumes", "1000 down lctrl\n1000 key s", GOES_ON, 3, 0, 0,
         0, 0, 1000},
        {"Ctrl+S twice", "1000 down lctrl\n1000 key s\n1100 key esc\n1200 key s", GOES_ON, 3, 0, 0,
         1, 0, 1000},
        {"Ctrl+U: cheat and undead, and play goes on", "1000 down lctrl\n1000 key u", GOES_ON, 3, 1,
         1, 1, 0, 1000},
        {"a letter resumes", "1000 key a", GOES_ON, 3, 0, 0, 1, 0, 1000},
        {"Enter resumes", "1000 key enter", GOES_ON, 3, 0, 0, 1, 0, 1000},
        {"a cursor key resumes (its code)", "1000 key up", GOES_ON, 3, 0, 0, 1, 0, 1000},
        {"Esc again keeps the pause", "1000 key esc\n2000 key b", GOES_ON, 3, 0, 0, 1, 0, 2000},
        {"Shift types nothing", "1000 down lshift\n2000 key b", GOES_ON, 3, 0, 0, 1, 0, 2000},
        {"a click does not end the pause", "1000 press left\n1100 release left\n2000 key b",
         GOES_ON, 3, 0, 0, 1, 0, 2000},
        {"nothing pressed", "", STOPPED, 3, 0, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRecorder rec;
        Game game(rec);
        const std::string input = std::string("100 key esc\n") + c.keys;
        const script::Script s = script::parse(input);
        ASSERT_TRUE(s.ok()) << s.error;
        script::Player p(s.events);
        uint8_t suspended_in_pause = 0;
        rec.on_tick = [&](uint64_t t) {
            if (t == 500) suspended_in_pause = game.sound.snd_suspend;
        };
        rec.play(p);
        game.key.init_key();
        game.scrn.init_scrn();
        game.flow.new_game();
        game.round = 3;
        game.flow.init_round();
        rec.game = &game;
        rec.tick_limit = 5000;
        int r = STOPPED;
        try {
            r = game.loop.do_round();
        } catch (const RunStopped&) {
        }
        if (c.result == GOES_ON) {
            // The round plays on to its own end, or is still going.
            EXPECT_TRUE(r == STOPPED || (r == ROUND_OVER && rec.frames.size() >= 11)) << r;
        } else {
            EXPECT_EQ(r, c.result);
        }
        EXPECT_EQ(game.round, c.round);
        EXPECT_EQ(game.cheat, c.cheat);
        EXPECT_EQ(game.undead, c.undead);
        EXPECT_EQ(game.sound.sound_on, c.sound_on);
        EXPECT_EQ(game.sound.snd_suspend, c.snd_suspend);
        EXPECT_EQ(suspended_in_pause, 1);
        // Frames 1 and 2 ran; frame 3's poll found the Esc at tick 144.
        ASSERT_GE(rec.frames.size(), 2u);
        EXPECT_EQ(rec.frames[1].tick, 144u);
        if (c.resumed) {
            // The frame goes on at once: the ticks of the pause count towards its wait.
            ASSERT_GE(rec.frames.size(), 4u);
            EXPECT_EQ(rec.frames[2].tick, c.resumed);
            // The next frame ends four game ticks later; they fall every 18
            // interrupts from the start of the clock.
            EXPECT_EQ(rec.frames[3].tick, (c.resumed / 18 + 4) * 18);
        } else {
            EXPECT_EQ(rec.frames.size(), 2u);
        }
    }
}

TEST_F(NumberedRound, MouseMotionDuringThePauseIsLost) {
    start(3, "100 key esc\n"
             "500 mouse 100 -60\n"
             "999 mouse 300 300\n"
             "1000 mouse 7 -9\n"
             "1000 key a\n"
             "1010 mouse 20 20\n");
    EXPECT_EQ(play(2000), STOPPED); // round 3's attack is still coming
    ASSERT_GE(m.frames.size(), 5u);
    // The frame that the pause returns to has only the motion of the pause's
    // last poll, which also read the key; later frames what came after.
    EXPECT_EQ(m.frames[2].tick, 1000u);
    EXPECT_EQ(m.frames[2].mouse_dx, 3);
    EXPECT_EQ(m.frames[2].mouse_dy, -4);
    EXPECT_EQ(m.frames[3].mouse_dx, 0); // its poll came at the same tick
    EXPECT_EQ(m.frames[4].mouse_dx, 10);
    EXPECT_EQ(m.frames[4].mouse_dy, 10);
    for (const auto& f : m.frames) EXPECT_NE(f.mouse_dx, 50) << "motion of the pause came through";
}

TEST_F(NumberedRound, EscInTheAttractRoundEndsItWithoutAPause) {
    start(0, "100 key esc\n1000 key a");
    EXPECT_EQ(play(), ROUND_QUIT);
    EXPECT_EQ(g.key.keydata, 0x1b);
    EXPECT_EQ(m.frames.size(), 2u);
}

TEST_F(NumberedRound, TheCaptionShowsForNineteenFrames) {
    start(1, "");
    play(72 * 40);
    ASSERT_FALSE(m.frames.empty());
    // At each frame's end the caption's cells are either as the caption left
    // them or as they were before it was drawn.
    auto showing = [&](const std::vector<uint8_t>& cells) { return cells != background; };
    for (const auto& f : m.frames) {
        if (f.count1 <= 19)
            EXPECT_TRUE(showing(f.caption)) << "frame " << f.count1;
        else
            EXPECT_FALSE(showing(f.caption)) << "frame " << f.count1;
    }
    if (m.frames.size() < 20)
        GTEST_SKIP() << "the round ended in frame " << m.frames.size()
                     << "; the caption's going in frame 20 needs a round with attackers";
}

TEST(AttractRound, WhatStartsAGame) {
    struct Case {
        const char* name;
        const char* input;
        std::vector<std::string> args;
        bool starts;               // a game starts at the first attract round's next frame
        long long three_base_mode; // of the game
    };
    const Case cases[] = {
        {"nothing", "", {}, false, 1},
        {"Shift alone types no character", "100 down lshift", {}, false, 1},
        {"Ctrl alone", "100 down lctrl", {}, false, 1},
        {"a letter: three bases", "100 key a", {}, true, 1},
        {"a cursor key: its code", "100 key left", {}, true, 1},
        {"the space bar", "100 key space", {}, true, 1},
        {"the left button: two bases", "100 press left\n200 release left", {}, true, 0},
        {"the right button", "100 press right\n200 release right", {}, true, 0},
        {"a key and a button: the key wins",
         "100 press left\n100 key a\n200 release left",
         {},
         true,
         1},
        {"a click between two polls is not seen", "100 click left", {}, false, 1},
        {"no buttons with -K", "100 press left\n900 release left", {"-K"}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessMachine m;
        script::Player p(script::parse(c.input).events);
        m.play(p);
        const RunResult r = run_program(m, c.args, 1000);
        const auto ends = events(r.trace, "round_end");
        const auto rounds = events(r.trace, "round");
        if (!c.starts) {
            // The attract round plays on: its attack is still in the sky.
            EXPECT_TRUE(ends.empty());
            EXPECT_EQ(rounds.size(), 1u);
            continue;
        }
        ASSERT_GE(ends.size(), 1u);
        ASSERT_GE(rounds.size(), 2u);
        EXPECT_EQ(field(ends[0], "tick"), 144);
        EXPECT_EQ(field(ends[0], "result"), ROUND_QUIT);
        EXPECT_EQ(field(rounds[1], "round"), 1); // a game
        EXPECT_EQ(field(rounds[1], "three_base_mode"), c.three_base_mode);
    }
}

TEST(AttractRound, TheLayoutIsTheStartsAndStaysForTheGame) {
    HeadlessMachine m;
    script::Player p(script::parse("100 press left\n145 release left\n400 key a\n"
                                   "700 press right\n800 release right")
                         .events);
    m.play(p);
    const RunResult r = run_program(m, {}, 1000);
    const auto rounds = events(r.trace, "round");
    ASSERT_EQ(rounds.size(), 2u);
    EXPECT_EQ(field(rounds[0], "three_base_mode"), 1);
    EXPECT_EQ(field(rounds[1], "round"), 1);
    EXPECT_EQ(field(rounds[1], "three_base_mode"), 0);
    // Keys and buttons in the game fire and aim; they do not end the round.
    EXPECT_EQ(events(r.trace, "round_end").size(), 1u);
}

TEST(AttractRound, AHeldButtonStartsAGameAndTheClockGoesOn) {
    HeadlessMachine m;
    script::Player p(script::parse("100 press left\n300 release left").events);
    m.play(p);
    const RunResult r = run_program(m, {}, 2000);
    const auto ends = events(r.trace, "round_end");
    ASSERT_GE(ends.size(), 1u);
    EXPECT_EQ(field(ends[0], "result"), ROUND_QUIT);
    const auto frames = events(r.trace, "frame");
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(field(frames.back(), "round"), 1);
    EXPECT_GE(field(frames.back(), "tick"), 1900);
}

TEST(AttractRound, EscEndsTheProgram) {
    for (const char* opt : {"", "-K"}) {
        SCOPED_TRACE(opt);
        HeadlessMachine m;
        script::Player p(script::parse("300 key esc").events);
        m.play(p);
        const RunResult r =
            run_program(m, *opt ? std::vector<std::string>{opt} : std::vector<std::string>{}, 5000);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.code, 0);
        EXPECT_NE(r.console.find("Thanks !\r\n"), std::string::npos);
        const auto ends = events(r.trace, "round_end");
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(field(ends[0], "result"), ROUND_QUIT);
        EXPECT_EQ(field(ends[0], "tick"), 360);
        EXPECT_FALSE(m.in_graphics());
    }
}

TEST(AttractRound, FramesCarryTheControlsOfTheirPoll) {
    HeadlessMachine m;
    script::Player p(script::parse("100 down s\n100 down up\n100 down space\n300 up s\n300 "
                                   "up up\n300 up space")
                         .events);
    m.play(p);
    const RunResult r = run_program(m, {"-K"}, 800);
    const auto frames = events(r.trace, "frame");
    // The space bar typed a blank: that ends the first round in its third
    // frame, before the frame is reported; the next round sees the keys held.
    ASSERT_GE(frames.size(), 6u);
    EXPECT_EQ(field(frames[2], "count1"), 1);
    EXPECT_EQ(field(frames[2], "stick"), 0x21);
    EXPECT_EQ(field(frames[2], "keystat"), 0x40);
    EXPECT_EQ(field(frames[2], "keydata"), 0);
    EXPECT_EQ(field(frames[5], "stick"), 0);
    EXPECT_EQ(field(frames[5], "keystat"), 0);
}

} // namespace

// The game tells its machine what it is busy with: the title, a game, the
// pause, and play again however the pause ends (here Ctrl+D, the program's end).
TEST(GameMode, TitlePlayAndEveryPause) {
    struct Watching : HeadlessMachine {
        std::vector<GameMode> modes;
        void game_mode(GameMode mode) override { modes.push_back(mode); }
    } m;
    script::Player p(script::parse("100 key a\n500 key esc\n800 key b\n1100 key esc\n"
                                   "1300 down lctrl\n1310 key d\n1400 up lctrl")
                         .events);
    m.play(p);
    const RunResult r = run_program(m, {"-K"}, 3000);
    EXPECT_TRUE(r.exited);
    using G = GameMode;
    EXPECT_EQ(m.modes, (std::vector<G>{G::Title, G::Play, G::Paused, G::Play, G::Paused, G::Play}));
}
