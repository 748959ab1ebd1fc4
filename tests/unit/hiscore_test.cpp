// The hall of fame: placing a game in the table, the initials entry, the
// table on screen, and the score file read and written byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/game_fixture.h"
#include "support/scratch_dir.h"
#include "support/text_screen.h"

using namespace quelm;
using namespace quelm::test;

namespace {

// A headless machine that counts the score file's writes and may refuse them.
class FileMachine : public GuardedMachine {
public:
    int writes = 0;
    bool refuse = false;
    bool write_file(const std::string& path, const void* data, size_t size) override {
        writes++;
        return !refuse && HeadlessMachine::write_file(path, data, size);
    }
};

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void put_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::string name_of(const HOFREC& e) {
    return std::string(reinterpret_cast<const char*>(e.name),
                       strnlen(reinterpret_cast<const char*>(e.name), 8));
}

class HallOfFameTest : public GameOn<FileMachine> {
protected:
    HallOfFameTest() {
        std::strcpy(g.prog.score_file, file.c_str());
        g.round = 1;
        g.bonus_rate = 1;
    }
    void TearDown() override { EXPECT_TRUE(m.guards_intact()); }

    void load() { g.score.init_score(); }
    // A fresh start for the next case of a table.
    void reset() {
        m.on_tick = nullptr;
        m.writes = 0;
        g.score.score_first = 1;
        g.frame.gclear(0);
        std::filesystem::remove(file);
    }
    // A table of the given scores, named P0..P9, round = place + 1.
    void table(std::initializer_list<uint32_t> scores) {
        size_t k = 0;
        for (const uint32_t s : scores) {
            HOFREC& e = g.hof.alltimes[k];
            e = HOFREC{};
            e.score = s;
            e.name[0] = 'P';
            e.name[1] = static_cast<uint8_t>('0' + k);
            e.round = static_cast<uint16_t>(k + 1);
            k++;
        }
    }
    // The player types these keystrokes, one every few clock interrupts, from
    // now on; `before_last` sees the screen just before the last one.
    void type(std::vector<pckeyboard::Keystroke> keys,
              std::function<void()> before_last = nullptr) {
        auto next = std::make_shared<size_t>(0);
        m.on_tick = [this, keys, next, before_last](uint64_t t) {
            if (t % 3 != 0 || *next >= keys.size()) return;
            if (*next + 1 == keys.size() && before_last) before_last();
            typeahead_push(keys[(*next)++]);
        };
    }
    void type(const std::string& text, std::function<void()> before_last = nullptr) {
        std::vector<pckeyboard::Keystroke> keys;
        for (const char c : text) keys.push_back({static_cast<uint8_t>(c), 0});
        type(keys, std::move(before_last));
    }
    void typeahead_push(pckeyboard::Keystroke k) {
        if (k.ascii == 0)
            m.key_down(pckeyboard::Key::Up);
        else
            m.type_char(k.ascii);
    }
    std::string row(int y) { return text_row(vram(), y); }
    uint8_t color(int x, int y) { return text_color(vram(), x, y); }

