// The replay folder: a file a run, the last ones kept, hall-of-fame runs
// renamed and kept for good; a folder that cannot be made says why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "machine/replay/replay_folder.h"
#include "support/scratch_dir.h"

using namespace quelm;
using namespace quelm::test;

namespace {

const LocalTime START{2026, 12, 22, 8, 32, 33};

void touch(const std::string& path) {
    std::ofstream(path) << "x";
}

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
    touch(folder + "/20240101-000000-900-AB.replay");
    touch(folder + "/notes.txt");
    replay::RunFile third;
    ASSERT_TRUE(third.open(folder, LocalTime{2026, 12, 22, 9, 0, 0}));
    const std::vector<std::string> kept = replay::ordinary_replays(folder);
    ASSERT_EQ(kept.size(), replay::KEEP);
    EXPECT_EQ(kept.back(), "20261222-090000.replay");
    EXPECT_EQ(kept[kept.size() - 2], "20261222-083233_2.replay");
    EXPECT_EQ(kept.front(), "20250101-000013.replay");
    EXPECT_TRUE(std::filesystem::exists(folder + "/20240101-000000-900-AB.replay"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/notes.txt"));
}

TEST(ReplayFolder, AHallOfFameRunTakesItsBestEntrysName) {
    ScratchDir dir;
    replay::RunFile run;
    ASSERT_TRUE(run.open(dir / "r", START));
    std::fputs("QUELM replay 1\n", run.file());
    run.claim({1200, "A.B"});
    EXPECT_EQ(run.path(), dir / "r/20261222-083233-1200-A_B.replay");
    run.claim({900, "LOW"}); // a lesser entry of a later game: the name stays
    EXPECT_EQ(run.path(), dir / "r/20261222-083233-1200-A_B.replay");
    run.claim({5000, "TOP"});
    EXPECT_EQ(run.path(), dir / "r/20261222-083233-5000-TOP.replay");
    // The file goes on being written under its new name.
    std::fputs("input\n", run.file());
    std::fflush(run.file());
    EXPECT_EQ(test::contents(run.path()), "QUELM replay 1\ninput\n");
    EXPECT_TRUE(replay::ordinary_replays(dir / "r").empty());
}

TEST(ReplayFolder, AFolderThatCannotBeMadeSaysWhy) {
    ScratchDir dir;
    touch(dir / "file");
    replay::RunFile run;
    EXPECT_FALSE(run.open(dir / "file/replays", START));
    EXPECT_NE(run.error.find(dir / "file/replays"), std::string::npos) << run.error;
    EXPECT_EQ(run.file(), nullptr);
}

TEST(ReplayFolder, TheSettingAndTheEnvironmentTurnRecordingOnOrOff) {
    const char* was = std::getenv("QUELM_REPLAYS");
    const std::string saved = was ? was : "";
    struct Case {
        const char* value; // nullptr: not set
        bool setting, wanted;
    };
    for (const Case c :
         {Case{nullptr, true, true}, Case{nullptr, false, false}, Case{"off", true, false},
          Case{"on", false, true}, Case{"other", false, false}}) {
        if (c.value)
            setenv("QUELM_REPLAYS", c.value, 1);
        else
            unsetenv("QUELM_REPLAYS");
        EXPECT_EQ(replay::recording_wanted(c.setting), c.wanted)
            << (c.value ? c.value : "unset") << " with the setting " << c.setting;
    }
    if (was)
        setenv("QUELM_REPLAYS", saved.c_str(), 1);
    else
        unsetenv("QUELM_REPLAYS");
}

} // namespace
