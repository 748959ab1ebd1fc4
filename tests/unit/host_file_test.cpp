// The score file on the host's disk: read whole, replaced whole, and kept
// where a player set it up (its permissions, a link to it, a read-only folder).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "machine/host.h"
#include "support/scratch_dir.h"

using namespace quelm;
using namespace quelm::test;
namespace fs = std::filesystem;

namespace {

std::string contents(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(HostFile, ReadTellsAMissingFileFromOneThatCannotBeRead) {
    ScratchDir dir;
    char buf[16];
    EXPECT_EQ(host::read_file(dir / "none", buf, sizeof buf), Machine::FILE_MISSING);
    EXPECT_EQ(host::read_file(dir / "none/deeper", buf, sizeof buf), Machine::FILE_MISSING);
    fs::create_directory(dir / "folder");
    EXPECT_EQ(host::read_file(dir / "folder", buf, sizeof buf), Machine::FILE_UNREADABLE);
    std::ofstream(dir / "f") << "0123456789abcdefXYZ";
    EXPECT_EQ(host::read_file(dir / "f", buf, sizeof buf), 16); // no more than asked for
    EXPECT_EQ(std::string(buf, 16), "0123456789abcdef");
}

TEST(HostFile, AWriteReplacesTheFileAndLeavesNothingBeside) {
    ScratchDir dir;
    const std::string f = dir / "Q.SCR";
    ASSERT_TRUE(host::write_file(f, "first", 5));
    ASSERT_TRUE(host::write_file(f, "2nd", 3));
    EXPECT_EQ(contents(f), "2nd");
    fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(host::write_file(f, "third", 5));
    EXPECT_EQ(fs::status(f).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(HostFile, ALinkToTheFileStaysALink) {
    ScratchDir dir;
    fs::create_directory(dir / "real");
    const std::string target = dir / "real/Q.SCR";
    std::ofstream(target) << "old";
    fs::create_symlink(target, dir / "Q.SCR");
    ASSERT_TRUE(host::write_file(dir / "Q.SCR", "new", 3));
    EXPECT_TRUE(fs::is_symlink(dir / "Q.SCR"));
    EXPECT_EQ(contents(target), "new");
}

TEST(HostFile, NoFolderNoFile) {
    ScratchDir dir;
    EXPECT_FALSE(host::write_file(dir / "gone/Q.SCR", "x", 1));
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

// Permissions do not hold back the super-user, and CI runs as root: there the
// body runs in a child process that has become the ordinary user "nobody".
// Returns whether the body held.
bool as_ordinary_user(const ScratchDir& dir, const std::function<bool()>& body) {
    if (geteuid() != 0) return body();
    const pid_t child = fork();
    if (child == 0) {
        const uid_t nobody = 65534;
        if (chown(dir.path().c_str(), nobody, nobody) != 0 || setgid(nobody) != 0 ||
            setuid(nobody) != 0)
            _exit(2);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(HostFile, AReadOnlyFileIsLeftAsItIs) {
    ScratchDir dir;
    EXPECT_TRUE(as_ordinary_user(dir, [&] {
        const std::string f = dir / "Q.SCR";
        std::ofstream(f) << "kept";
        fs::permissions(f, fs::perms::owner_read);
        return !host::write_file(f, "new", 3) && contents(f) == "kept";
    }));
}

TEST(HostFile, AWritableFileInAReadOnlyFolderIsRewrittenInPlace) {
    ScratchDir dir;
    EXPECT_TRUE(as_ordinary_user(dir, [&] {
        const std::string f = dir / "Q.SCR";
        std::ofstream(f) << "a longer old table";
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
        const bool rewritten = host::write_file(f, "new", 3) && contents(f) == "new";
        // A new file cannot be made there at all.
        const bool no_new = !host::write_file(dir / "other.SCR", "x", 1);
        return rewritten && no_new;
    }));
}

} // namespace