    ScratchDir dir;
    std::string file = dir / "QUELM.SCR";
};

TEST_F(HallOfFameTest, WithoutAFileTheTableIsTenNonames) {
    load();
    for (const HOFREC& e : g.hof.alltimes) {
        EXPECT_EQ(e.score, 0u);
        EXPECT_EQ(name_of(e), "NONAME");
        EXPECT_EQ(e.round, 0);
    }
    EXPECT_FALSE(std::filesystem::exists(file)); // nothing written until a game enters
}

TEST_F(HallOfFameTest, AGameTakesThePlaceBelowEveryScoreAtLeastAsGood) {
    struct Case {
        uint32_t score;
        int place; // -1: no place
    };
    // 1000 900 800 800 600 500 400 300 200 100
    const Case cases[] = {
        {100, -1},                                 // equal to the tenth: not in
        {101, 9},  {0, -1},  {1001, 0}, {1000, 1}, // a tie goes below the older entry
        {800, 4},  {801, 2}, {150, 9},  {4294967295u, 0},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(file); // the save reads the file again
        table({1000, 900, 800, 800, 600, 500, 400, 300, 200, 100});
        HOFREC before[HOF_PLACES];
        std::copy(std::begin(g.hof.alltimes), std::end(g.hof.alltimes), before);
        g.score.score = c.score;
        g.round = 77;
        m.writes = 0;
        m.type_char('\r');
        const uint8_t entered = g.hof.add_hall_of_fame();
        EXPECT_EQ(entered, c.place >= 0 ? 1 : 0) << c.score;
        EXPECT_EQ(m.writes, c.place >= 0 ? 1 : 0) << c.score;
        for (int k = 0; k < 10; k++) {
            const HOFREC& e = g.hof.alltimes[k];
            if (c.place < 0 || k < c.place) {
                EXPECT_EQ(e.score, before[k].score) << c.score << " place " << k;
                EXPECT_EQ(name_of(e), name_of(before[k]));
            } else if (k == c.place) {
                EXPECT_EQ(e.score, c.score);
                EXPECT_EQ(e.round, 77);
                EXPECT_EQ(name_of(e), "");
            } else { // moved down one, name and round with it; the tenth is gone
                EXPECT_EQ(e.score, before[k - 1].score) << c.score << " place " << k;
                EXPECT_EQ(e.round, before[k - 1].round);
                EXPECT_EQ(name_of(e), name_of(before[k - 1]));
            }
        }
    }
}

TEST_F(HallOfFameTest, ZeroNeverEntersEvenTheEmptyTable) {
    load();
    g.score.score = 0;
    EXPECT_EQ(g.hof.add_hall_of_fame(), 0);
    EXPECT_EQ(m.writes, 0);
}

TEST_F(HallOfFameTest, CheatOrUndeadBarsTheTableAndLeavesTheFileAlone) {
    for (const auto flag : {&Game::cheat, &Game::undead}) {
        reset();
        load();
        g.cheat = g.undead = 0;
        g.*flag = 1;
        g.score.score = 5000;
        const auto picture = screen();
        EXPECT_EQ(g.hof.add_hall_of_fame(), 0);
        EXPECT_EQ(g.hof.alltimes[0].score, 0u);
        EXPECT_EQ(m.writes, 0);
        EXPECT_EQ(screen(), picture); // no prompt either
    }
}

TEST_F(HallOfFameTest, TheInitialsEntry) {
    using K = pckeyboard::Keystroke;
    struct Case {
        const char* what;
        std::vector<K> keys; // ending in Enter
        std::string name;
        std::string shown; // row 12 from column 17, just before Enter
    };
    auto keys = [](const std::string& s) {
        std::vector<K> v;
        for (const char c : s) v.push_back({static_cast<uint8_t>(c), 0});
        return v;
    };
    const Case cases[] = {
        {"letters and digits", keys("ab1\r"), "AB1", "AB1"},
        {"capitals", keys("Zq\r"), "ZQ", "ZQ"},
        {"backspace", keys("abc\b\r"), "AB", "AB"},
        {"backspace then more", keys("ab\b\bxy\r"), "XY", "XY"},
        {"backspace on nothing", keys("\b\ba\r"), "A", "A"},
        {"eighth ignored", keys("abcdefgh\r"), "ABCDEFG", "ABCDEFG"},
        {"eighth ignored, backspace still works", keys("abcdefgh\bz\r"), "ABCDEFZ", "ABCDEFZ"},
        {"enter at once", keys("\r"), "", ""},
        {"no glyph: stored, not shown", keys(" [`a\r"), " [`A", "   A"},
        {"Esc, Tab and braces change nothing", keys("\x1b\t{a~\r"), "A", "A"},
        {"a cursor key types its scan code", {{'a', 0}, {0, 0x48}, {'\r', 0}}, "AH", "AH"},
    };
    for (const Case& c : cases) {
        reset();
        table({900, 800, 700, 600, 500, 400, 300, 200, 100, 50});
        std::memcpy(g.hof.alltimes[9].name, "OLDNAME", 8);
        g.score.score = 60; // place 9: its name field still holds the old name
        const auto picture = screen();
        std::string shown = "?";
        std::vector<std::string> prompt;
        type(c.keys, [&] {
            shown = row(12).substr(std::min<size_t>(17, row(12).size()));
            prompt = {row(8), row(10)};
        });
        ASSERT_EQ(g.hof.add_hall_of_fame(), 1) << c.what;
        const HOFREC& e = g.hof.alltimes[9];
        EXPECT_EQ(name_of(e), c.name) << c.what;
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(prompt, (std::vector<std::string>{"           YOU ARE GREATEST !",
                                                    "           ENTER YOUR INITIAL"}))
            << c.what;
        // Past the zero the field keeps what was there.
        const char* old = "OLDNAME";
        for (size_t k = c.name.size() + 1; k < 8; k++) EXPECT_EQ(e.name[k], old[k]) << c.what;
        // The prompt's rows are cleared, the rest of the picture untouched.
        const auto now = screen();
        for (int i = 0; i < 64000; i++) {
            const int y = i / 320;
            if (y >= 64 && y < 104)
                ASSERT_EQ(now[i], 0) << c.what;
            else
                ASSERT_EQ(now[i], picture[i]) << c.what;
        }
        m.on_tick = nullptr;
    }
}

TEST_F(HallOfFameTest, TheTableOnScreen) {
    table({1234567, 150, 150, 99, 0, 0, 0, 0, 0, 0});
    g.hof.alltimes[0].round = 123; // shows its last two digits
    std::memcpy(g.hof.alltimes[1].name, "AB1\0ZZZZ", 8);
    std::memcpy(g.hof.alltimes[2].name, "ABCDEFGH", 8); // fills its field, no zero
    g.hof.alltimes[2].round = 0x4141;                   // "AA" if read past the field
    std::memcpy(g.hof.alltimes[3].name, " [ X", 5);
    g.score.score = 150;
    g.hof.hall_of_fame(1);
    EXPECT_EQ(row(3), "                 QUELM");
    EXPECT_EQ(row(5), "             TOP 10 DUSTERS");
    EXPECT_EQ(row(7), "          1 1234567 23  P0");
    EXPECT_EQ(row(8), "          2 0000150 02  AB1");
    EXPECT_EQ(row(9), "          3 0000150 05  ABCDEFGH");
    EXPECT_EQ(row(10), "          4 0000099 04     X");
    EXPECT_EQ(row(16), "         10 0000000 10  P9");
    // The place in colour 2; the rows holding the final score in colour 3.
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(color(10, 7 + i), 2);
        const uint8_t c = (i == 1 || i == 2) ? 3 : 1;
        for (const int x : {12, 18, 20, 21}) EXPECT_EQ(color(x, 7 + i), c) << i << " " << x;
    }
    // Without the highlight every row is in colour 1; drawn again, it is gone.
    g.hof.hall_of_fame(1);
    g.hof.hall_of_fame(0);
    for (int i = 0; i < 10; i++) EXPECT_EQ(color(12, 7 + i), 1);
    g.hof.hall_of_fame(0);
    EXPECT_EQ(screen(), std::vector<uint8_t>(64000, 0));
}

