// The command line, the score file's name and the memorial days.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/main.h"

using namespace quelm;

namespace {

// One command line and the settings it must leave. args omits the program's name. Where ok is
// false the four settings are mere fillers, because the test does not compare them.
struct OptionCase {
    std::vector<const char*> args;
    bool ok;
    uint8_t use_mouse;
    uint16_t mouse_speed;
    uint8_t pc_sound;
    uint8_t sound_on;
};

class ReadOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ReadOptions, SetsWhatTheArgumentsSay) {
    const OptionCase& c = GetParam();
    // A program name goes in front, as main would get it, so the options under test start at index
    // 1.
    std::vector<const char*> argv{"quelm"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Options o;
    EXPECT_EQ(read_options(static_cast<int>(argv.size()), argv.data(), o), c.ok);
    // A refused command line is checked for its return value alone; what it leaves in the Options
    // stays open.
    if (!c.ok) return;
    EXPECT_EQ(o.use_mouse, c.use_mouse);
    EXPECT_EQ(o.mouse_speed, c.mouse_speed);
    EXPECT_EQ(o.pc_sound, c.pc_sound);
    EXPECT_EQ(o.sound_on, c.sound_on);
}

// The first row gives the defaults: 1, 8, 1, 1. -M takes 1 to 16, after a blank or plus sign and
// with trailing junk ignored (-M+5x is 5); other values leave 8. Letters match in either case, and
// a later -M wins. -SA and -SN set separate fields, so -SN -SA ends with both at 0. Words without
// a leading dash are ignored, while an unknown letter, a bare dash or an incomplete -S refuses the
// whole line, even after a good -K.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadOptions,
    ::testing::Values(
        OptionCase{{}, true, 1, 8, 1, 1}, OptionCase{{"-m4"}, true, 1, 4, 1, 1},
        OptionCase{{"-M16"}, true, 1, 16, 1, 1}, OptionCase{{"-M1"}, true, 1, 1, 1, 1},
        OptionCase{{"-M0"}, true, 1, 8, 1, 1}, OptionCase{{"-M17"}, true, 1, 8, 1, 1},
        OptionCase{{"-M-3"}, true, 1, 8, 1, 1}, OptionCase{{"-M"}, true, 1, 8, 1, 1},
        OptionCase{{"-Mx"}, true, 1, 8, 1, 1}, OptionCase{{"-M 12"}, true, 1, 12, 1, 1},
        OptionCase{{"-M+5x"}, true, 1, 5, 1, 1},
        OptionCase{{"-M99999999999999999999"}, true, 1, 8, 1, 1},
        OptionCase{{"-M4", "-M9"}, true, 1, 9, 1, 1}, OptionCase{{"-sa"}, true, 1, 8, 0, 1},
        OptionCase{{"-SA"}, true, 1, 8, 0, 1}, OptionCase{{"-SAxyz"}, true, 1, 8, 0, 1},
        OptionCase{{"-SA", "-SP"}, true, 1, 8, 1, 1}, OptionCase{{"-SN", "-SA"}, true, 1, 8, 0, 0},
        OptionCase{{"-sn"}, true, 1, 8, 1, 0}, OptionCase{{"-k"}, true, 0, 8, 1, 1},
        OptionCase{{"-KEYBOARD"}, true, 0, 8, 1, 1}, OptionCase{{"-J"}, true, 1, 8, 1, 1},
        OptionCase{{"?"}, true, 1, 8, 1, 1}, OptionCase{{"/H"}, true, 1, 8, 1, 1},
        OptionCase{{"x"}, true, 1, 8, 1, 1}, OptionCase{{""}, true, 1, 8, 1, 1},
        OptionCase{{"\xc3\xa9-K"}, true, 1, 8, 1, 1}, OptionCase{{"-S"}, false, 0, 0, 0, 0},
        OptionCase{{"-SX"}, false, 0, 0, 0, 0}, OptionCase{{"-H"}, false, 0, 0, 0, 0},
        OptionCase{{"-?"}, false, 0, 0, 0, 0}, OptionCase{{"-X"}, false, 0, 0, 0, 0},
        OptionCase{{"-"}, false, 0, 0, 0, 0}, OptionCase{{"-\xc3\xa9"}, false, 0, 0, 0, 0},
        OptionCase{{"-K", "-H", "-SA"}, false, 0, 0, 0, 0}));

