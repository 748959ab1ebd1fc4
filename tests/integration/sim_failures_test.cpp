// quelm-sim's failures: an output it cannot write, an input it must not take,
// a value out of range. Each says what is wrong on standard error and ends the
// run with status 2; a good run next to each bound shows where the bound is.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/replay/replay.h"
#include "support/run_sim.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;
using namespace quelm::test;

namespace {

// quelm-sim with the arguments, its scores in `dir`, for a short run.
SimRun sim(const ScratchDir& dir, const std::vector<std::string>& args) {
    std::vector<std::string> all{"--program", dir / "quelm", "--ticks", "200"};
    all.insert(all.end(), args.begin(), args.end());
    return run_sim(all);
}

TEST(SimFailures, EachIsSaidAndEndsTheRunWithStatusTwo) {
    ScratchDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir / "big.txt";
    {
        std::ofstream(big) << "# nothing but a comment, and then holes\n";
        fs::resize_file(big, (uintmax_t{64} << 20) + 1);
    }
    const std::string limit_ok = dir / "limit.txt";
    std::ofstream(limit_ok) << "#" << std::string((size_t{64} << 20) - 2, '-') << "\n";
    // 4 events a capital letter: one line of 2,500,001 of them is just over
    // ten million events.
    const std::string many = dir / "many.txt";
    std::ofstream(many) << "0 type " << std::string(2'500'001, 'A') << "\n";
    const std::string enough = dir / "enough.txt";
    std::ofstream(enough) << "0 type " << std::string(2'500'000, 'A') << "\n";
    const std::string raw = dir / "raw.txt";
    std::ofstream(raw, std::ios::binary) << std::string("100 kick\x01\x00\x7f\xe9 left\n", 19);

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err; // the first line of what it says, or "" for none
    };
    const std::string nodir = dir / "none";
    const Case cases[] = {
        // Outputs that cannot be written.
        {{"--trace", "/dev/full"},
         2,
         "quelm-sim: --trace: cannot write /dev/full: No space left on device"},
        {{"--shot", "100:" + nodir + "/x.png"},
         2,
         "quelm-sim: --shot: cannot write " + nodir + "/x.png"},
        {{"--shot", "100:" + (dir / "x.png")}, 0, ""},
        {{"--audio", "/dev/full"},
         2,
         "quelm-sim: --audio: cannot write /dev/full: No space left on device"},
        {{"--audio", nodir + "/a.wav"},
         2,
         "quelm-sim: --audio: cannot write " + nodir + "/a.wav: No such file or directory"},
        {{"--dro", nodir + "/a.dro"},
         2,
         "quelm-sim: --dro: cannot write " + nodir + "/a.dro: No such file or directory"},
        {{"--dro", "/dev/full"},
         2,
         "quelm-sim: --dro: cannot write /dev/full: No space left on device"},
        // Input that is not a regular file of a script of bounded size.
        {{"--input", dir.path().string()},
         2,
         "quelm-sim: --input: cannot read " + dir.path().string() + ": it is a folder"},
        {{"--input", "/dev/zero"}, 2, "quelm-sim: --input: cannot read /dev/zero: it is a device"},
        {{"--input", fifo}, 2, "quelm-sim: --input: cannot read " + fifo + ": it is a FIFO"},
        {{"--input", nodir},
         2,
         "quelm-sim: --input: cannot read " + nodir + ": No such file or directory"},
        {{"--input", big},
         2,
         "quelm-sim: --input: cannot read " + big + ": it is larger than 67108864 bytes"},
        {{"--input", limit_ok}, 0, ""},
        {{"--input", many}, 2, "quelm-sim: " + many + ":1: more than 10000000 events"},
        {{"--input", enough}, 0, ""},
        // What a script says is shown with its bytes escaped, NUL and all.
        {{"--input", raw},
         2,
         "quelm-sim: " + raw +
             ":1: unknown verb \"kick\\x01\\x00\\x7f\\xe9\" (down, up, key, type, mouse, press, "
             "release, click or close)"},
        // Values out of range.
        {{"--seed", "4294967296"}, 2, "quelm-sim: --seed: more than 4294967295: 4294967296"},
        {{"--seed", "4294967295"}, 0, ""},
        {{"--seed", "-1"}, 2, "quelm-sim: --seed: not a number: -1"},
        {{"--ticks", "1\x1b[2J"}, 2, "quelm-sim: --ticks: not a number: 1\\x1b[2J"},
        {{"--clock", "2023-02-29 12:00:00"},
         2,
         "quelm-sim: --clock: not a date and time 'YYYY-MM-DD HH:MM:SS' from 1980 to 2099: "
         "2023-02-29 12:00:00"},
        {{"--clock", "2024-02-29 12:00:00"}, 0, ""},
        {{"--clock", "2024-02-29T12:00:00"}, 0, ""}, // the page's address's form
        {{"--clock", "2024-04-31 12:00:00"},
         2,
         "quelm-sim: --clock: not a date and time 'YYYY-MM-DD HH:MM:SS' from 1980 to 2099: "
         "2024-04-31 12:00:00"},
        {{"--clock", "2100-02-29 12:00:00"},
         2,
         "quelm-sim: --clock: not a date and time 'YYYY-MM-DD HH:MM:SS' from 1980 to 2099: "
         "2100-02-29 12:00:00"},
        {{"--clock", "1979-12-31 23:59:59"},
         2,
         "quelm-sim: --clock: not a date and time 'YYYY-MM-DD HH:MM:SS' from 1980 to 2099: "
         "1979-12-31 23:59:59"},
        {{"--clock", "1980-01-01 00:00:00"}, 0, ""},
        {{"--clock", "2099-12-31 23:59:59"}, 0, ""},
        // A GIF that could pass its bound: the longest run at 16x within it
        // is 83,865 interrupts.
        {{"--ticks", "83866", "--gif-scale", "16", "--gif", dir / "big.gif"},
         2,
         "quelm-sim: --gif: the GIF of a run of 83,866 interrupts at scale 16 could reach "
         "1,074,003,968 bytes, past the bound of 1,073,741,824 (1 GiB): fewer --ticks or a "
         "smaller --gif-scale"},
        {{"--gif-scale", "16", "--gif", dir / "small.gif"}, 0, ""},
        {{"--clock", "0-01-01 00:00:00"},
         2,
         "quelm-sim: --clock: not a date and time 'YYYY-MM-DD HH:MM:SS' from 1980 to 2099: 0-01-01 "
         "00:00:00"},
        {{"--clock", "-5-01-01 00:00:00"},
         2,
         "quelm-sim: --clock: not a date and time 'YYYY-MM-DD HH:MM:SS' from 1980 to 2099: "
         "-5-01-01 00:00:00"},
        {{"--clock", "2147483647-01-01 00:00:00"},
         2,
         "quelm-sim: --clock: not a date and time 'YYYY-MM-DD HH:MM:SS' from 1980 to 2099: "
         "2147483647-01-01 00:00:00"},
        {{"--clock", "4294969276-01-01 00:00:00"},
         2,
         "quelm-sim: --clock: not a date and time 'YYYY-MM-DD HH:MM:SS' from 1980 to 2099: "
         "4294969276-01-01 00:00:00"},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const auto& a : c.args) what += a.substr(0, 60) + " ";
        const SimRun r = sim(dir, c.args);
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err) << what;
    }
}

// A replay as long as one may be, given to --gif: refused before anything is
// played or written, with the size its GIF could reach.
TEST(SimFailures, AGifThatCouldPassItsBoundIsRefusedBeforeTheRun) {
    ScratchDir dir;
    const std::string replay = dir / "long.replay", gif = dir / "long.gif";
    std::ofstream(replay) << "QUELM replay 1\nversion " << quelm::replay::program_version()
                          << "\ninput\n88472576 end 0\n";
    const SimRun r = run_sim({"--program", dir / "quelm", "--replay", replay, "--gif", gif});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "quelm-sim: --gif: the GIF of a run of 88,473,600 interrupts at scale 1 could reach "
              "4,423,816,192 bytes, past the bound of 1,073,741,824 (1 GiB): fewer --ticks or a "
              "smaller --gif-scale");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(gif));
    // The same replay cut to a minute by --ticks makes its GIF.
    EXPECT_EQ(
        run_sim({"--program", dir / "quelm", "--replay", replay, "--ticks", "61440", "--gif", gif})
            .status,
        0);
    EXPECT_TRUE(fs::exists(gif));
}

} // namespace