TEST_F(HallOfFameTest, AFinalScoreOfZeroHighlightsEveryEmptyPlace) {
    load();
    g.score.score = 0;
    g.hof.hall_of_fame(1);
    for (int i = 0; i < 10; i++) EXPECT_EQ(color(12, 7 + i), 3);
}

// A file of every byte value, with names that run to the end of their field
// and rest bytes after a zero.
std::vector<uint8_t> odd_file() {
    std::vector<uint8_t> b(HOF_BYTES);
    uint32_t s = 7;
    for (auto& x : b) {
        s = s * 1103515245u + 12345u;
        x = static_cast<uint8_t>(s >> 16);
    }
    return b;
}

TEST_F(HallOfFameTest, TheFileIsReadAndWrittenByteForByte) {
    const std::vector<uint8_t> bytes = odd_file();
    put_file(file, bytes);
    load();
    const HOFREC& e = g.hof.alltimes[1];
    EXPECT_EQ(e.score, bytes[14] | bytes[15] << 8 | bytes[16] << 16 | uint32_t{bytes[17]} << 24);
    EXPECT_EQ(e.round, bytes[26] | bytes[27] << 8);
    EXPECT_EQ(std::memcmp(e.name, &bytes[18], 8), 0);
    uint8_t packed[HOF_BYTES];
    pack_hof(g.hof.alltimes, packed);
    EXPECT_EQ(std::vector<uint8_t>(packed, packed + HOF_BYTES), bytes);

    // An entry rewrites the whole table: the new place, the others as read.
    g.score.score = 0xffffffffu;
    g.round = 0x1234;
    type("q\r");
    ASSERT_EQ(g.hof.add_hall_of_fame(), 1);
    const std::vector<uint8_t> out = file_bytes(file);
    ASSERT_EQ(out.size(), HOF_BYTES);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4),
              (std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff}));
    EXPECT_EQ(out[4], 'Q');
    EXPECT_EQ(out[5], 0);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 6, out.begin() + 12),
              std::vector<uint8_t>(bytes.begin() + 6, bytes.begin() + 12)); // old rest
    EXPECT_EQ(out[12], 0x34);
    EXPECT_EQ(out[13], 0x12);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 14, out.end()),
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + 126));
    // Nothing left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(HallOfFameTest, ShortAndLongFiles) {
    for (const size_t size : {size_t{0}, size_t{1}, size_t{20}, size_t{139}, size_t{200}}) {
        reset();
        std::vector<uint8_t> bytes = odd_file();
        bytes.resize(size, 0xee);
        put_file(file, bytes);
        g.score.score_first = 1;
        load();
        uint8_t packed[HOF_BYTES];
        pack_hof(g.hof.alltimes, packed);
        for (size_t i = 0; i < HOF_BYTES; i++)
            ASSERT_EQ(packed[i], i < size ? bytes[i] : 0) << size << " byte " << i;
        // The next entry writes a whole table again: the table as read, with
        // the new place in it, and no more.
        g.score.score = 0xfffffffeu;
        type("\r");
        ASSERT_EQ(g.hof.add_hall_of_fame(), 1);
        pack_hof(g.hof.alltimes, packed);
        EXPECT_EQ(file_bytes(file), std::vector<uint8_t>(packed, packed + HOF_BYTES)) << size;
        m.on_tick = nullptr;
    }
}