// An argc of 0 must succeed without argv being touched, as it is null here. A null entry in the
// middle is skipped and does not end the scan: the -K behind it still counts.
TEST(ReadOptionsInput, CopesWithMissingAndLongArguments) {
    Options o;
    EXPECT_TRUE(read_options(0, nullptr, o));
    const char* with_null[] = {"quelm", nullptr, "-K"};
    EXPECT_TRUE(read_options(3, with_null, o));
    EXPECT_EQ(o.use_mouse, 0);
    // A hundred thousand digits overflow every integer type, so the number must count as out of
    // range and leave the speed at 8, not wrap into 1 to 16.
    const std::string long_arg = "-M" + std::string(100000, '7');
    const char* long_argv[] = {"quelm", long_arg.c_str()};
    Options p;
    EXPECT_TRUE(read_options(2, long_argv, p));
    EXPECT_EQ(p.mouse_speed, 8);
}

struct PathCase {
    std::string program, score;
};

class DeriveScoreFile : public ::testing::TestWithParam<PathCase> {};

TEST_P(DeriveScoreFile, ReplacesTheLastThreeCharacters) {
    EXPECT_EQ(derive_score_file(GetParam().program), GetParam().score);
}

// A dot inside the file's own name makes the last three characters give way to SCR, whatever the
// extension's length: abc.d loses "c.d" and becomes abSCR. A dot in a directory or at the start of
// the name does not count, and .SCR is appended. Names too short to use give QUELM.SCR, and so do
// results over 255 characters: 1 + 250 + 4 = 255 still passes, one more letter does not.
INSTANTIATE_TEST_SUITE_P(
    Table, DeriveScoreFile,
    ::testing::Values(PathCase{"C:\\GAMES\\QUELM.EXE", "C:\\GAMES\\QUELM.SCR"},
                      PathCase{"/opt/quelm/quelm", "/opt/quelm/quelm.SCR"},
                      PathCase{"/opt/quelm/QUELM.EXE", "/opt/quelm/QUELM.SCR"},
                      PathCase{"/opt/quelm/quelm.bin", "/opt/quelm/quelm.SCR"},
                      PathCase{"/opt/q.d/quelm", "/opt/q.d/quelm.SCR"},
                      PathCase{"/opt/quelm/.quelm", "/opt/quelm/.quelm.SCR"},
                      PathCase{"quelm", "quelm.SCR"}, PathCase{"abc.d", "abSCR"},
                      PathCase{"ab", "QUELM.SCR"}, PathCase{"", "QUELM.SCR"},
                      PathCase{"/", "QUELM.SCR"},
                      PathCase{"/" + std::string(250, 'a') + ".EXE",
                               "/" + std::string(250, 'a') + ".SCR"},
                      PathCase{"/" + std::string(251, 'a') + ".EXE", "QUELM.SCR"},
                      PathCase{"/" + std::string(250, 'a'), "/" + std::string(250, 'a') + ".SCR"},
                      PathCase{"/" + std::string(251, 'a'), "QUELM.SCR"},
                      PathCase{"/" + std::string(5000, 'a') + ".EXE", "QUELM.SCR"},
                      PathCase{"/spiel/\xc3\xa9t\xc3\xa9.EXE", "/spiel/\xc3\xa9t\xc3\xa9.SCR"}));

// Tries all 372 pairs, including dates no calendar has such as 31 February, so that a swapped
// month and day (6 August against 8 June) would show up.
TEST(MemorialDays, AreTheSixthAndNinthOfAugust) {
    for (int month = 1; month <= 12; month++)
        for (int day = 1; day <= 31; day++)
            EXPECT_EQ(is_memorial_day(month, day), month == 8 && (day == 6 || day == 9))
                << month << "-" << day;
}

} // namespace
