// The replay folder: a file a run, the last ones kept, hall-of-fame runs
// renamed and kept for good; a folder that cannot be made says why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "machine/headless/verify.h"
#include "machine/replay_host/replay_folder.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

using namespace quelm;
using namespace quelm::test;

namespace {

// A fixed start time, so the tests can spell out whole file names: each field is padded to its
// width, and 8:32:33 on 22 December 2026 becomes 20261222-083233.
const LocalTime START{2026, 12, 22, 8, 32, 33};

// The stream is a temporary, closed when the statement ends, so the file is on disk before the
// next call lists the folder. The folder must exist already: a failed open goes unreported here.
void touch(const std::string& path) {
    std::ofstream(path) << "x";
}

// The folder is two levels deep and neither level exists yet, so open has to make both. The first
// two runs stay open while the third starts, and their files count among the ordinary ones.
TEST(ReplayFolder, ARunGetsItsOwnFileAndTheLastOnesAreKept) {
    ScratchDir dir;
    const std::string folder = dir / "quelm/replays";
    replay::RunFile first;
    ASSERT_TRUE(first.open(folder, START)) << first.error;
    EXPECT_EQ(first.path(), folder + "/20261222-083233.replay");
    // A second run in the same second writes a file of its own.
    replay::RunFile second;
    ASSERT_TRUE(second.open(folder, START)) << second.error;
    EXPECT_EQ(second.path(), folder + "/20261222-083233_2.replay");

    // 60 older runs and a hall-of-fame one: the oldest ordinary ones go.
    for (int i = 0; i < 60; i++) {
        char name[64];
        std::snprintf(name, sizeof name, "/20250101-00%02d%02d.replay", i / 60, i % 60);
        touch(folder + name);
    }
    // Older than every other file here, so it would be the first to go if hall-of-fame runs were
    // counted with the ordinary ones.
    touch(folder + "/20240101-000000-900-AB.replay");
    touch(folder + "/notes.txt");
    replay::RunFile third;
    ASSERT_TRUE(third.open(folder, LocalTime{2026, 12, 22, 9, 0, 0}));
    const std::vector<std::string> kept = replay::ordinary_replays(folder);
    // An ASSERT, because the lines below index from the end of the list. There are 60 made files
    // and three real runs, 63 in all; the oldest 13, seconds 00 to 12, are gone, so 50 are left
    // and the front is second 13.
    ASSERT_EQ(kept.size(), replay::KEEP);
    EXPECT_EQ(kept.back(), "20261222-090000.replay");
    EXPECT_EQ(kept[kept.size() - 2], "20261222-083233_2.replay");
    EXPECT_EQ(kept.front(), "20250101-000013.replay");
    EXPECT_TRUE(std::filesystem::exists(folder + "/20240101-000000-900-AB.replay"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/notes.txt"));
}

// Plain string order would put _10 before _9, so the number has to be compared as a number. A name
// without one comes first in its second, and _9x is left out because its suffix is not all digits.
TEST(ReplayFolder, RunsOfOneSecondSortByTheirNumber) {
    ScratchDir dir;
    for (const char* n :
         {"20261222-083233_10.replay", "20261222-083233_9.replay", "20261222-083233.replay",
          "20261222-083232_2.replay", "20261222-083233_9x.replay"})
        touch(dir / n);
    EXPECT_EQ(replay::ordinary_replays(dir.path().string()),
              (std::vector<std::string>{"20261222-083232_2.replay", "20261222-083233.replay",
                                        "20261222-083233_9.replay", "20261222-083233_10.replay"}));
}

// Only a higher score renames the file: 1200 gives the first name, 900 changes nothing, 5000
// replaces the name. The dot in A.B becomes an underscore in the file name.
TEST(ReplayFolder, AHallOfFameRunTakesItsBestEntrysName) {
    ScratchDir dir;
    replay::RunFile run;
    ASSERT_TRUE(run.open(dir / "r", START));
    // Written before the first rename, so the contents check at the end shows that the early text
    // moved along with the file.
    std::fputs("QUELM replay 1\n", run.file());
    run.claim({1200, "A.B"});
    EXPECT_EQ(run.path(), dir / "r/20261222-083233-1200-A_B.replay");
    run.claim({900, "LOW"}); // a lesser entry of a later game: the name stays
    EXPECT_EQ(run.path(), dir / "r/20261222-083233-1200-A_B.replay");
    run.claim({5000, "TOP"});
    EXPECT_EQ(run.path(), dir / "r/20261222-083233-5000-TOP.replay");
    replay::FileName name; // what --verify reads from it
    ASSERT_TRUE(replay::parse_file_name(run.path(), name));
    EXPECT_TRUE(name.claimed);
    EXPECT_EQ(name.claim.score, 5000u);
    EXPECT_EQ(name.claim.initials, "TOP");
    // The file goes on being written under its new name.
    std::fputs("input\n", run.file());
    // The contents are read back by path while the run still holds the file open, so text left in
    // the stdio buffer would be missing.
    std::fflush(run.file());
    EXPECT_EQ(test::contents(run.path()), "QUELM replay 1\ninput\n");
    EXPECT_TRUE(replay::ordinary_replays(dir / "r").empty());
}

// A plain file stands where a parent folder is needed, so making the folder fails whatever the
// user's permissions are. The error must name the folder, and file() stays null after the failed
// open.
TEST(ReplayFolder, AFolderThatCannotBeMadeSaysWhy) {
    ScratchDir dir;
    touch(dir / "file");
    replay::RunFile run;
    EXPECT_FALSE(run.open(dir / "file/replays", START));
    EXPECT_NE(run.error.find(dir / "file/replays"), std::string::npos) << run.error;
    EXPECT_EQ(run.file(), nullptr);
}

// "on" and "off" win over the setting, each tried against its opposite. An unset variable leaves
// the choice to the setting, and an unknown value does not turn recording on.
TEST(ReplayFolder, TheSettingAndTheEnvironmentTurnRecordingOnOrOff) {
    ScopedEnv env("QUELM_REPLAYS", nullptr);
    struct Case {
        const char* value; // nullptr: not set
        bool setting, wanted;
    };
    for (const Case c :
         {Case{nullptr, true, true}, Case{nullptr, false, false}, Case{"off", true, false},
          Case{"on", false, true}, Case{"other", false, false}}) {
        env.set(c.value);
        EXPECT_EQ(replay::recording_wanted(c.setting), c.wanted)
            << (c.value ? c.value : "unset") << " with the setting " << c.setting;
    }
}

TEST(ReplayFolder, IsInTheDataFolderAndNowhereWithoutOne) {
    // Both variables are set at first, so the first check also shows that XDG_DATA_HOME goes
    // before HOME.
    ScopedEnv xdg("XDG_DATA_HOME", "/data"), home("HOME", "/home/p");
    EXPECT_EQ(replay::default_folder(), "/data/quelm/replays");
    xdg.set(nullptr);
    home.set(nullptr);
    EXPECT_EQ(replay::default_folder(), "");
}

// Every name a run gives its file, and the names --verify reads a claim from.
TEST(ReplayFileName, TellsTheStartTheRunAndTheClaim) {
    // The defaults let a row that does not parse give only its name and false. A run of 0 means no
    // number after the start. as_written judges the start and the number only, so a bad claim
    // leaves it true; such a claim still counts as claimed, with score 0 and no initials.
    struct Case {
        const char* name;
        bool parses;
        bool as_written = false;
        const char* start = "";
        unsigned long run = 0;
        bool claimed = false;
        uint32_t score = 0;
        const char* initials = "";
        bool bad_claim = false;
    };
    const char* const S = "20261222-083233";
    // In 20261222-083233_2-90-.replay the start is the first 15 characters, the run is 2, the
    // score 90 and the initials empty. 4294967295 is the largest score a uint32_t holds; one more
    // is a bad claim, not a wrap to 0. Signs and blanks before the digits are refused too, though
    // strtoul would take them.
    const Case cases[] = {
        // As runs write them.
        {"20261222-083233.replay", true, true, S, 0, false, 0, ""},
        {"/x/20261222-083233.replay", true, true, S, 0, false, 0, ""},
        {"20261222-083233_2.replay", true, true, S, 2, false, 0, ""},
        {"20261222-083233_12.replay", true, true, S, 12, false, 0, ""},
        {"/x/20261222-083233-12345-AB.replay", true, true, S, 0, true, 12345, "AB"},
        {"20261222-083233_2-90-.replay", true, true, S, 2, true, 90, ""},
        {"20261222-083233-90-A_B.replay", true, true, S, 0, true, 90, "A_B"},
        {"20261222-083233-4294967295-AB.replay", true, true, S, 0, true, 4294967295u, "AB"},
        // A claim's initials are all that follows its score.
        {"20261222-083233-90-A-B.replay", true, true, S, 0, true, 90, "A-B"},
        // Not in digits: no run's name, but its claim is read all the same.
        {"2026122x-083233.replay", true, false, "2026122x-083233", 0, false, 0, ""},
        {"20261222-083233_.replay", true, false, S, 0, false, 0, ""},
        {"20261222-083233_2x.replay", true, false, S, 2, false, 0, ""},
        {"abcdefgh-ijklmn-90-AB.replay", true, false, "abcdefgh-ijklmn", 0, true, 90, "AB"},
        {"20261222-083233_x-90-AB.replay", true, false, S, 0, true, 90, "AB"},
        // A claim that is no score: read as one that cannot hold.
        {"20261222-083233-x9-AB.replay", true, true, S, 0, true, 0, "", true},
        {"20261222-083233--AB.replay", true, true, S, 0, true, 0, "", true},
        {"20261222-083233--9999-AB.replay", true, true, S, 0, true, 0, "", true},
        {"20261222-083233-+9999-AB.replay", true, true, S, 0, true, 0, "", true},
        {"20261222-083233- 9999-AB.replay", true, true, S, 0, true, 0, "", true},
        {"20261222-083233-90.replay", true, true, S, 0, true, 0, "", true},
        {"20261222-083233-.replay", true, true, S, 0, true, 0, "", true},
        {"20261222-083233-4294967296-AB.replay", true, true, S, 0, true, 0, "", true},
        {"20261222-083233_2-99999999999-AB.replay", true, true, S, 2, true, 0, "", true},
        // No replay's name.
        {"20261222-083233-90-AB.txt", false},
        {"20261222-083233", false},
        {"20261222-08323.replay", false},
        {"20261222_083233.replay", false},
        {"20261222-083233x.replay", false},
        {"/x.replay/notes", false},
    };
    for (const Case& c : cases) {
        // A fresh result for each name, so no field can pass on a value left by the row before.
        replay::FileName n;
        ASSERT_EQ(replay::parse_file_name(c.name, n), c.parses) << c.name;
        if (!c.parses) continue;
        EXPECT_EQ(n.as_written, c.as_written) << c.name;
        EXPECT_EQ(n.start, c.start) << c.name;
        EXPECT_EQ(n.run, c.run) << c.name;
        EXPECT_EQ(n.claimed, c.claimed) << c.name;
        EXPECT_EQ(n.claim.score, c.score) << c.name;
        EXPECT_EQ(n.claim.initials, c.initials) << c.name;
        EXPECT_EQ(n.bad_claim, c.bad_claim) << c.name;
        // --verify refuses such a name before it plays a thing.
        EXPECT_EQ(verify::read_name(c.name).malformed, c.bad_claim) << c.name;
    }
    // Each character is replaced on its own: the slash and the blank side by side give two
    // underscores, not one.
    EXPECT_EQ(replay::file_name_initials("A.B/ 9"), "A_B__9");
}

} // namespace
