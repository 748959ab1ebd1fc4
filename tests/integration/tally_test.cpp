// The round-end tally in whole games: shown after a round survived, a bonus
// city that keeps a game going whose cities all fell, and a silent tally
// after a round skipped from the pause.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/fontdat.h"
#include "support/battle_run.h"

using namespace quelm;
using namespace quelm::test;

namespace {

// What a game saw around its tallies.
struct Seen {
    std::vector<std::string> events; // round, round_end, tally, game_over in order
    std::vector<long long> round_of_event;
    std::vector<uint8_t> tally_picture; // the screen at the tally's last wait
    long long citynum_in_round2 = -1;
    int sound_writes_in_tally = 0;
    bool in_tally = false;
};

void follow(BattleRun& r, Seen& s) {
    r.m.on_event = [&r, &s](const GameEvent& e) {
        if (std::holds_alternative<event::Speaker>(e) || std::holds_alternative<event::Fm>(e)) {
            if (s.in_tally) s.sound_writes_in_tally++;
            return;
        }
        if (const auto* f = std::get_if<event::Frame>(&e)) {
            if (r.g.round == 2 && s.citynum_in_round2 < 0) s.citynum_in_round2 = f->citynum;
            return;
        }
        // The moments around a tally, in order, with their rounds.
        std::string e_name;
        long long round = -1;
        if (const auto* x = std::get_if<event::Round>(&e)) {
            e_name = "round";
            round = x->round;
        } else if (const auto* end = std::get_if<event::RoundEnd>(&e)) {
            e_name = "round_end";
            round = end->round;
            if (end->result == 1 && r.g.round != 0) s.in_tally = true;
        } else if (const auto* tally = std::get_if<event::Tally>(&e)) {
            e_name = "tally";
            round = tally->round;
            s.in_tally = false;
        } else if (const auto* over = std::get_if<event::GameOver>(&e)) {
            e_name = "game_over";
            round = over->round;
        } else {
            return;
        }
        s.events.push_back(e_name);
        s.round_of_event.push_back(round);
        const bool set_up = e_name == "round";
        // One frame of the title after the game is enough.
        if (set_up && r.g.round == 0 && std::count(s.events.begin(), s.events.end(), e_name) > 1)
            r.m.tick_limit = r.m.now();
        // The round after the first tally: a few frames of it are enough.
        if (set_up && r.g.round != 0 && std::count(s.events.begin(), s.events.end(), "tally"))
            r.m.tick_limit = r.m.now() + 1000;
    };
}

// The text drawn alone on black in colour c, from cell (col, row) on.
bool text_at(const std::vector<uint8_t>& s, int col, int row, const std::string& text,
             uint8_t color) {
    for (size_t k = 0; k < text.size(); k++) {
        const int ch = static_cast<unsigned char>(text[k]);
        for (int y = 0; y < 8; y++) {
            const uint8_t bits = ch == ' ' ? 0 : FONT_DATA[8 * (ch - 0x21) + y];
            for (int x = 0; x < 8; x++) {
                const int px = 8 * (col + static_cast<int>(k)) + x, py = 8 * row + y;
                if (s[320 * py + px] != ((bits >> (7 - x)) & 1 ? color : 0)) return false;
            }
        }
    }
    return true;
}

TEST(TallyGame, ARoundSurvivedIsTalliedAndTheNextRoundBegins) {
    BattleRun r(99, 1024ull * 60 * 10);
    Seen s;
    follow(r, s);
    r.m.on_tick = [&](uint64_t t) {
        if (t == 300) r.m.type_char('a');
        if (s.in_tally) s.tally_picture.assign(r.m.framebuffer(), r.m.framebuffer() + 64000);
    };
    r.run();
    // Round 1 ended, its tally ran, round 2 began.
    std::vector<std::string> want = {"round", "round_end", "round", "round_end", "tally", "round"};
    ASSERT_GE(s.events.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(s.events.begin(), s.events.begin() + 6), want);
    EXPECT_EQ(s.round_of_event[4], 1);
    EXPECT_EQ(s.round_of_event[5], 2);
    ASSERT_FALSE(s.tally_picture.empty());
    EXPECT_TRUE(text_at(s.tally_picture, 12, 6, "ROUND ", 2));
    EXPECT_TRUE(text_at(s.tally_picture, 18, 6, "1", 1));
    EXPECT_TRUE(text_at(s.tally_picture, 19, 6, " COMPLETED", 2));
    EXPECT_TRUE(text_at(s.tally_picture, 17, 8, "BONUS", 1));
    EXPECT_TRUE(r.m.guards_intact());
}

// Every city falls in round 1; the reserve the game began with rebuilds one
// and the game goes on, or, with no reserve, the game is over.
TEST(TallyGame, TheBonusCityKeepsAGameGoingWhoseCitiesAllFell) {
    for (const bool reserve : {true, false}) {
        SCOPED_TRACE(reserve ? "a city in reserve" : "no reserve");
        BattleRun r(2026, 1024ull * 60 * 10);
        Seen s;
        follow(r, s);
        bool struck = false;
        r.m.on_tick = [&](uint64_t t) {
            Game& g = r.g;
            if (t == 300) r.m.type_char('a');
            if (!struck && g.round == 1 && g.count1 == 20) {
                for (uint8_t slot = 0; slot < g.city.maxtarget; slot++)
                    if (!(g.city.slot_order[slot] & 0x80)) g.city.hit_city(slot);
                if (!reserve) g.score.bonus_city = 0;
                struck = true;
            }
        };
        r.run();
        ASSERT_TRUE(struck);
        // After the attract round and round 1: the tally, then round 2 or the end.
        ASSERT_GE(s.events.size(), 6u);
        EXPECT_EQ(s.events[3], "round_end");
        EXPECT_EQ(s.events[4], "tally");
        if (reserve) {
            EXPECT_EQ(s.events[5], "round");
            EXPECT_EQ(s.round_of_event[5], 2);
            EXPECT_EQ(s.citynum_in_round2, 1);
            EXPECT_EQ(r.g.score.bonus_city, 0);
        } else {
            EXPECT_EQ(s.events[5], "game_over");
            EXPECT_EQ(s.citynum_in_round2, -1);
        }
        EXPECT_TRUE(r.m.guards_intact());
    }
}

// A digit key in the pause ends the round with the sound suspended: the tally
// that follows is silent. Ctrl+N stops the sound instead, and the tally sounds.
TEST(TallyGame, ATallyAfterADigitKeyIsSilent) {
    struct Case {
        const char* name;
        uint8_t key;
        long long next_round;
        bool sounds;
    };
    for (const Case c : {Case{"digit 3", '3', 5, false}, Case{"Ctrl+N", 0x0e, 2, true}}) {
        SCOPED_TRACE(c.name);
        BattleRun r(5, 1024ull * 60 * 10);
        r.m.trace_sound = true;
        Seen s;
        follow(r, s);
        r.m.on_tick = [&](uint64_t t) {
            if (t == 300) r.m.type_char('a');
            if (t == 3000) r.m.type_char(0x1b);
            if (t == 3500) r.m.type_char(c.key);
        };
        r.run();
        ASSERT_GE(s.events.size(), 6u);
        EXPECT_EQ(s.events[4], "tally");
        EXPECT_EQ(s.round_of_event[5], c.next_round);
        if (c.sounds)
            EXPECT_GT(s.sound_writes_in_tally, 0);
        else
            EXPECT_EQ(s.sound_writes_in_tally, 0);
    }
}

} // namespace
