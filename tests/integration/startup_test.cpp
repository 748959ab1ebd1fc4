// The program from its start to its end, on the headless machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "machine/headless/headless.h"
#include "support/run_game.h"
#include "support/scoped_env.h"

using namespace quelm;
using namespace quelm::test;

namespace {

// Runs the whole program on a headless machine and checks what can be seen from outside: console
// text, exit code, trace events and the order of machine calls. A test sets up the machine first
// (date, mouse, heap, a callback for each tick), then hands it to run_program() with arguments and
// sometimes a tick limit. A run that reaches the limit comes back with `exited` false, which is
// how the tests tell a game still playing from one that ended. RecordingMachine adds a log of
// calls for the exit tests, and the ScoreFile fixture adds folders and an environment variable for
// the score path.
const char* const USAGE = "\r\n"
                          "QUELM version 1.12 R0 : missile defence by the QUELM authors\r\n"
                          "Usage  : quelm [options]\r\n"
                          "Options :\r\n"
                          "  -K    = Keyboard play.\r\n"
                          "  -M[n] = Set mouse speed to n.\r\n"
                          "          n is from 1(slow) to 16(fast), default is 8.\r\n"
                          "  -SP   = Use PC internal speaker (default).\r\n"
                          "  -SA   = Use Adlib (or compatible) sound card.\r\n"
                          "  -SN   = No sound.\r\n"
                          "  -H,?  = This usage.\r\n"
                          "\r\n"
                          "Good Sweeping !\r\n"
                          "\r\n";

// Compared with the entire console output, so one extra character printed on the way out fails the
// exit tests.
const char* const SIGN_OFF =
    "QUELM version 1.12 R0  (C) 1993-2026 the QUELM authors\r\nThanks !\r\n";

// Noon keeps a short run far from midnight on either side, so the day cannot change under the
// test.
LocalTime date(int y, int mo, int d) {
    return LocalTime{y, mo, d, 12, 0, 0};
}

TEST(Startup, UsageTextByteForByte) {
    // Unknown and unfinished options bring up the usage text just as -H does, even with good
    // options before and after them.
    for (const char* opt : {"-H", "-?", "-X", "-", "-S", "-SX"}) {
        HeadlessMachine m;
        const RunResult r = run_program(m, {"-K", opt, "-SA"});
        EXPECT_TRUE(r.exited) << opt;
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.console, USAGE) << opt;
        EXPECT_FALSE(m.in_graphics());
        EXPECT_TRUE(events(r.trace, "start").empty()); // it never got that far
    }
}

TEST(Startup, MemorialDaysPrintOnlyTheirTwoLines) {
    struct Case {
        int month, day;
        bool memorial;
    };
    // The days next to each memorial day, the same day number in another month, and 8 June, which
    // is 6 August with month and day swapped.
    for (const Case c : {Case{8, 6, true}, Case{8, 9, true}, Case{8, 5, false}, Case{8, 7, false},
                         Case{8, 10, false}, Case{9, 6, false}, Case{6, 8, false}}) {
        // With -H the memorial lines must still win, so the date is looked at before the usage
        // text is printed.
        for (const char* opt : {"-K", "-H"}) {
            HeadlessMachine m;
            m.have_seed = true;
            m.start_time = date(2026, c.month, c.day);
            const RunResult r = run_program(m, {opt}, 500);
            if (c.memorial) {
                EXPECT_TRUE(r.exited);
                EXPECT_EQ(r.code, 0);
                EXPECT_EQ(r.console, "QUELM version 1.12 R0.\r\n"
                                     "Praying for people who were lost by nuclear weapons....\r\n");
                EXPECT_FALSE(m.in_graphics());
            } else if (std::string(opt) == "-H") {
                EXPECT_EQ(r.console, USAGE);
            } else {
                // Any other day the game starts as usual.
                EXPECT_FALSE(r.exited);
                EXPECT_EQ(events(r.trace, "start").size(), 1u);
                EXPECT_EQ(r.console, "");
            }
        }
    }
}

TEST(Startup, MemorialUsesTheDateAtStart) {
    // 8 August, a few seconds before midnight: the day that counts is the first.
    HeadlessMachine m;
    m.have_seed = true;
    m.start_time = LocalTime{2026, 8, 8, 23, 59, 58};
    const RunResult r = run_program(m, {}, 5000);
    EXPECT_FALSE(r.exited);
    // Shows that the run really crossed midnight: 5000 ticks at 1024 a second are nearly five
    // seconds, and it began two before. Otherwise the test would pass without trying anything.
    EXPECT_EQ(m.local_time().day, 9);
}

TEST(Startup, ArgumentsOfAnyShapeDoNotStopTheGame) {
    HeadlessMachine m;
    // None of these is an option that asks for the usage text: the third has its dash in the
    // middle and the last has none. The 300 digits after -M are far outside 1 to 16, and the speed
    // stays at its default of 8.
    const RunResult r = run_program(
        m, {"", std::string(70000, 'x'), "\xff\xfe-\x01", "-M" + std::string(300, '9'), "?"}, 2000);
    EXPECT_FALSE(r.exited);
    ASSERT_EQ(events(r.trace, "start").size(), 1u);
    EXPECT_EQ(field(events(r.trace, "start")[0], "mouse_speed"), 8);
}