TEST_F(HallOfFameTest, TheTableIsReadOnceARun) {
    load();
    HOFREC one{};
    one.score = 500;
    uint8_t bytes[HOF_BYTES] = {};
    HOFREC t[HOF_PLACES] = {one};
    pack_hof(t, bytes);
    put_file(file, {bytes, bytes + HOF_BYTES});
    load(); // the next game's set-up
    EXPECT_EQ(g.hof.alltimes[0].score, 0u);
    EXPECT_EQ(name_of(g.hof.alltimes[0]), "NONAME");
}

TEST_F(HallOfFameTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    // A folder where the file should be: there, but no table can be read.
    std::filesystem::create_directory(file);
    std::filesystem::create_directory(file + "/keep");
    load();
    EXPECT_EQ(name_of(g.hof.alltimes[0]), "NONAME");
    g.score.score = 300;
    type("a\r");
    testing::internal::CaptureStderr();
    EXPECT_EQ(g.hof.add_hall_of_fame(), 1); // in the table for this run
    // The machine refuses it, and says so in one line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "quelm_tests: the hall of fame was not saved to " + file + ": it is a folder\n");
    EXPECT_EQ(g.hof.alltimes[0].score, 300u);
    EXPECT_TRUE(std::filesystem::is_directory(file + "/keep"));
}

TEST_F(HallOfFameTest, AnEntryAnotherGameSavedMeanwhileIsKept) {
    load(); // the default table
    // Another game saved 500 after this one read the file.
    HOFREC other[HOF_PLACES] = {};
    other[0].score = 500;
    std::memcpy(other[0].name, "OTHER", 6);
    for (size_t k = 1; k < HOF_PLACES; k++) std::memcpy(other[k].name, "NONAME", 7);
    uint8_t bytes[HOF_BYTES];
    pack_hof(other, bytes);
    put_file(file, {bytes, bytes + HOF_BYTES});
    g.score.score = 300;
    type("me\r");
    ASSERT_EQ(g.hof.add_hall_of_fame(), 1);
    // Both in the file and in the table the game shows next.
    const std::vector<uint8_t> out = file_bytes(file);
    ASSERT_EQ(out.size(), HOF_BYTES);
    std::copy(out.begin(), out.end(), bytes);
    unpack_hof(bytes, other);
    for (const HOFREC* t : {&other[0], &g.hof.alltimes[0]}) {
        EXPECT_EQ(t[0].score, 500u);
        EXPECT_EQ(name_of(t[0]), "OTHER");
        EXPECT_EQ(t[1].score, 300u);
        EXPECT_EQ(name_of(t[1]), "ME");
        EXPECT_EQ(name_of(t[2]), "NONAME");
    }
}

TEST_F(HallOfFameTest, AFailedWriteKeepsTheEntryInMemoryAndTheNextOneSavesBoth) {
    load();
    m.refuse = true;
    g.score.score = 300;
    type("a\r");
    EXPECT_EQ(g.hof.add_hall_of_fame(), 1);
    EXPECT_FALSE(std::filesystem::exists(file));
    m.refuse = false;
    g.score.score = 200;
    type("b\r");
    EXPECT_EQ(g.hof.add_hall_of_fame(), 1);
    const std::vector<uint8_t> out = file_bytes(file);
    ASSERT_EQ(out.size(), HOF_BYTES);
    EXPECT_EQ(out[0] | out[1] << 8, 300);
    EXPECT_EQ(out[4], 'A');
    EXPECT_EQ(out[14] | out[15] << 8, 200);
    EXPECT_EQ(out[18], 'B');
}

TEST_F(HallOfFameTest, AScoreFileThatCannotBeMadeChangesNothingButTheRun) {
    std::strcpy(g.prog.score_file, (dir / "no-such-folder/QUELM.SCR").c_str());
    load();
    g.score.score = 300;
    type("\r");
    EXPECT_EQ(g.hof.add_hall_of_fame(), 1);
    EXPECT_EQ(g.hof.alltimes[0].score, 300u);
    EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
}

} // namespace
