// One verifier: the same malformed or forged replay, given to quelm-sim
// --verify and to the board's intake, is refused for the same reason in the
// same words. quelm-sim says each reason on a line of its own, "quelm-sim:
// FILE: reason"; the board answers "FILE: reason; reason".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "machine/headless/verify.h"
#include "machine/replay/replay.h"
#include "quelm-board/intake.h"
#include "support/hall_of_fame_play.h"
#include "support/run_sim.h"
#include "support/scratch_dir.h"

using namespace quelm;
using namespace quelm::test;

namespace {

// A replay recorded by quelm-sim --record, as its text.
std::string record(const ScratchDir& dir, const std::string& name,
                   const std::vector<std::string>& how) {
    const std::string file = dir / name, script = dir / "play.txt";
    std::ofstream(script) << HALL_OF_FAME_PLAY;
    std::vector<std::string> args{"--program",           dir / "quelm", "--clock",
                                  "2026-03-14 15:09:26", "--record",    file};
    args.insert(args.end(), how.begin(), how.end());
    const SimRun r = run_sim(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::filesystem::remove(dir / "quelm.SCR"); // each run starts with no table
    return contents(file);
}

// `text` with its first `from` replaced by `to`.
std::string edited(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// quelm-sim's lines on standard error, with the folder it was given the file
// in left out, as the board joins them: "NAME: a; b".
std::string sim_reason(const std::string& err, const std::string& folder, const std::string& name) {
    const std::string prefix = "quelm-sim: " + folder + "/";
    std::string joined;
    for (size_t pos = 0; pos < err.size();) {
        const size_t nl = err.find('\n', pos);
        std::string line = err.substr(pos, nl - pos);
        pos = nl == std::string::npos ? err.size() : nl + 1;
        if (line.rfind(prefix, 0) != 0) return "not a reason: " + line;
        line.erase(0, prefix.size());
        if (joined.empty()) {
            joined = line;
        } else if (line.rfind(name + ": ", 0) == 0) {
            joined += "; " + line.substr(name.size() + 2);
        } else {
            return "not this file's: " + line;
        }
    }
    return joined;
}

TEST(BoardAndSim, TheSameReplayIsRefusedForTheSameReason) {
    ScratchDir dir;
    const std::string real =
        record(dir, "real.replay",
               {"--seed", "99", "--ticks", "120000", "--input", dir / "play.txt", "--", "-M12"});
    const verify::Verdict proven = verify::prove(real, "real.replay");
    ASSERT_TRUE(proven.ok()) << proven.reason;
    ASSERT_EQ(proven.entries.size(), 1u);
    const uint32_t score = proven.entries[0].claim.score;
    ASSERT_GT(score, 0u);
    const std::string stamp = "20260314-150926-";
    // A run of the title alone: no game in it, so none entered the hall of fame.
    const std::string title = record(dir, "title.replay", {"--seed", "5", "--ticks", "3000"});
    const std::string daily = record(dir, "daily.replay", {"--daily", "--ticks", "3000"});
    const std::string end_line = real.substr(real.rfind('\n', real.size() - 2) + 1);
    ASSERT_NE(end_line.find(" end "), std::string::npos) << end_line;
    std::mt19937 random(1);
    std::string junk(4000, '\0');
    for (char& c : junk) c = static_cast<char>(random());
    const std::string version = replay::program_version();

    struct Case {
        const char* what;
        std::string name, text;
        int sim_status;   // 2: no replay to play; 1: refused
        std::string said; // in the reason
    };
    const Case cases[] = {
        {"bytes that are no replay", "junk.replay", junk, 2,
         "junk.replay:1: this is not a QUELM replay"},
        {"an empty file", "empty.replay", "", 2, "empty.replay:1: the file is empty, not a replay"},
        {"another version", "old.replay", edited(real, "version " + version, "version 0.9"), 2,
         "old.replay:2: recorded by version 0.9 of the game; this is version " + version},
        {"a line the reader does not take", "bad.replay", edited(real, "\nseed ", "\nseed x"), 2,
         "is not a 32-bit number"},
        {"a claim that is no score", stamp + "+" + std::to_string(score) + "-AB.replay", real, 1,
         "-AB.replay: the file name's claim is not a score"},
        {"a claim no game made", stamp + "270-AB.replay", title, 1,
         ": claims 270, no game entered the hall of fame"},
        {"a claim of another score", stamp + "5230-AB.replay", real, 1,
         ": claims 5,230, plays to " + replay::grouped(score)},
        {"a claim with other initials", stamp + std::to_string(score) + "-XY.replay", real, 1,
         ": claims " + replay::grouped(score) + " by XY, plays to " + replay::grouped(score) +
             " by AB"},
        {"a daily challenge seeded otherwise", "daily.replay",
         edited(daily, "\nseed 20260314\n", "\nseed 1\n"), 1,
         "daily.replay: the daily challenge of 2026-03-14 is seeded 20260314, this run 1"},
        {"an end played on past the bound", "long.replay",
         edited(real, end_line, std::to_string(replay::MAX_TICKS) + " end 0\n"), 2,
         ": the replay runs to interrupt 88,474,624, past the bound of 88,473,600 (24 hours of "
         "machine time)"},
        // Two reasons: the run went another way, and its claim no longer holds.
        {"input edited: other initials typed", stamp + std::to_string(score) + "-AB.replay",
         edited(real, " char 41", " char 43"), 1,
         ": the game wrote another score table than recorded; claims " + replay::grouped(score) +
             " by AB, plays to " + replay::grouped(score) + " by CB"},
    };

    board::Config config;
    config.rate = 0;
    config.workers = 1;
    board::Intake intake(config);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder a case: some share a name.
        const std::filesystem::path folder = dir / std::to_string(++n);
        std::filesystem::create_directory(folder);
        std::ofstream(folder / c.name, std::ios::binary) << c.text;

        const SimRun sim = run_sim({"--replay", folder / c.name, "--verify"});
        EXPECT_EQ(sim.status, c.sim_status) << sim.err;
        const std::string said = sim_reason(sim.err, folder, c.name);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;

        const board::Taken taken = intake.take(c.name, c.text);
        ASSERT_TRUE(taken.refused);
        EXPECT_EQ(taken.refused->status, 422);
        EXPECT_EQ(taken.refused->reason, said);
    }
}

} // namespace
