// quelm-sim's input options, from the command line: --input and --no-mouse.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_game.h"
#include "support/run_sim.h"

namespace fs = std::filesystem;
using namespace quelm::test;

namespace {

// Runs quelm-sim with scripted input and checks its exit status, both output streams and the event
// trace. A test writes its script into a folder of its own and passes the path to sim(), which
// runs the program and leaves the output, error text and trace in the fixture for the assertions.
// Another sim() call in the same test would replace all three.
class SimInput : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name and process id together keep tests that run at the same time out of each
        // other's folder.
        dir = fs::temp_directory_path() /
              ("quelm-sim-input-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
        // Process ids come round again, so a folder from an earlier run may still be here with an
        // old trace in it.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string write(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // A file that cannot be opened reads as "", so a run that stops before it writes a trace
    // leaves `trace` empty and no error.
    static std::string read(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Runs quelm-sim with the arguments; returns its exit status.
    int sim(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--program", (dir / "quelm").string(), "--trace",
                                     (dir / "trace").string()};
        all.insert(all.end(), args.begin(), args.end());
        const SimRun r = run_sim(all);
        out = r.out;
        err = r.err;
        trace = read(dir / "trace");
        return r.status;
    }

    fs::path dir;
    std::string out, err, trace;
};

TEST_F(SimInput, AMalformedLineStopsTheRunnerBeforeTheGameStarts) {
    // Comments and blank lines count towards the line number in the message: "250 kick left" is
    // the fourth line of the text, hence ":4:". The good lines around it must not run either.
    const std::string file =
        write("in.txt", "# the player\n100 key a\n\n250 kick left\n300 key b\n");
    EXPECT_EQ(sim({"--ticks", "2000", "--input", file}), 2);
    EXPECT_EQ(err, "quelm-sim: " + file +
                       ":4: unknown verb \"kick\" (down, up, key, type, mouse, "
                       "press, release, click or close)\n");
    EXPECT_EQ(out, "");
    EXPECT_TRUE(events(trace, "start").empty());
}

TEST_F(SimInput, AFileThatCannotBeRead) {
    EXPECT_EQ(sim({"--input", (dir / "missing.txt").string()}), 2);
    EXPECT_NE(err.find("missing.txt"), std::string::npos);
    EXPECT_EQ(out, "");
}

TEST_F(SimInput, AScriptPlaysTheGame) {
    // Lines with the same tick take effect in file order, so the shift key is already down when
    // the cursor key arrives at 100.
    const std::string file = write("in.txt", "100 down lshift\n"
                                             "100 down left\n"
                                             "250 up left\n"
                                             "250 up lshift\n"
                                             "300 key esc\n"
                                             "400 down lctrl\n"
                                             "400 key d\n");
    EXPECT_EQ(sim({"--ticks", "5000", "--input", file}), 0);
    const auto frames = events(trace, "frame");
    ASSERT_GE(frames.size(), 4u);
    // The cursor key's code ended the first round; the game's first frame saw it
    // held. Esc paused the game and Ctrl+D in the pause ended the program.
    EXPECT_EQ(field(frames[2], "stick"), 0x04);
    EXPECT_EQ(field(frames[2], "keystat"), 0x40);
    EXPECT_EQ(field(events(trace, "exit").at(0), "code"), 0);
    EXPECT_NE(out.find("Thanks !"), std::string::npos);
}

TEST_F(SimInput, CloseEndsTheGame) {
    const std::string file = write("in.txt", "500 close\n");
    EXPECT_EQ(sim({"--ticks", "5000", "--input", file}), 0);
    const auto exits = events(trace, "exit");
    ASSERT_EQ(exits.size(), 1u);
    // The exit carries the tick of the script's line, 500, well short of the 5000 allowed.
    EXPECT_EQ(field(exits[0], "tick"), 500);
}

TEST_F(SimInput, NoMouseDriver) {
    // The script presses a button although the driver is absent; every round that ends must still
    // give result 1.
    const std::string file = write("in.txt", "100 press left\n700 release left\n");
    EXPECT_EQ(sim({"--ticks", "1000", "--no-mouse", "--input", file}), 0);
    EXPECT_EQ(out, "Warning: No mouse driver. Can't use mouse.\r\n");
    EXPECT_EQ(field(events(trace, "start").at(0), "use_mouse"), 0);
    for (const auto& e : events(trace, "round_end")) EXPECT_EQ(field(e, "result"), 1);
}

} // namespace
