// The score file on the host's disk: read whole, replaced whole, and kept
// where a player set it up (its permissions, a link to it, a read-only folder).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "machine/headless/headless.h"
#include "machine/host/host.h"
#include "machine/host/host_machine.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

using namespace quelm;
using namespace quelm::test;
namespace fs = std::filesystem;

namespace {

// XDG_DATA_HOME wins when it is absolute and gets "/quelm" added. Otherwise an absolute HOME gets
// "/.local/share/quelm", and with neither the answer is an empty string. The second half checks
// that user_file builds on that answer and makes the folder on the way.
TEST(HostFolders, TheDataFolderIsAnAbsoluteXdgDataHomesOrTheHomes) {
    ScopedEnv xdg("XDG_DATA_HOME"), home("HOME");
    struct Case {
        const char *xdg, *home; // nullptr: not set
        const char* folder;
    };
    // The relative value "data" shows both outcomes: with HOME at /home/p it is passed over for
    // /home/p/.local/share/quelm, and with HOME unset nothing is left, so "" comes back. A
    // relative HOME counts as none too.
    const Case cases[] = {
        {"/x/data", "/home/p", "/x/data/quelm"},
        {"/x/data", nullptr, "/x/data/quelm"},
        {nullptr, "/home/p", "/home/p/.local/share/quelm"},
        {"", "/home/p", "/home/p/.local/share/quelm"},
        {"data", "/home/p", "/home/p/.local/share/quelm"}, // relative: ignored
        {"data", nullptr, ""},
        {nullptr, "home/p", ""},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        xdg.set(c.xdg);
        home.set(c.home);
        EXPECT_EQ(host::data_folder(), c.folder)
            << (c.xdg ? c.xdg : "unset") << ", " << (c.home ? c.home : "unset");
    }

    // A file in it: the folder is made for it, unless there is none to make.
    ScratchDir dir;
    // HOME is still unset from the last row of the table, so the scratch folder named here is the
    // one place the file can go.
    xdg.set((dir / "data").c_str());
    EXPECT_EQ(host::user_file("quelm.SCR"), dir / "data/quelm/quelm.SCR");
    EXPECT_TRUE(fs::is_directory(dir / "data/quelm"));
    // With both variables unset there must be no path at all. A bare "quelm.SCR" would land in
    // whatever folder the program was started from.
    xdg.set(nullptr);
    EXPECT_EQ(host::user_file("quelm.SCR"), "");
}

// The result is either the count of bytes read or one of the Machine::FILE_ codes, so a caller can
// start a new table on "missing" without taking an unreadable one for it.
TEST(HostFile, ReadTellsAMissingFileFromOneThatCannotBeRead) {
    ScratchDir dir;
    char buf[16];
    EXPECT_EQ(host::read_file(dir / "none", buf, sizeof buf), Machine::FILE_MISSING);
    // Here the folder on the way is absent as well, and that still counts as a missing file, not
    // as an unreadable one.
    EXPECT_EQ(host::read_file(dir / "none/deeper", buf, sizeof buf), Machine::FILE_MISSING);
    fs::create_directory(dir / "folder");
    EXPECT_EQ(host::read_file(dir / "folder", buf, sizeof buf), Machine::FILE_UNREADABLE);
    std::ofstream(dir / "f") << "0123456789abcdefXYZ";
    EXPECT_EQ(host::read_file(dir / "f", buf, sizeof buf), 16); // no more than asked for
    // The 16 bytes fill the buffer and leave no terminator, so the string is built with an
    // explicit length.
    EXPECT_EQ(std::string(buf, 16), "0123456789abcdef");
}

TEST(HostFile, AWriteReplacesTheFileAndLeavesNothingBeside) {
    ScratchDir dir;
    const std::string f = dir / "Q.SCR";
    ASSERT_TRUE(host::write_file(f, "first", 5));
    // The second text is shorter on purpose: written over "first" without cutting the file, it
    // would leave "2ndst".
    ASSERT_TRUE(host::write_file(f, "2nd", 3));
    EXPECT_EQ(contents(f), "2nd");
    // A file made afresh need not have this mode (0640), so a write that swaps in a new file has
    // to carry the old one's permissions over.
    fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(host::write_file(f, "third", 5));
    EXPECT_EQ(fs::status(f).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Counts the folder's entries: Q.SCR alone gives 1, and a forgotten temporary file would make
    // it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Runs `body` in a child process; returns what it returned ("" when it held).
std::string in_child(const std::function<std::string()>& body) {
    // The result travels back as text through a pipe, because a gtest failure recorded in the
    // child would be lost with the child's memory.
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        const std::string what = body();
        // The child leaves by _exit on both paths. Returning would let it run the rest of the
        // suite a second time and destroy its copies of the test's objects, which stand for the
        // same files as the parent's.
        if (write(out[1], what.data(), what.size()) < 0) _exit(2);
        _exit(0);
    }
    // The parent has to close its own write end, or the read loop below would never see the end of
    // the pipe and would hang.
    close(out[1]);
    std::string what;
    char buf[512];
    // The pipe is drained before waitpid. The other way round, a message larger than the pipe's
    // buffer would block the child in write while the parent waited for it.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        what.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    // An empty text means success, so a child that crashed or could not write must not pass for
    // one. If fork failed, the loop above ended at once, as no writer was left, and this reports
    // it.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return "the child failed";
    return what;
}

// Runs `body` as the ordinary user "nobody" in a child process when the suite
// runs as root (permissions do not hold back the super-user), else here.
std::string as_ordinary_user(const ScratchDir& dir, const std::function<std::string()>& body) {
    if (geteuid() != 0) return body();
    return in_child([&]() -> std::string {
        const uid_t nobody = 65534;
        // The order matters: giving the folder away and changing the group both need root, which
        // setuid gives up. The folder must belong to the new user, since the cases create files in
        // it and change its permissions.
        if (chown(dir.path().c_str(), nobody, nobody) != 0 || setgid(nobody) != 0 ||
            setuid(nobody) != 0)
            return "could not become nobody";
        return body();
    });
}

// One kind of thing the score file's name can stand for.
struct FileCase {
    // More than a label: the loop looks for "device" in it to decide on skipping, and for exactly
    // "no folder" to choose the path, so a rewording can change how a case runs.
    const char* what;
    bool ordinary_user;                           // run as "nobody" when the suite is root
    std::function<void(const ScratchDir&)> setup; // makes what dir/Q.SCR is
    // The byte count of what setup wrote, such as 3 for "old", or a Machine::FILE_ code.
    long read;                                    // what read_file gives
    std::string refused;                          // the write's reason, "" when it writes
    // Checked after the write, whether it went through or was refused.
    std::function<bool(const ScratchDir&)> holds; // afterwards
};

// Reads, writes "new", and checks what must hold; "" when all of it did.
std::string check_file(const FileCase& c, const ScratchDir& dir, const std::string& file) {
    // Larger than the longest table in the cases (18 bytes), so a read gives the file's full
    // length.
    char buf[64];
    std::string failed;
    const long got = host::read_file(file, buf, sizeof buf);
    // Findings are gathered as text instead of checked with EXPECT, as this may be running in a
    // child process.
    if (got != c.read) failed += "read gave " + std::to_string(got) + "; ";
    std::string why;
    const bool written = host::write_file(file, "new", 3, &why);
    // An empty c.refused means the write should succeed. So "written" is noted when a refusal was
    // due, and "refused: " with the reason when the write should have gone through.
    if (written != c.refused.empty()) failed += written ? "written; " : "refused: " + why + "; ";
    if (!written && why != c.refused) failed += "the reason was \"" + why + "\"; ";
    if (!c.holds(dir)) failed += "what must hold does not; ";
    std::error_code ec;
    // The search goes into subfolders because a write through a link may leave its temporary file
    // beside the target, such as in real/, and not beside the link.
    for (const auto& e : fs::recursive_directory_iterator(dir.path(), ec))
        if (e.path().extension() == ".tmp") failed += "left " + e.path().string() + "; ";
    return failed;
}

// Every kind of thing a score file's name can stand for, and what a read and
// a write do with it. A write that is refused leaves the thing as it was.
TEST(HostFile, WhatTheScoreFileMayBe) {
    auto is_text = [](const std::string& path, const std::string& text) {
        return contents(path) == text;
    };
    auto is_null_device = [](const std::string& path) {
        // lstat does not follow links, so a link put in the node's place would not pass for the
        // node.
        struct stat st {};
        return lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3);
    };
    const bool root = geteuid() == 0;
    // Each row gives the label, the user, the setup, the read's result, the refusal and the final
    // check. The lambdas hold the helpers above by reference, so the table must not outlive them.
    const FileCase cases[] = {
        {"a regular file", false, [](const ScratchDir& d) { std::ofstream(d / "Q.SCR") << "old"; },
         3, "", [&](const ScratchDir& d) { return is_text(d / "Q.SCR", "new"); }},
        {"no file", false, [](const ScratchDir&) {}, Machine::FILE_MISSING, "",
         [&](const ScratchDir& d) {
             return fs::is_regular_file(fs::symlink_status(d / "Q.SCR")) &&
                    is_text(d / "Q.SCR", "new");
         }},
        {"a link to a file elsewhere", false,
         [](const ScratchDir& d) {
             // The link's target is relative, so it is resolved from the folder the link is in,
             // not from the working directory.
             fs::create_directory(d / "real");
             std::ofstream(d / "real/Q.SCR") << "old";
             fs::create_symlink("real/Q.SCR", d / "Q.SCR");
         },
         3, "",
         [&](const ScratchDir& d) {
             // Both halves are needed: renaming a new file over the link would turn Q.SCR into a
             // regular file and leave real/Q.SCR with "old".
             return fs::is_symlink(d / "Q.SCR") && is_text(d / "real/Q.SCR", "new");
         }},
        {"a dangling link", false,
         [](const ScratchDir& d) {
             // Only the target's folder exists. The read finds nothing, and the write has to
             // create the target through the link.
             fs::create_directory(d / "real");
             fs::create_symlink("real/Q.SCR", d / "Q.SCR");
         },
         Machine::FILE_MISSING, "",
         [&](const ScratchDir& d) {
             return fs::is_symlink(d / "Q.SCR") && is_text(d / "real/Q.SCR", "new");
         }},
        {"a link to a link to a file", false,
         [](const ScratchDir& d) {
             std::ofstream(d / "real") << "old";
             fs::create_symlink("real", d / "middle");
             fs::create_symlink(d / "middle", d / "Q.SCR");
         },
         3, "",
         [&](const ScratchDir& d) {
             // Q.SCR leads to middle and middle to real. The write must go to the end of the
             // chain, so stopping after one step would replace middle.
             return fs::is_symlink(d / "Q.SCR") && fs::is_symlink(d / "middle") &&
                    is_text(d / "real", "new");
         }},
        {"a link to itself", false,
         [](const ScratchDir& d) { fs::create_symlink("Q.SCR", d / "Q.SCR"); },
         Machine::FILE_UNREADABLE, "Too many levels of symbolic links",
         [](const ScratchDir& d) { return fs::is_symlink(d / "Q.SCR"); }},
        {"a folder", false, [](const ScratchDir& d) { fs::create_directories(d / "Q.SCR/keep"); },
         Machine::FILE_UNREADABLE, "it is a folder",
         [](const ScratchDir& d) { return fs::is_directory(d / "Q.SCR/keep"); }},
        {"a FIFO (never waited on)", false,
         [](const ScratchDir& d) { mkfifo((d / "Q.SCR").c_str(), 0666); }, Machine::FILE_UNREADABLE,
         "it is a FIFO", [](const ScratchDir& d) { return fs::is_fifo(d / "Q.SCR"); }},
        {"a device node", false,
         [](const ScratchDir& d) { mknod((d / "Q.SCR").c_str(), S_IFCHR | 0666, makedev(1, 3)); },
         Machine::FILE_UNREADABLE, "it is a device",
         [&](const ScratchDir& d) { return is_null_device(d / "Q.SCR"); }},
        {"a link to a device node", false,
         [&](const ScratchDir& d) {
             fs::create_directory(d / "else");
             mknod((d / "else/mynull").c_str(), S_IFCHR | 0666, makedev(1, 3));
             fs::create_symlink("else/mynull", d / "Q.SCR");
         },
         Machine::FILE_UNREADABLE, "it is a device",
         [&](const ScratchDir& d) {
             return fs::is_symlink(d / "Q.SCR") && is_null_device(d / "else/mynull");
         }},
        {root ? "a read-only file, as root" : "a read-only file", false,
         [](const ScratchDir& d) {
             // Mode bits do not stop root from writing, so when the suite runs as root the refusal
             // has to come from write_file looking at the mode itself.
             std::ofstream(d / "Q.SCR") << "old";
             fs::permissions(d / "Q.SCR", fs::perms::owner_read | fs::perms::group_read);
         },
         3, "it is read-only", [&](const ScratchDir& d) { return is_text(d / "Q.SCR", "old"); }},
        {"a read-only file, as an ordinary user", true,
         [](const ScratchDir& d) {
             std::ofstream(d / "Q.SCR") << "old";
             fs::permissions(d / "Q.SCR", fs::perms::owner_read);
         },
         3, "it is read-only", [&](const ScratchDir& d) { return is_text(d / "Q.SCR", "old"); }},
        {"a file the player may not read", true,
         [](const ScratchDir& d) {
             // The file can be written but not read, and the write is still refused. The check
             // afterwards goes by size, which needs no read permission on the file.
             std::ofstream(d / "Q.SCR") << "old";
             fs::permissions(d / "Q.SCR", fs::perms::owner_write);
         },
         Machine::FILE_UNREADABLE, "it cannot be read: Permission denied",
         [&](const ScratchDir& d) { return fs::file_size(d / "Q.SCR") == 3; }},
        {"a writable file in a read-only folder (rewritten in place)", true,
         [](const ScratchDir& d) {
             // Without write permission on the folder no new file can be made or renamed there, so
             // the old one is written over. It must also be cut from 18 bytes to 3, or it would
             // read "newonger old table".
             std::ofstream(d / "Q.SCR") << "a longer old table";
             fs::permissions(d.path(), fs::perms::owner_read | fs::perms::owner_exec);
         },
         18, "", [&](const ScratchDir& d) { return is_text(d / "Q.SCR", "new"); }},
        {"no file in a read-only folder", true,
         [](const ScratchDir& d) {
             fs::permissions(d.path(), fs::perms::owner_read | fs::perms::owner_exec);
         },
         Machine::FILE_MISSING, "Permission denied",
         [](const ScratchDir& d) { return !fs::exists(d / "Q.SCR"); }},
        {"no folder", false, [](const ScratchDir&) {}, Machine::FILE_MISSING,
         "No such file or directory", [](const ScratchDir& d) { return !fs::exists(d / "gone"); }},
    };
    for (const FileCase& c : cases) {
        if (!root && std::string(c.what).find("device") != std::string::npos) {
            std::printf("skipped \"%s\": mknod needs root\n", c.what);
            continue;
        }
        // A new folder for each case, so that changed owners and permissions do not reach the next
        // one.
        ScratchDir dir;
        const std::string file =
            std::string(c.what) == "no folder" ? dir / "gone/Q.SCR" : dir / "Q.SCR";
        const std::string failed = [&]() -> std::string {
            if (c.ordinary_user) {
                // The folder is the user's own, as their data folder would be.
                return as_ordinary_user(dir, [&]() -> std::string {
                    // Setup runs after the change of user, so the files belong to "nobody" and
                    // their owner permissions are the ones that apply.
                    c.setup(dir);
                    return check_file(c, dir, file);
                });
            }
            c.setup(dir);
            return check_file(c, dir, file);
        }();
        EXPECT_EQ(failed, "") << c.what;
    }
}

// Runs `body` in a child process with a small file system of its own (16 KiB)
// mounted at `mnt`, in a mount namespace of the child's own (a user namespace
// too when not root); "SKIP ..." where the system allows none.
std::string in_small_file_system(const std::string& mnt, const std::function<std::string()>& body) {
    fs::create_directory(mnt);
    return in_child([&]() -> std::string {
        // Mounting needs a privilege an ordinary user lacks; inside a user namespace of its own
        // the child has it.
        const int flags = geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
        if (unshare(flags) != 0)
            return std::string("SKIP no mount namespace: ") + std::strerror(errno);
        // The mounts are made private first, or the new one could spread to the rest of the
        // system. The tmpfs goes away with the child, so nothing has to unmount it.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=16k") != 0)
            return std::string("SKIP cannot mount a tmpfs: ") + std::strerror(errno);
        return body();
    });
}

// A full disk, then a read-only one: the write fails, says so, and the old
// table and nothing else is left.
TEST(HostFile, AFullOrReadOnlyFileSystemKeepsTheOldTable) {
    ScratchDir dir;
    const std::string mnt = dir / "small";
    const std::string what = in_small_file_system(mnt, [&]() -> std::string {
        const std::string file = mnt + "/Q.SCR";
        const std::string old(140, 'o');
        if (!host::write_file(file, old.data(), old.size())) return "no first table";
        {
            // The inner block closes the filler before the table is written. The loop offers 64
            // blocks of 4 KiB, 256 KiB against a limit of 16, and stops at the first write that
            // fails.
            std::ofstream filler(mnt + "/filler", std::ios::binary);
            const std::string block(4096, 'x');
            for (int i = 0; i < 64 && filler; i++) filler.write(block.data(), block.size());
        }
        std::string why;
        const std::string table(140, 'n');
        std::string failed;
        if (host::write_file(file, table.data(), table.size(), &why)) failed += "written; ";
        if (why != "No space left on device") failed += "the reason was \"" + why + "\"; ";
        if (contents(file) != old) failed += "the old table is gone; ";
        // The two entries are Q.SCR and the filler.
        if (std::distance(fs::directory_iterator(mnt), fs::directory_iterator()) != 2)
            failed += "something was left beside it; ";
        // The same file system made read-only.
        fs::remove(mnt + "/filler");
        // The filler is gone by now, so there is room again and only the read-only flag can make
        // the next write fail.
        if (mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=16k") != 0)
            return failed + "cannot remount read-only: " + std::strerror(errno);
        if (host::write_file(file, table.data(), table.size(), &why))
            failed += "written read-only; ";
        // `why` still held the full disk's reason before the second write, so this also shows that
        // a new refusal replaces the old text.
        if (why != "Read-only file system") failed += "read-only: the reason was \"" + why + "\"; ";
        if (contents(file) != old) failed += "the old table is gone from the read-only one; ";
        return failed;
    });
    // The skip is declared here, in the parent, where gtest can record it; substr(5) drops the
    // "SKIP " mark.
    if (what.rfind("SKIP ", 0) == 0) GTEST_SKIP() << what.substr(5);
    EXPECT_EQ(what, "");
}

// Lines appended until the disk is full: the file ends with the last line
// that went in whole, never inside one, and what follows goes nowhere.
TEST(HostFile, LinesAppendedToAFullDiskEndWithAWholeOne) {
    ScratchDir dir;
    const std::string mnt = dir / "small";
    const std::string what = in_small_file_system(mnt, [&]() -> std::string {
        std::string text;
        // The lines run "0 scan 1E", "7919 scan 1E", "15838 scan 1E" and so on, to at least 40000
        // bytes, more than twice what the file system holds.
        for (int i = 0; text.size() < 40000; i++) text += std::to_string(i * 7919) + " scan 1E\n";
        const std::string file = mnt + "/run.replay";
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return "cannot make the file";
        // Byte 100 falls inside the line "55433 scan 1E", so the first call ends in mid-line and
        // the second supplies the rest. The two must join without a gap.
        const bool first = host::append_whole_lines(fd, text.substr(0, 100));
        const bool rest = host::append_whole_lines(fd, text.substr(100));
        // This line is short enough that it might fit in the space left by a cut-off one. It must
        // be refused all the same, or it would follow a gap in the record.
        const bool after = host::append_whole_lines(fd, "99 scan 9E\n");
        close(fd);
        const std::string kept = contents(file);
        std::string failed;
        if (!first) failed += "the first lines were not written; ";
        if (rest || after) failed += "a full disk took them all; ";
        // What was kept must be an exact beginning of the text. The size test comes first, so
        // back() is not called on an empty string.
        if (kept.size() < 100 || kept.back() != '\n' || text.compare(0, kept.size(), kept) != 0)
            failed += "the file ends in a cut line (" + std::to_string(kept.size()) + " bytes); ";
        return failed;
    });
    if (what.rfind("SKIP ", 0) == 0) GTEST_SKIP() << what.substr(5);
    EXPECT_EQ(what, "");
}

// The machine's score file, where the data folder gives it no place (no
// home, a folder name too long for the game): the path beside the program
// the game falls back to is never read or written, and the save says why.
class FilesOfTheRealGame : public HeadlessMachine {
protected:
    // Answers by what is on the disk at the moment of the call, so it matters that the test asks
    // can_keep_file before it puts a file there.
    bool keeps_beside(const std::string& path) override { return host::file_present(path); }
};

TEST(HostFilesMachine, ThePathBesideTheProgramItWasToldNotToUseIsNeverWritten) {
    ScratchDir dir;
    ScopedEnv xdg("XDG_DATA_HOME"), home("HOME", nullptr);
    const std::string beside = dir / "game/quelm.SCR";
    fs::create_directory(dir / "game");
    const std::string table(140, 't');
    struct Case {
        std::string data_home; // "": unset
        const char* why;
    };
    // 250 letters are still a valid folder name, but "/quelm/quelm.SCR" adds 16, so the path
    // passes 256 characters even before the scratch folder's own part is counted.
    const Case cases[] = {
        {"", "no data folder"},
        {dir / std::string(250, 'd'), "too long a name for the game"},
    };
    for (const Case& c : cases) {
        xdg.set(c.data_home.empty() ? nullptr : c.data_home.c_str());
        FilesOfTheRealGame m;
        ASSERT_FALSE(m.can_keep_file(beside));
        const std::string user = m.user_file("quelm.SCR");
        ASSERT_TRUE(user.empty() || user.size() >= 256) << user; // the game keeps `beside`
        std::ofstream(beside) << "a table another game left";
        char buf[140];
        // The file is there, yet it is reported missing: the earlier "no" from can_keep_file holds
        // although a file has appeared since.
        EXPECT_EQ(m.read_file(beside, buf, sizeof buf), Machine::FILE_MISSING);
        // The capture spans lock, write and unlock, so the message counts whichever of the three
        // prints it.
        testing::internal::CaptureStderr();
        m.lock_file(beside);
        EXPECT_FALSE(m.write_file(beside, table.data(), table.size()));
        m.unlock_file(beside);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("the hall of fame is not kept: "), std::string::npos) << said;
        EXPECT_NE(said.find(c.why), std::string::npos) << said;
        EXPECT_EQ(contents(beside), "a table another game left");
        // The next case needs the place beside the program empty again when it asks can_keep_file.
        fs::remove(beside);
    }

    // With a place in the data folder, that is where the file goes.
    xdg.set((dir / "data").c_str());
    // A new machine, so that nothing the earlier ones were told carries over.
    FilesOfTheRealGame m;
    ASSERT_FALSE(m.can_keep_file(beside));
    const std::string user = m.user_file("quelm.SCR");
    EXPECT_EQ(user, dir / "data/quelm/quelm.SCR");
    EXPECT_TRUE(m.write_file(user, table.data(), table.size()));
    EXPECT_EQ(contents(user), table);
}

// Missing folders are made along the whole path, and links to folders are followed. A file or a
// dangling link anywhere on the path stops it with ENOTDIR.
TEST(HostFolders, MadeOnlyWhereAFolderCanBe) {
    ScratchDir dir;
    EXPECT_TRUE(host::make_folders(dir / "a/b/c", 0700));
    struct stat st {};
    ASSERT_EQ(stat((dir / "a/b/c").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::create_directory_symlink(dir / "a", dir / "link");
    // The path runs through the link into a/b, which exists already, so only d is left to make.
    EXPECT_TRUE(host::make_folders(dir / "link/b/d"));
    std::ofstream(dir / "file") << "x";
    fs::create_directory_symlink(dir / "nowhere", dir / "dangling");
    for (const char* bad : {"file", "file/sub", "dangling", "dangling/sub"}) {
        // Calls that succeed need not clear errno, so an ENOTDIR left from the round before could
        // pass for this one's.
        errno = 0;
        EXPECT_FALSE(host::make_folders(dir / bad)) << bad;
        // mkdir alone would say EEXIST for "file" and "dangling", so make_folders has to look at
        // what holds the name and set this error itself.
        EXPECT_EQ(errno, ENOTDIR) << bad;
    }
    // The refusal must also leave the dangling link's target unmade.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

} // namespace