TEST(Startup, StartEventShowsTheOptions) {
    HeadlessMachine m;
    m.mouse_present = false;
    // The later sound option wins: -SN after -SA leaves the sound off.
    const RunResult r = run_program(m, {"-M3", "-SA", "-SN"}, 100);
    const auto start = events(r.trace, "start");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(field(start[0], "use_mouse"), 0); // no driver: the warning, then keyboard play
    EXPECT_EQ(field(start[0], "mouse_speed"), 3);
    EXPECT_EQ(field(start[0], "pc_sound"), 0);
    EXPECT_EQ(field(start[0], "sound_on"), 0);
    EXPECT_EQ(r.console, "Warning: No mouse driver. Can't use mouse.\r\n");
}

TEST(Startup, FramesAreSeventyTwoInterruptsApartAndARoundEndsInItsEleventhQuietFrame) {
    HeadlessMachine m;
    // Time for 2000 frames, which has to hold at least two whole rounds.
    const RunResult r = run_program(m, {}, 72 * 2000);
    const auto frames = events(r.trace, "frame");
    const auto ends = events(r.trace, "round_end");
    ASSERT_GE(ends.size(), 2u);
    // The first attract round: frames four game ticks apart, counted from 1, and
    // the end in the eleventh frame that had nothing in play.
    size_t i = 0, quiet = 0;
    // The last frame of the round has the same tick as round_end, hence <=. After the loop `i` is
    // the index of the next round's first frame, which the checks below use.
    for (; i < frames.size() && field(frames[i], "tick") <= field(ends[0], "tick"); i++) {
        // The first frame is at tick 72 and not at 0; the second is at 144.
        EXPECT_EQ(field(frames[i], "tick"), 72 * static_cast<long long>(i + 1));
        EXPECT_EQ(field(frames[i], "count1"), static_cast<long long>(i + 1));
        if (field(frames[i], "active") == 0) quiet++;
    }
    // Must come before the uses of frames[i - 1].
    ASSERT_GT(i, 0u);
    // Counts every frame with nothing in play, in a row or not. Together with the next check it
    // says that the eleventh such frame is the last of the round.
    EXPECT_EQ(quiet, 11u);
    EXPECT_EQ(field(frames[i - 1], "active"), 0);
    EXPECT_EQ(field(ends[0], "tick"), field(frames[i - 1], "tick"));
    EXPECT_EQ(field(ends[0], "result"), 1);
    // The next round counts afresh.
    ASSERT_LT(i, frames.size());
    EXPECT_EQ(field(frames[i], "count1"), 1);
}

// A headless machine that also notes the order of the services it is asked for.
class RecordingMachine : public HeadlessMachine {
public:
    std::vector<std::string> calls;
    // Repeats in a row are noted once, so a run of palette writes is a single "palette". The same
    // call after a different one is noted again, which is why "palette" stands on both sides of
    // "clear_console" in the expected lists.
    void note(const std::string& s) {
        if (calls.empty() || calls.back() != s) calls.push_back(s);
    }
    int enter_graphics() override {
        note("enter_graphics");
        return HeadlessMachine::enter_graphics();
    }
    void leave_graphics(int mode) override {
        // The mode is part of the note, so the expected lists check its value as well as its
        // place.
        note("leave_graphics " + std::to_string(mode));
        HeadlessMachine::leave_graphics(mode);
    }
    void set_palette(uint8_t i, uint8_t r, uint8_t g, uint8_t b) override {
        note("palette");
        HeadlessMachine::set_palette(i, r, g, b);
    }
    // Only noted; unlike the other overrides it does not pass the call on.
    void clear_console() override { note("clear_console"); }
    void unhook_interrupts() override {
        note("unhook");
        HeadlessMachine::unhook_interrupts();
    }
    void stop_clock() override {
        note("stop_clock");
        HeadlessMachine::stop_clock();
    }
    void speaker_gate(bool on) override {
        // On and off are different notes, so a gate switched on and then off leaves two entries.
        note(on ? "speaker on" : "speaker off");
        HeadlessMachine::speaker_gate(on);
    }
    void console(const char* text) override {
        note("console");
        HeadlessMachine::console(text);
    }
};

