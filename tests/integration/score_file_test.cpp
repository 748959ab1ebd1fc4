// The score file under stress from outside: several games saving at once, and
// writers killed part-way through.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "game.h"
#include "machine/headless/headless.h"
#include "machine/host/host.h"
#include "support/scratch_dir.h"

using namespace quelm;
using namespace quelm::test;
namespace fs = std::filesystem;

namespace {

size_t temp_files(const fs::path& folder) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".tmp") n++;
    return n;
}

// Games that all read the table before any of them saves, then all save at
// once: without the lock and the second read, every save but the last is lost.
TEST(ScoreFileStress, GamesSavingAtOnceAllKeepTheirEntries) {
    ScratchDir dir;
    const std::string file = dir / "quelm.SCR";
    constexpr int GAMES = 6;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> games;
    for (int k = 0; k < GAMES; k++) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(go[1]);
            HeadlessMachine m;
            Game g(m);
            g.scrn.init_scrn();
            std::strcpy(g.prog.score_file, file.c_str());
            g.score.init_score(); // reads the table
            char c;
            if (read(go[0], &c, 1) != 0) _exit(3); // until the pipe is closed
            g.round = static_cast<uint16_t>(k + 1);
            g.score.score = 1000u * static_cast<uint32_t>(k + 1);
            // The initials, one key a poll of the entry.
            const uint64_t from = m.now();
            m.on_tick = [&m, from, k](uint64_t t) {
                if (t == from + 3) m.type_char(static_cast<uint8_t>('a' + k));
                if (t == from + 6) m.type_char('\r');
            };
            _exit(g.hof.add_hall_of_fame() == 1 ? 0 : 4);
        }
        games.push_back(child);
    }
    close(go[0]);
    usleep(200000); // every game has read the table
    close(go[1]);
    for (const pid_t p : games) {
        int status = 0;
        ASSERT_EQ(waitpid(p, &status, 0), p);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string bytes = contents(file);
    ASSERT_EQ(bytes.size(), HOF_BYTES);
    uint8_t raw[HOF_BYTES];
    std::memcpy(raw, bytes.data(), HOF_BYTES);
    HOFREC table[HOF_PLACES];
    unpack_hof(raw, table);
    for (int k = 0; k < GAMES; k++) {
        const HOFREC& e = table[GAMES - 1 - k]; // best first
        EXPECT_EQ(e.score, 1000u * static_cast<uint32_t>(k + 1)) << "place " << GAMES - 1 - k;
        EXPECT_EQ(e.name[0], 'A' + k);
        EXPECT_EQ(e.round, k + 1);
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(table[GAMES].name)), "NONAME");
    EXPECT_EQ(temp_files(dir.path()), 0u);
}

// A writer saving again and again, each time a table of one byte value, made
// large so that a write takes a while; killed from outside at random moments.
// The file is always one whole table, and the next save clears what the
// killed one left.
TEST(ScoreFileStress, AKilledWriteLeavesTheOldTableOrTheNewOne) {
    ScratchDir dir;
    const std::string file = dir / "quelm.SCR";
    constexpr size_t SIZE = size_t{4} << 20;
    auto table = [](int version) {
        return std::string(SIZE, static_cast<char>('A' + version % 26));
    };
    ASSERT_TRUE(host::write_file(file, table(0).data(), SIZE));
    std::mt19937 rng(9);
    int left_behind = 0, kills = 0;
    for (int round = 0; round < 30; round++) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int v = 1;; v++) {
                host::FileLock lock(file);
                host::write_file(file, table(v).data(), SIZE);
            }
        }
        usleep(std::uniform_int_distribution<unsigned>(1000, 60000)(rng));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        kills++;
        const std::string now = contents(file);
        ASSERT_EQ(now.size(), SIZE) << "round " << round;
        ASSERT_EQ(now.find_first_not_of(now[0]), std::string::npos) << "round " << round;
        left_behind += temp_files(dir.path()) > 0 ? 1 : 0;
        {
            host::FileLock lock(file);
            EXPECT_TRUE(lock.held());
            EXPECT_EQ(temp_files(dir.path()), 0u) << "round " << round;
        }
    }
    std::printf("%d kills, %d left a temporary file that the next lock removed\n", kills,
                left_behind);
}

} // namespace
