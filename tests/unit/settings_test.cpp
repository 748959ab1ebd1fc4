// The settings file: read from a table of files, good and bad; a remembered
// value written back into the player's own text; where the file is.
#include "machine/host/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/host/host.h"
#include "support/scratch_dir.h"

namespace quelm {
namespace {

using test::contents;
using test::ScratchDir;
namespace fs = std::filesystem;

// The load and save tests share this list. Nothing empties it between tests, so a test that checks
// its contents clears it first.
std::vector<std::string> g_warnings;
// Handed to load_settings and save_setting as the place for their warnings. It receives only the
// line itself, so the lines have to go into a global for the test to look at afterwards.
void collect(const std::string& line) {
    g_warnings.push_back(line);
}

struct ParseCase {
    const char* name;
    const char* text;
    // The complete expected result, not just the fields the text mentions, so a line that changes
    // some other setting by mistake also fails the case.
    Settings want;
    std::vector<std::string> warnings; // each "f:LINE: ..." line
};

// Builds an expected value from the defaults plus the changes a case names, so a case lists only
// what differs. The parameter is a plain function pointer, which means the lambdas passed in
// cannot capture anything.
Settings with(void (*change)(Settings&)) {
    Settings s;
    change(s);
    return s;
}

// Compares field by field. A setting added to Settings has to be added here too, or the tests that
// rely on this function will not notice when it differs.
bool same(const Settings& a, const Settings& b) {
    return a.fullscreen == b.fullscreen && a.window_width == b.window_width &&
           a.window_height == b.window_height && a.display == b.display && a.scaling == b.scaling &&
           a.volume == b.volume && a.pause_on_focus_loss == b.pause_on_focus_loss &&
           a.replays == b.replays && a.hints == b.hints && a.first_start == b.first_start &&
           a.pad_fire1 == b.pad_fire1 && a.pad_fire2 == b.pad_fire2 && a.pad_fire3 == b.pad_fire3 &&
           a.pad_pause == b.pad_pause && a.pad_quit == b.pad_quit && a.live == b.live;
}

class ParseSettings : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseSettings, Case) {
    const ParseCase& c = GetParam();
    std::vector<std::string> warnings;
    // The name "f" is what the parser puts in front of its warnings, which is why the expected
    // lines start with "f:" and a line number.
    const Settings s = parse_settings(c.text, "f", warnings);
    EXPECT_TRUE(same(s, c.want));
    // Compares whole vectors: the number of warnings, their order and their exact wording all
    // count.
    EXPECT_EQ(warnings, c.warnings);
}

// A bad value costs one warning and leaves the setting at its default, while the last line for a
// key decides. So "volume = 10" followed by "volume = loud" ends at 100, not at 10. The closing
// lambda turns each case's name into part of the test's name, so names must be unique and hold
// only characters gtest accepts there.
INSTANTIATE_TEST_SUITE_P(
    Files, ParseSettings,
    ::testing::Values(
        ParseCase{"Empty", "", Settings{}, {}},
        ParseCase{"Good",
                  "# mine\n  fullscreen = on\nwindow_width=1024\nwindow_height = 768 # big\n"
                  "display = 1\nscaling = Integer\nvolume = 35\npause_on_focus_loss = no\n"
                  "replays = off\nhints = off\npad_fire1 = leftshoulder\r\nPAD_QUIT = guide\n"
                  "live = http://Board.example:8080/Quelm\n",
                  with([](Settings& s) {
                      // Its line in the text is indented, and the next one has no blanks around
                      // the equals sign; both forms must be read.
                      s.fullscreen = true;
                      s.window_width = 1024;
                      // The text after the value, "# big", is a comment and must not make the
                      // number invalid.
                      s.window_height = 768;
                      s.display = 1;
                      // Written "Integer" in the text although the warning lists the choice as
                      // "integer": capitals do not matter here.
                      s.scaling = Scaling::Integer;
                      s.volume = 35;
                      s.pause_on_focus_loss = false;
                      s.replays = false;
                      s.hints = false;
                      // This line ends in \r\n; the carriage return must not become part of the
                      // button's name.
                      s.pad_fire1 = "leftshoulder";
                      // The key is in capitals in the text and still has to be recognised.
                      s.pad_quit = "guide";
                      // Unlike the scaling word, the address keeps its capitals exactly as typed.
                      s.live = "http://Board.example:8080/Quelm";
                  }),
                  {}},
        ParseCase{"LiveOffAgain", "live = http://b\nlive = off\n", Settings{}, {}},
        ParseCase{"UnknownKey",
                  "volume = 20\nloudness = 3\n",
                  with([](Settings& s) { s.volume = 20; }),
                  {"f:2: unknown key \"loudness\"; ignored"}},
        ParseCase{"BadValues",
                  "scaling = smooth\nvolume = 101\nvolume = -1\nfullscreen = maybe\n"
                  "window_width = 200\npad_fire2 = z\ndisplay = one\nlive = board.example\n"
                  "live = http:///x\n",
                  Settings{},
                  {"f:1: scaling must be sharp, integer or nearest, not \"smooth\"; using sharp",
                   "f:2: volume must be 0 to 100, not \"101\"; using 100",
                   "f:3: volume must be 0 to 100, not \"-1\"; using 100",
                   "f:4: fullscreen must be on or off, not \"maybe\"; using off",
                   "f:5: window_width must be 0 or 320 to 16384, not \"200\"; using 0",
                   "f:6: pad_fire2 must be a gamepad button's name (see the comment above it), "
                   "not \"z\"; using a",
                   "f:7: display must be 0 to 63, not \"one\"; using 0",
                   "f:8: live must be off or a board's address, http://HOST[:PORT], not "
                   "\"board.example\"; using off",
                   "f:9: live must be off or a board's address, http://HOST[:PORT], not "
                   "\"http:///x\"; using off"}},
        ParseCase{"ABadLastLineUndoesAnEarlierGoodOne",
                  "volume = 10\nvolume = loud\n",
                  Settings{},
                  {"f:2: volume must be 0 to 100, not \"loud\"; using 100"}},
        ParseCase{"NotKeyValueLines",
                  "fullscreen on\n= 3\n\n   # fine\n",
                  Settings{},
                  {"f:1: not a \"key = value\" line; ignored",
                   "f:2: not a \"key = value\" line; ignored"}}),
    [](const ::testing::TestParamInfo<ParseCase>& i) { return std::string(i.param.name); });

// Ties the text written for a new player to the defaults in Settings: changing one without the
// other fails here.
TEST(Settings, DefaultTextGivesTheDefaultsWithoutAWarning) {
    std::vector<std::string> warnings;
    EXPECT_TRUE(same(parse_settings(default_settings_text(), "f", warnings), Settings{}));
    // The message after << is evaluated only when the check fails, so front() is never called on
    // an empty vector.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

struct EditCase {
    const char* name;
    const char* text;
    const char* key;
    const char* value;
    const char* want;
};

class EditSettings : public ::testing::TestWithParam<EditCase> {};

// Compares the whole text, so any change to the player's other lines, spacing or comments shows
// up.
TEST_P(EditSettings, Case) {
    const EditCase& c = GetParam();
    EXPECT_EQ(set_setting(c.text, c.key, c.value), c.want);
}

// The edit must agree with the parser: where a key stands twice, the last line is the one that
// counts, so that is the one changed. A key found only in a comment counts as missing and is
// appended, after a line break if the text did not end in one.
INSTANTIATE_TEST_SUITE_P(
    Files, EditSettings,
    ::testing::Values(
        EditCase{"ReplacesOnlyTheValue", "# keep me\nfullscreen  =  off   # and me\nfoo = bar\n",
                 "fullscreen", "on", "# keep me\nfullscreen  =  on   # and me\nfoo = bar\n"},
        EditCase{"TheLastOfTwoLines", "volume = 1\nvolume = 2\n", "volume", "3",
                 "volume = 1\nvolume = 3\n"},
        EditCase{"AnEmptyValue", "window_width =\n", "window_width", "800", "window_width = 800\n"},
        EditCase{"AppendedWhenMissing", "# only a comment", "fullscreen", "on",
                 "# only a comment\nfullscreen = on\n"},
        EditCase{"ACommentedLineIsNotTheKeys", "# fullscreen = off\n", "fullscreen", "on",
                 "# fullscreen = off\nfullscreen = on\n"},
        EditCase{"IntoNothing", "", "fullscreen", "on", "fullscreen = on\n"}),
    [](const ::testing::TestParamInfo<EditCase>& i) { return std::string(i.param.name); });

// The arguments are tried in order: a file named outright, then the configuration folder, then
// .config under the home folder.
TEST(Settings, PathFollowsTheEnvironment) {
    EXPECT_EQ(settings_path("/x/my.conf", "/cfg", "/home/p"), "/x/my.conf");
    EXPECT_EQ(settings_path(nullptr, "/cfg", "/home/p"), "/cfg/quelm/quelm.conf");
    // An empty string counts as not set, for the named file as well as for the folder.
    EXPECT_EQ(settings_path("", "", "/home/p"), "/home/p/.config/quelm/quelm.conf");
    // A relative configuration folder is passed over, and the home folder is used instead.
    EXPECT_EQ(settings_path(nullptr, "relative", "/home/p"), "/home/p/.config/quelm/quelm.conf");
    EXPECT_EQ(settings_path(nullptr, "/cfg", nullptr), "/cfg/quelm/quelm.conf");
    // No home that names a folder in full: no settings file, never one in
    // the folder the game was started from.
    EXPECT_EQ(settings_path(nullptr, nullptr, nullptr), "");
    EXPECT_EQ(settings_path(nullptr, "", ""), "");
    EXPECT_EQ(settings_path(nullptr, "relative", "home/p"), "");
    // A file the player names is theirs to name.
    EXPECT_EQ(settings_path("my.conf", nullptr, nullptr), "my.conf");
}

TEST(Settings, WithNoPlaceForThemTheDefaultsAndNothingWritten) {
    ScratchDir dir;
    const fs::path was = fs::current_path();
    // Work from the empty scratch folder, so that a file written to the current folder by mistake
    // would be found by the last check.
    fs::current_path(dir.path());
    g_warnings.clear();
    EXPECT_TRUE(same(load_settings("", collect), Settings{}));
    EXPECT_FALSE(save_setting("", "fullscreen", "on", collect));
    // Go back before the scratch folder goes away. The checks above are EXPECT and not ASSERT, so
    // a failure still reaches this line.
    fs::current_path(was);
    EXPECT_TRUE(g_warnings.empty()) << g_warnings.front();
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A file of control bytes and bad lines: each warning printable, so that the
// file cannot set the terminal's title or colours, and no more than ten of
// them and a count.
TEST(Settings, WarningsArePrintableAndCapped) {
    ScratchDir dir;
    // The folder's name holds control bytes as well, since warnings quote the path as well as the
    // file's text.
    const std::string path = dir / "cfg\x1b]0;owned\x07/quelm.conf";
    fs::create_directories(dir / "cfg\x1b]0;owned\x07");
    std::string text = "\x1b]0;title\x07 = 1\nvolume = \x1b[31mred\n";
    for (int i = 0; i < 30; i++) text += "junk \x9b\x01 line\n";
    std::ofstream(path) << text;
    g_warnings.clear();
    load_settings(path, collect);
    // The file has 2 + 30 = 32 bad lines: ten are reported, and the eleventh entry counts the
    // other 22.
    ASSERT_EQ(g_warnings.size(), 11u);
    // The doubled backslashes look for the escape spelled out as visible characters, not for the
    // raw byte.
    EXPECT_NE(g_warnings[0].find("unknown key \"\\x1b]0;title\\x07\""), std::string::npos)
        << g_warnings[0];
    EXPECT_EQ(g_warnings[10], host::printable(path) + ": and 22 more bad lines");
    for (const std::string& w : g_warnings)
        for (const char c : w) EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << w;
}

// Two games saving at once: one holds the lock and writes its change from
// the text it read before the other's save began. The other's save waits
// for it and reads again, so both changes are kept.
TEST(Settings, TwoGamesSavingAtOnceKeepBothChanges) {
    ScratchDir dir;
    const std::string path = dir / "quelm.conf";
    std::ofstream(path) << default_settings_text();
    const std::string before = contents(path); // what the first game read
    // The pipe holds the child back until the parent has the lock.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    // The other game is a process of its own, forked before the lock is
    // taken (a forked copy of the lock's descriptor would hold it too).
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // With its own copy of the writing end closed, the child's read returns 0 if the parent
        // gives up early, and it exits with 2 instead of waiting forever.
        close(go[1]);
        char c;
        if (read(go[0], &c, 1) != 1) _exit(2);
        // _exit leaves without running the destructors and exit handlers copied from the parent,
        // so the child neither removes the scratch folder nor goes on with the test run.
        _exit(save_setting(path, "fullscreen", "on", collect) ? 0 : 1);
    }
    close(go[0]);
    {
        // The inner block limits the lock's life. It has to end before waitpid, or the parent
        // would wait for a child that is itself waiting for the lock.
        const host::FileLock lock(path);
        ASSERT_TRUE(lock.held());
        ASSERT_EQ(write(go[1], "x", 1), 1);
        close(go[1]);
        usleep(200000); // the other game is in its save by now
        // Starts from the text read before the fork, not from the file as it is now, to act as a
        // game in the middle of its save.
        const std::string mine = set_setting(before, "window_width", "1000");
        ASSERT_TRUE(host::write_file(path, mine.data(), mine.size()));
    }
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    // Status 0 means the child's save_setting returned true; 1 means it failed and 2 that it never
    // got the signal.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> warnings;
    const Settings s = parse_settings(contents(path), path, warnings);
    EXPECT_TRUE(s.fullscreen) << "the waiting save's change";
    EXPECT_EQ(s.window_width, 1000) << "the first save's change, not put back";
}

TEST(Settings, ASaveClearsTheTemporaryFileOfAKilledOne) {
    ScratchDir dir;
    const std::string path = dir / "quelm.conf";
    std::ofstream(path) << default_settings_text();
    std::ofstream(path + ".4194305.tmp") << "fullscreen = o"; // its writer was killed
    // Ends in .tmp too, but does not begin with the settings file's name, so the clean-up must
    // leave it alone.
    std::ofstream(dir / "notes.tmp") << "the player's own";
    ASSERT_TRUE(save_setting(path, "volume", "50", collect));
    EXPECT_FALSE(fs::exists(path + ".4194305.tmp"));
    EXPECT_TRUE(fs::exists(dir / "notes.tmp"));
}

TEST(Settings, LoadWritesTheDefaultFileOnceAndWarnsOnBadFiles) {
    ScratchDir dir;
    // Neither cfg nor quelm exists yet, so the load has to create both.
    const std::string path = dir / "cfg/quelm/quelm.conf";
    g_warnings.clear();
    // Missing: the commented default is written, folders and all, and the
    // settings say it was the first start.
    EXPECT_TRUE(
        same(load_settings(path, collect), with([](Settings& s) { s.first_start = true; })));
    EXPECT_EQ(contents(path), default_settings_text());
    EXPECT_TRUE(g_warnings.empty());

    // Good, and a bad line: one warning naming the file and the line.
    std::ofstream(path) << "volume = 40\nscaling = blurry\n";
    const Settings s = load_settings(path, collect);
    EXPECT_EQ(s.volume, 40);
    EXPECT_EQ(s.scaling, Scaling::Sharp);
    // The list was empty after the first load and has not been cleared since, so the one entry
    // comes from this load.
    ASSERT_EQ(g_warnings.size(), 1u);
    // rfind with position 0 can match only at the start, so this checks that the warning begins
    // with the path and line number.
    EXPECT_EQ(g_warnings[0].rfind(path + ":2: scaling must be", 0), 0u) << g_warnings[0];

    // Unreadable (a folder): the defaults, one warning, nothing written.
    g_warnings.clear();
    const std::string folder = dir / "folder.conf";
    fs::create_directory(folder);
    EXPECT_TRUE(same(load_settings(folder, collect), Settings{}));
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_EQ(g_warnings[0], folder + ": cannot read the settings (it is a folder); using "
                                      "the defaults");
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(Settings, SaveKeepsThePlayersLinesAndLeavesNoTemporaryFile) {
    ScratchDir dir;
    const std::string path = dir / "quelm.conf";
    std::ofstream(path) << "# my own notes\nunknown_thing = 7\nfullscreen = off # F11\n";
    g_warnings.clear();
    ASSERT_TRUE(save_setting(path, "fullscreen", "on", collect));
    ASSERT_TRUE(save_setting(path, "window_width", "1000", collect));
    EXPECT_EQ(contents(path),
              "# my own notes\nunknown_thing = 7\nfullscreen = on # F11\nwindow_width = 1000\n");
    EXPECT_TRUE(g_warnings.empty());
    // Counts the folder's entries: after two saves only quelm.conf itself may be there.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // A file that is not there yet starts from the default text.
    const std::string fresh = dir / "new/quelm.conf";
    ASSERT_TRUE(save_setting(fresh, "fullscreen", "on", collect));
    std::vector<std::string> warnings;
    EXPECT_TRUE(parse_settings(contents(fresh), fresh, warnings).fullscreen);
    EXPECT_TRUE(warnings.empty());
    // The new file opens with the default text's heading, so the save edited that text and did not
    // write a lone setting.
    EXPECT_EQ(contents(fresh).rfind("# QUELM's settings", 0), 0u);

    // One that cannot be read is never written over.
    const std::string folder = dir / "folder.conf";
    fs::create_directory(folder);
    EXPECT_FALSE(save_setting(folder, "fullscreen", "on", collect));
    // Nothing has cleared the list since the top of the test, so this also shows that the saves
    // before this one gave no warnings.
    EXPECT_EQ(g_warnings.size(), 1u);
    EXPECT_TRUE(fs::is_directory(folder));
}

} // namespace
} // namespace quelm