TEST(Exit, OrderOfTheWayOut) {
    // Esc on the title with nothing sounding, and the window closed while the
    // round-start sweep is on the speaker: the handlers go first, then the
    // sound, the screen, the mode, the sign-off.
    struct Case {
        const char* name;
        // Called on every tick with the machine and the tick number; it picks its own moment to
        // act.
        std::function<void(RecordingMachine&, uint64_t)> act;
        // All the calls from the first "unhook" to the end of the run, with nothing left out.
        std::vector<std::string> expect;
    };
    const Case cases[] = {
        {"Esc on the title",
         [](RecordingMachine& m, uint64_t t) {
             if (t == 500) m.type_char(0x1b);
         },
         {"unhook", "stop_clock", "palette", "clear_console", "palette", "leave_graphics 3",
          "console"}},
        {"window closed during the sweep",
         [](RecordingMachine& m, uint64_t t) {
             if (t == 100) m.type_char('a');
             if (t == 600) m.request_close();
         },
         {"unhook", "stop_clock", "speaker off", "palette", "clear_console", "palette",
          "leave_graphics 3", "console"}},
    };
    for (const Case& c : cases) {
        RecordingMachine m;
        m.on_tick = [&](uint64_t t) {
            // Puts a colour over the whole picture before either case ends the program, at 500 or
            // 600. A picture that was black anyway would let the check for a cleared screen pass
            // for nothing.
            if (t == 450) std::fill(m.framebuffer(), m.framebuffer() + 64000, 3);
            c.act(m, t);
        };
        const RunResult r = run_program(m, {}, 5000);
        EXPECT_TRUE(r.exited) << c.name;
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.console, SIGN_OFF);
        // Calls from start-up and play come before this point and are left out. If "unhook" never
        // came, the list is empty and the comparison fails.
        auto first = std::find(m.calls.begin(), m.calls.end(), "unhook");
        EXPECT_EQ(std::vector<std::string>(first, m.calls.end()), c.expect) << c.name;
        EXPECT_TRUE(std::all_of(m.screen(), m.screen() + 64000, [](uint8_t b) { return b == 0; }));
    }
}

TEST(Exit, OutOfMemoryBeforeTheScreenAndTheClock) {
    RecordingMachine m;
    // With no heap to give, the program's allocations fail and it ends with code 1 instead of 0.
    m.heap_budget = 0;
    const RunResult r = run_program(m, {}, 5000);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.code, 1);
    // The error line ends in a bare \n, while the sign-off uses \r\n; the comparison is exact. The
    // sign-off is printed even on this way out.
    EXPECT_EQ(r.console, std::string("Error : Not enough memory.\n") + SIGN_OFF);
    // Neither the handlers nor the graphics mode were there to be undone.
    for (const auto& c : m.calls) {
        EXPECT_NE(c, "unhook");
        EXPECT_NE(c, "stop_clock");
        EXPECT_NE(c, "enter_graphics");
        // The note ends in the mode number, so this compares only its beginning and catches any
        // mode.
        EXPECT_EQ(c.rfind("leave_graphics", 0), std::string::npos);
    }
    EXPECT_NE(std::find(m.calls.begin(), m.calls.end(), "clear_console"), m.calls.end());
}

TEST(Exit, WindowCloseEndsThroughTheWayOut) {
    HeadlessMachine m;
    m.on_tick = [&](uint64_t t) {
        // No key has been pressed by now, so the close arrives while the program is still showing
        // its attract rounds.
        if (t == 300) m.request_close();
    };
    const RunResult r = run_program(m, {}, 5000);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.console, SIGN_OFF);
    EXPECT_FALSE(m.in_graphics());
    EXPECT_FALSE(m.clock_running());
}

class ScoreFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("quelm-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        // Only "game" is made. "gone" and "data" stay missing on purpose: one test needs a program
        // folder that does not exist, and the program has to create the data folder itself.
        std::filesystem::create_directories(dir / "game");
        // Points the player's data folder into the test's own, so a run cannot touch the real
        // scores of whoever runs the tests.
        data_home.set((dir / "data").c_str());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Starts the program under the given path for ten ticks and takes the score path from its
    // start event. The result is "" if the game never started.
    std::string score_file_for(const std::string& program) {
        HeadlessMachine m;
        m.program = program;
        const RunResult r = run_program(m, {}, 10);
        const auto start = events(r.trace, "start");
        if (start.empty()) return "";
        const std::string key = "\"score_file\":\"";
        const size_t p = start[0].find(key) + key.size();
        // From the first character after the key's opening quote up to the next quote; this is
        // enough for paths that need no escaping in the trace.
        return start[0].substr(p, start[0].find('"', p) - p);
    }
    std::filesystem::path dir;
    ScopedEnv data_home{"XDG_DATA_HOME"};
};

TEST_F(ScoreFile, BesideAPortableInstall) {
    // A name without an extension gets .SCR added, and in the next case .EXE is replaced by it.
    // The rest of the name keeps its case.
    EXPECT_EQ(score_file_for((dir / "game" / "quelm").string()),
              (dir / "game" / "quelm.SCR").string());
    EXPECT_EQ(score_file_for((dir / "game" / "QUELM.EXE").string()),
              (dir / "game" / "QUELM.SCR").string());
}

TEST_F(ScoreFile, InThePlayersDataFolderWhenTheProgramsFolderTakesNoFiles) {
    EXPECT_EQ(score_file_for((dir / "gone" / "quelm").string()),
              (dir / "data" / "quelm" / "quelm.SCR").string());
    // The program made both levels, as SetUp created neither.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "data" / "quelm"));
}

TEST_F(ScoreFile, APathTooLongForTheNameFallsBackToTheDefault) {
    // The long name is not cut short: the result is the plain default name, with no folder in
    // front.
    EXPECT_EQ(score_file_for("/" + std::string(300, 'q')), "QUELM.SCR");
}

} // namespace
