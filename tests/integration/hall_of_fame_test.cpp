// The hall of fame in whole runs: a game's entry saved at its game over and
// shown by the next run's title, and the title's key wait that starts a game.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/battle_run.h"
#include "support/text_screen.h"

using namespace quelm;
using namespace quelm::test;

namespace {

std::string table_row(int place, uint32_t score, uint16_t round, const std::string& name) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%*d %07u %02u  %s", 11, place, score, round % 100u,
                  name.c_str());
    return buf;
}

TEST(HallOfFameRun, AnEntryIsSavedAndTheNextRunShowsIt) {
    // First run: a game left alone (the ground's bursts score a little), the
    // initials typed at its end, the table with the new place highlighted.
    BattleRun r1(99, 1024ull * 60 * 60);
    uint64_t over = 0, entered = 0;
    long long place = -1, saved = -1, over_round = -1;
    std::vector<uint8_t> table;
    r1.m.on_event = [&](const GameEvent& e) {
        if (const auto* o = std::get_if<event::GameOver>(&e)) {
            over = r1.m.now();
            over_round = o->round;
        }
        if (const auto* entry = std::get_if<event::HofEntry>(&e)) {
            entered = r1.m.now();
            place = entry->place;
            saved = entry->saved;
        }
        if (std::holds_alternative<event::Round>(e) && over)
            r1.m.tick_limit = r1.m.now(); // the title again
    };
    r1.m.on_tick = [&](uint64_t t) {
        if (t == 300) r1.m.type_char('s');
        // One key a poll: after the game over's first wait, while the entry asks.
        if (over && t == over + 500) r1.m.type_char('a');
        if (over && t == over + 540) r1.m.type_char('b');
        if (over && t == over + 580) r1.m.type_char('\r');
        if (entered && t == entered + 2000) table = r1.screen();
    };
    r1.run();
    ASSERT_NE(over, 0u);
    const uint32_t score = r1.g.score.score;
    const auto round = static_cast<uint16_t>(over_round);
    ASSERT_GT(score, 0u);
    EXPECT_EQ(place, 0);
    EXPECT_EQ(saved, 1);
    // While the entry asks for the initials the machine knows it (a gamepad
    // types Enter and Backspace there), from after the game over to the
    // Enter that ends it; then play again, up to the title.
    using Mode = std::pair<uint64_t, GameMode>;
    std::vector<Mode> at_end;
    for (const Mode& m : r1.m.modes)
        if (m.first >= over) at_end.push_back(m);
    ASSERT_EQ(at_end.size(), 3u);
    EXPECT_EQ(at_end[0].second, GameMode::Entry);
    EXPECT_LT(at_end[0].first, over + 500);
    EXPECT_EQ(at_end[1].second, GameMode::Play);
    EXPECT_GE(at_end[1].first, over + 580);
    EXPECT_LE(at_end[1].first, entered);
    EXPECT_EQ(at_end[2].second, GameMode::Title);
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(text_row(table.data(), 5), "             TOP 10 DUSTERS");
    EXPECT_EQ(text_row(table.data(), 7), table_row(1, score, round, "AB"));
    EXPECT_EQ(text_color(table.data(), 12, 7), 3);
    EXPECT_EQ(text_row(table.data(), 8), table_row(2, 0, 0, "NONAME"));
    EXPECT_EQ(text_color(table.data(), 12, 8), 1);

    std::ifstream f(r1.folder / "quelm.SCR", std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(f),
                                    std::istreambuf_iterator<char>()};
    ASSERT_EQ(file.size(), 140u);
    EXPECT_EQ(file[0] | file[1] << 8 | file[2] << 16 | uint32_t{file[3]} << 24, score);
    EXPECT_EQ(std::string(file.begin() + 4, file.begin() + 7), std::string("AB\0", 3));
    EXPECT_EQ(file[12] | file[13] << 8, round);
    EXPECT_EQ(std::string(file.begin() + 18, file.begin() + 25), std::string("NONAME\0", 7));

    // Second run from the same place: its title shows the table from the file.
    BattleRun r2(5, 1024ull * 60);
    r2.m.program = r1.m.program;
    uint64_t attract_over = 0;
    long long found = -1;
    std::vector<uint8_t> title;
    r2.m.on_event = [&](const GameEvent& e) {
        if (const auto* load = std::get_if<event::HofLoad>(&e)) found = load->found;
        if (std::holds_alternative<event::RoundEnd>(e) && !attract_over) attract_over = r2.m.now();
    };
    r2.m.on_tick = [&](uint64_t t) {
        if (attract_over && t == attract_over + 2000) {
            title = r2.screen();
            r2.m.tick_limit = t;
        }
    };
    r2.run();
    EXPECT_EQ(found, 1);
    ASSERT_FALSE(title.empty());
    EXPECT_EQ(text_row(title.data(), 7), table_row(1, score, round, "AB"));
    EXPECT_EQ(text_color(title.data(), 12, 7), 1); // no highlight on the title
    EXPECT_EQ(text_row(title.data(), 16), table_row(10, 0, 0, "NONAME"));
}

TEST(HallOfFameRun, TheTitlesKeyWaitStartsAGameOrEndsTheProgram) {
    struct Case {
        const char* what;
        uint8_t key;      // typed, or 0
        uint16_t buttons; // pressed, or 0
        bool exits;
        long long layout; // three_base_mode of the game
    };
    for (const Case c : {Case{"Esc", 0x1b, 0, true, -1}, Case{"a key", 'k', 0, false, 1},
                         Case{"a mouse button", 0, 1, false, 0}}) {
        BattleRun r(99, 1024ull * 60);
        uint64_t attract_over = 0;
        long long game_layout = -1;
        r.m.on_event = [&](const GameEvent& e) {
            if (std::holds_alternative<event::RoundEnd>(e) && !attract_over)
                attract_over = r.m.now();
            const auto* round = std::get_if<event::Round>(&e);
            if (round && round->round == 1) {
                game_layout = round->three_base_mode;
                r.m.tick_limit = r.m.now();
            }
        };
        r.m.on_tick = [&](uint64_t t) {
            if (attract_over && t == attract_over + 1000) {
                if (c.key) r.m.type_char(c.key);
                if (c.buttons) r.m.set_buttons(c.buttons);
            }
        };
        r.run();
        ASSERT_NE(attract_over, 0u) << c.what;
        EXPECT_EQ(r.exited, c.exits) << c.what;
        if (c.exits) {
            EXPECT_EQ(r.code, 0) << c.what;
        }
        EXPECT_EQ(game_layout, c.layout) << c.what;
    }
}

} // namespace
