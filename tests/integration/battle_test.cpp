// Whole games on the headless machine: attract play, a game fought with the
// mouse and S, bombers shot down, a game left alone to its end; every pixel
// put back, nothing written beside the frame buffer, and the same run twice
// alike.
#include <gtest/gtest.h>

#include "machine/host/host.h"
#include "score/hiscore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/battle_run.h"

using namespace quelm;
using namespace quelm::test;

namespace {

constexpr uint8_t SCAN_S = 0x1f;

// What a run saw, frame by frame and round by round.
struct Record {
    struct Frame {
        long long round, count1, active, icbmnum, abmnum, burstnum, bmbrnum, score, hi_score,
            citynum, basenum;
        uint64_t tick;
        uint64_t screen_hash;
    };
    std::vector<Frame> frames;
    std::vector<std::pair<long long, long long>> round_ends; // round, result
    std::vector<long long> rounds_started;
    int games_over = 0;
    // Each tally: the points its survivors were worth at the round's end, and
    // what it added to the score.
    std::vector<std::pair<long long, long long>> tallies;
    long long survivors = 0, score_at_end = 0;
    // Each tally's round and its cities standing before and after it.
    struct Cities {
        long long round, before, after;
    };
    std::vector<Cities> tally_cities;
    long long cities_at_end = 0;
    int sky_mismatches = 0; // rounds whose sky was not as their set-up drew it
    std::vector<long long> mismatched_rounds;
    int rounds_checked = 0;
};

uint64_t hash(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Follows the trace: a frame record per frame, and the sky at each round's
// set-up against the sky at its end.
void record(BattleRun& r, Record& rec) {
    auto sky = std::make_shared<std::vector<uint8_t>>();
    r.m.on_event = [&r, &rec, sky](const GameEvent& e) {
        if (const auto* f = std::get_if<event::Frame>(&e)) {
            rec.frames.push_back({f->round, f->count1, f->active, f->icbmnum, f->abmnum,
                                  f->burstnum, f->bmbrnum, f->score, f->hi_score, f->citynum,
                                  f->basenum, r.m.now(), hash(r.m.framebuffer(), 64000)});
        } else if (const auto* round = std::get_if<event::Round>(&e)) {
            rec.rounds_started.push_back(round->round);
            // The set-up's picture, without the cursor it has just put on.
            *sky = r.screen();
            if (r.g.round != 0) {
                const uint8_t* aim = r.g.base.aim;
                const int left = 2 * (r.g.base.aim_x / 2) - 2, top = r.g.base.aim_y - 3;
                for (int y = 0; y < 7; y++)
                    for (int x = 0; x < 8; x++)
                        (*sky)[320 * (top + y) + left + x] ^= aim[8 * y + x];
            }
        } else if (const auto* end = std::get_if<event::RoundEnd>(&e)) {
            rec.round_ends.emplace_back(end->round, end->result);
            const Game& g = r.g;
            long long points = 0;
            for (uint8_t i = 0; i < g.city.maxbase; i++)
                if (g.city.bases[i].state == BASE_READY) points += 5 * g.city.bases[i].stock;
            for (uint8_t i = 0; i < g.city.maxcity; i++)
                if (g.city.cities[i].state == CITY_OK) points += 100;
            rec.survivors = points * g.bonus_rate;
            rec.score_at_end = g.score.score;
            rec.cities_at_end = g.city.citynum;
            if (end->result == 1 && !sky->empty()) {
                // Rows 8..173: below the score line, above the bases and cities.
                const std::vector<uint8_t> now = r.screen();
                rec.rounds_checked++;
                if (!std::equal(now.begin() + 320 * 8, now.begin() + 320 * 174,
                                sky->begin() + 320 * 8)) {
                    rec.sky_mismatches++;
                    rec.mismatched_rounds.push_back(r.g.round);
                }
            }
        } else if (const auto* tally = std::get_if<event::Tally>(&e)) {
            rec.tallies.emplace_back(rec.survivors, tally->score - rec.score_at_end);
            rec.tally_cities.push_back({tally->round, rec.cities_at_end, tally->citynum});
        } else if (std::holds_alternative<event::GameOver>(e)) {
            rec.games_over++;
        }
        // One frame of the title after a game over is enough.
        if (std::holds_alternative<event::Frame>(e) && rec.games_over > 0 && r.g.round == 0)
            r.m.tick_limit = r.m.now();
    };
}

// The player: a key starts the game; then, once a frame, the mouse puts the
// aim just ahead of the lowest attacker in flight and S is pressed to fire.
void play(BattleRun& r, uint64_t start_tick, bool fight) {
    auto last_frame = std::make_shared<uint16_t>(0);
    auto held = std::make_shared<bool>(false);
    auto cooldown = std::make_shared<int>(0);
    r.m.on_tick = [&r, start_tick, fight, last_frame, held, cooldown](uint64_t t) {
        Game& g = r.g;
        if (t == start_tick) r.m.type_char('s');
        if (!fight || g.round == 0 || g.count1 == *last_frame) return;
        *last_frame = g.count1; // this frame has polled: what we do now shows in the next
        if (*held) {
            r.m.key_scan(SCAN_S | 0x80);
            *held = false;
        }
        if (--*cooldown > 0) return;
        const MSLREC* low = nullptr;
        for (const MSLREC& ms : g.missiles.icbms)
            if ((ms.state == MSL_FLYING || ms.state == MSL_MIRV) && ms.y > 30 && ms.y < 150 &&
                (!low || ms.y > low->y))
                low = &ms;
        if (!low) return;
        // A few pixels further along its line.
        const int ahead = 4;
        const int tx = low->x + (low->x1 > low->x0   ? ahead
                                 : low->x1 < low->x0 ? -ahead
                                                     : 0) *
                                    static_cast<int>(low->dx) / std::max<int>(1, low->dy);
        const int ty = low->y + ahead;
        const int ax = g.base.aim_x + g.key.mouse_dx, ay = g.base.aim_y + g.key.mouse_dy;
        r.m.move_mouse(2 * (tx - ax), 2 * (ty - ay)); // 8/16 pixel a mickey
        r.m.key_scan(SCAN_S);
        *held = true;
        *cooldown = 8;
    };
}

TEST(Battle, AttractPlayWritesTheNameWith79Abms) {
    BattleRun r(7, 72 * 60);
    Record rec;
    record(r, rec);
    r.run();
    ASSERT_FALSE(rec.frames.empty());
    EXPECT_EQ(rec.frames[0].round, 0);
    EXPECT_EQ(rec.frames[0].abmnum, 79);
    // They all arrive together and burst on the cells of the pattern.
    std::set<std::pair<int, int>> cells;
    for (int col = 0; col < 29; col++)
        for (int row = 0; row < 5; row++)
            if (attract_pattern[row * 29 + col]) cells.insert({10 * col + 15, 10 * row + 66});
    // All 79 burst together for a while, and every ABM is gone by then.
    size_t first_full = 0;
    while (first_full < rec.frames.size() && rec.frames[first_full].burstnum < 79) first_full++;
    ASSERT_LT(first_full + 1, rec.frames.size());
    EXPECT_EQ(rec.frames[first_full + 1].abmnum, 0);
    // Nothing was fired from the controls and nothing scored.
    for (const auto& f : rec.frames) {
        EXPECT_LE(f.abmnum, 79);
        EXPECT_EQ(f.score, 0);
    }
    EXPECT_TRUE(r.m.guards_intact());
}

TEST(Battle, AttractBurstsLandOnThePattern) {
    BattleRun r(7, 72 * 60);
    std::set<std::pair<int, int>> seen;
    r.m.on_tick = [&](uint64_t) {
        for (const BURSTREC& b : r.g.bursts.bursts)
            if (b.state != BURST_FREE && r.g.round == 0 && r.g.count1 < 20) seen.insert({b.x, b.y});
    };
    r.run();
    std::set<std::pair<int, int>> cells;
    for (int col = 0; col < 29; col++)
        for (int row = 0; row < 5; row++)
            if (attract_pattern[row * 29 + col]) cells.insert({10 * col + 15, 10 * row + 66});
    EXPECT_EQ(seen, cells);
}

TEST(Battle, AScriptedGameStartsWithAKeyFiresAndScores) {
    BattleRun r(2026, 1024 * 60 * 3);
    Record rec;
    record(r, rec);
    play(r, 300, true);
    r.run();
    // The key ended the attract round and a three-base game began.
    ASSERT_GE(rec.round_ends.size(), 1u);
    EXPECT_EQ(rec.round_ends[0], (std::pair<long long, long long>{0, 3}));
    ASSERT_GE(rec.rounds_started.size(), 2u);
    EXPECT_EQ(rec.rounds_started[1], 1);
    EXPECT_EQ(r.g.three_base_mode, 1);
    long long best = 0, most_abms = 0;
    for (const auto& f : rec.frames)
        if (f.round >= 1) {
            if (f.round == 1) best = std::max(best, f.score); // before the tally's 5s
            EXPECT_EQ(f.hi_score, f.score); // the run's first game sets the best score
            most_abms = std::max(most_abms, f.abmnum);
        }
    EXPECT_GT(most_abms, 0);
    EXPECT_GE(best, 25 * 5); // several attackers caught in round 1 at 25 points
    EXPECT_EQ(best % 25, 0);
    // Round 1 was fought to its end, and the next one began.
    ASSERT_GE(rec.round_ends.size(), 2u);
    EXPECT_EQ(rec.round_ends[1], (std::pair<long long, long long>{1, 1}));
    EXPECT_GE(rec.rounds_started.size(), 3u);
    // Its tally counted the survivors.
    ASSERT_GE(rec.tallies.size(), 1u);
    EXPECT_GT(rec.tallies[0].first, 0);
    EXPECT_EQ(rec.tallies[0].second, rec.tallies[0].first);
    EXPECT_GE(rec.rounds_checked, 2);
    EXPECT_EQ(rec.sky_mismatches, 0);
    EXPECT_TRUE(r.m.guards_intact());
}

TEST(Battle, AGameLeftAloneEndsWhenItsCitiesAreGone) {
    BattleRun r(99, 1024ull * 60 * 60);
    Record rec;
    record(r, rec);
    play(r, 300, false);
    // The ground's own bursts catch a few attackers: the score earns a place,
    // and Enter at once gives it an empty name.
    r.m.on_tick = [&r, &rec, inner = r.m.on_tick, typed = false](uint64_t t) mutable {
        inner(t);
        if (rec.games_over == 1 && !typed) {
            r.m.type_char('\r');
            typed = true;
        }
    };
    r.run();
    ASSERT_EQ(rec.games_over, 1);
    EXPECT_GT(r.g.hof.alltimes[0].score, 0u);
    EXPECT_EQ(r.g.hof.alltimes[0].score, r.g.score.score);
    // The last frame of the game: no city standing; then the title again.
    size_t last = 0;
    for (size_t i = 0; i < rec.frames.size(); i++)
        if (rec.frames[i].round >= 1) last = i;
    EXPECT_EQ(rec.frames[last].citynum, 0);
    ASSERT_LT(last + 1, rec.frames.size());
    EXPECT_EQ(rec.frames[last + 1].round, 0);
    // Every tally before the last round left a city standing, and the one
    // city the game began with in reserve was rebuilt on the way.
    int rebuilt = 0;
    for (const auto& t : rec.tally_cities) {
        if (t.round < rec.frames[last].round) {
            EXPECT_GT(t.after, 0) << t.round;
        }
        rebuilt += static_cast<int>(t.after - t.before);
    }
    EXPECT_GE(rebuilt, 1);
    EXPECT_EQ(rec.sky_mismatches, 0);
    EXPECT_GE(rec.rounds_checked, 2); // attract play and at least round 1
    EXPECT_TRUE(r.m.guards_intact());
}

TEST(Battle, TheWayAGameIsStartedOrItsEndDismissedChoosesTheLayout) {
    struct Case {
        bool start_with_mouse, dismiss_with_mouse;
        long long game_layout, next_title_layout;
    };
    for (const Case c :
         {Case{true, true, 0, 0}, Case{true, false, 0, 1}, Case{false, true, 1, 0}}) {
        BattleRun r(4242, 1024ull * 60 * 30);
        // A table no score of this game beats: the game over asks for no
        // initials, so the key or click below dismisses its table.
        HOFREC table[HOF_PLACES];
        for (HOFREC& e : table) e.score = 9999999;
        uint8_t bytes[HOF_BYTES];
        pack_hof(table, bytes);
        ASSERT_TRUE(host::write_file(r.folder / "quelm.SCR", bytes, sizeof bytes));
        std::vector<long long> layouts; // three_base_mode of each round set-up
        uint64_t over = 0;
        r.m.on_event = [&](const GameEvent& e) {
            const auto* round = std::get_if<event::Round>(&e);
            if (round) layouts.push_back(round->three_base_mode);
            if (std::holds_alternative<event::GameOver>(e)) over = r.m.now();
            if (round && over) r.m.tick_limit = r.m.now();
        };
        r.m.on_tick = [&](uint64_t t) {
            if (t == 300) {
                if (c.start_with_mouse)
                    r.m.set_buttons(1);
                else
                    r.m.type_char('k');
            }
            if (t == 400) r.m.set_buttons(0);
            // Inside the game over's waits, before its key wait polls.
            if (over && t == over + 600) {
                if (c.dismiss_with_mouse)
                    r.m.set_buttons(2);
                else
                    r.m.type_char(' ');
            }
        };
        r.run();
        ASSERT_NE(over, 0u);
        ASSERT_GE(layouts.size(), 3u);
        EXPECT_EQ(layouts.front(), 1); // the program's first attract round
        EXPECT_EQ(layouts[1], c.game_layout);
        EXPECT_EQ(layouts.back(), c.next_title_layout);
    }
}

TEST(Battle, AttractPlaySendsOneBomberAtFrame25) {
    BattleRun r(7, 72 * 60);
    Record rec;
    record(r, rec);
    r.run();
    ASSERT_GT(rec.frames.size(), 40u);
    // The frame numbered 25 from 0 is the 26th.
    for (size_t i = 0; i < 40; i++) EXPECT_EQ(rec.frames[i].bmbrnum, i >= 25 ? 1 : 0) << i;
    EXPECT_TRUE(r.m.guards_intact());
}

// The player skips to round 3 from the pause and goes for the bombers there
// once they have dropped their bomb: the aim a little ahead of one, S to fire.
TEST(Battle, BombersFlyDropBombsAndAreShotDownForPoints) {
    BattleRun r(2026, 1024 * 60 * 3);
    Record rec;
    record(r, rec);
    struct Seen {
        int flying_ticks = 0, bombs = 0, shot = 0, left = 0, shot_score_ok = 0;
        BOMBERREC last[MAX_BOMBER];
        uint32_t score_before = 0;
        uint64_t esc = 0;
    };
    auto seen = std::make_shared<Seen>();
    auto last_frame = std::make_shared<uint16_t>(0);
    auto held = std::make_shared<bool>(false);
    auto cooldown = std::make_shared<int>(0);
    r.m.on_tick = [&r, seen, last_frame, held, cooldown](uint64_t t) {
        Game& g = r.g;
        if (t == 300) r.m.type_char('s');
        // Esc in round 1's third frame, and in the pause the digit 1.
        if (g.round == 1 && g.count1 == 3 && seen->esc == 0) {
            seen->esc = t;
            r.m.type_char(0x1b);
        }
        if (seen->esc && t == seen->esc + 200) r.m.type_char('1');
        if (g.round != 3) return;
        // What the bombers did since the last interrupt.
        for (unsigned i = 0; i < MAX_BOMBER; i++) {
            const BOMBERREC &was = seen->last[i], &is = g.bomber.bmbrs[i];
            if (is.state == BMBR_FLYING) seen->flying_ticks++;
            if (was.state == BMBR_FLYING && is.state != BMBR_FREE && is.count < was.count)
                seen->bombs++;
            if (was.state == BMBR_FLYING && is.state == BMBR_DOWN) {
                seen->shot++;
                if (g.score.score >= seen->score_before + 100u * g.bonus_rate)
                    seen->shot_score_ok++;
            }
            if (was.state == BMBR_FLYING && is.state == BMBR_FREE) seen->left++;
            seen->last[i] = is;
        }
        seen->score_before = g.score.score;
        if (g.count1 == *last_frame) return;
        *last_frame = g.count1;
        if (*held) {
            r.m.key_scan(SCAN_S | 0x80);
            *held = false;
        }
        if (--*cooldown > 0) return;
        const BOMBERREC* target = nullptr;
        for (const BOMBERREC& b : g.bomber.bmbrs)
            if (b.state == BMBR_FLYING && b.count == 0 && b.x > 40 && b.x < 300) target = &b;
        if (!target) return;
        // About ten frames of flight ahead: the ABM's climb and the disc's growth.
        const int tx = target->x - 12 + (target->dir == 0 ? 25 : -25), ty = target->y + 3;
        const int ax = g.base.aim_x + g.key.mouse_dx, ay = g.base.aim_y + g.key.mouse_dy;
        r.m.move_mouse(2 * (tx - ax), 2 * (ty - ay));
        r.m.key_scan(SCAN_S);
        *held = true;
        *cooldown = 4;
    };
    r.run();
    ASSERT_TRUE(std::find(rec.rounds_started.begin(), rec.rounds_started.end(), 3) !=
                rec.rounds_started.end());
    long long most = 0;
    for (const auto& f : rec.frames)
        if (f.round == 3) most = std::max(most, f.bmbrnum);
    EXPECT_GE(most, 1);
    EXPECT_GT(seen->flying_ticks, 0);
    EXPECT_GE(seen->bombs, 1);
    EXPECT_GE(seen->shot, 1);
    EXPECT_EQ(seen->shot_score_ok, seen->shot);
    // Round 3 sends two bombers; each one either went down or flew off.
    EXPECT_EQ(seen->shot + seen->left, 2);
    // Round 3 was played to its end with the sky as it began (round 1, left
    // from the pause with its missiles in flight, was not).
    EXPECT_TRUE(std::find(rec.round_ends.begin(), rec.round_ends.end(),
                          std::pair<long long, long long>{3, 1}) != rec.round_ends.end());
    EXPECT_EQ(std::count(rec.mismatched_rounds.begin(), rec.mismatched_rounds.end(), 3), 0);
    EXPECT_TRUE(r.m.guards_intact());
}

TEST(Battle, TheSameSeedClockAndScriptGiveTheSameRun) {
    auto once = [](uint32_t seed) {
        auto r = std::make_unique<BattleRun>(seed, 1024 * 60 * 2);
        auto rec = std::make_unique<Record>();
        record(*r, *rec);
        play(*r, 500, true);
        r->run();
        return rec;
    };
    const auto a = once(31337), b = once(31337), c = once(31338);
    ASSERT_EQ(a->frames.size(), b->frames.size());
    ASSERT_GT(a->frames.size(), 500u);
    for (size_t i = 0; i < a->frames.size(); i++) {
        ASSERT_EQ(a->frames[i].tick, b->frames[i].tick) << i;
        ASSERT_EQ(a->frames[i].screen_hash, b->frames[i].screen_hash) << "frame " << i;
        ASSERT_EQ(a->frames[i].score, b->frames[i].score) << i;
        ASSERT_EQ(a->frames[i].icbmnum, b->frames[i].icbmnum) << i;
        ASSERT_EQ(a->frames[i].bmbrnum, b->frames[i].bmbrnum) << i;
    }
    // Another seed plays another game.
    bool differs = a->frames.size() != c->frames.size();
    for (size_t i = 0; !differs && i < a->frames.size(); i++)
        differs = a->frames[i].screen_hash != c->frames[i].screen_hash;
    EXPECT_TRUE(differs);
}

// Round 9 (row 9: two smart bombs in the first wave), reached from round 1
// through the pause's digit 7. The player shoots only at smart bombs: the aim
// goes where a bomb will be when the ABM from the nearest base arrives; the
// first shot at each bomb lands 9 pixels beside it, close enough to make it
// swerve but not to catch it.
struct SmartRun {
    struct Seen {
        int flights = 0;   // frames in which a smart bomb flew on
        int swerves = 0;   // ... and moved further than its homing step
        int shot_down = 0; // bombs caught in a burst high above their row
        int arrived = 0;   // bombs that reached their row
        long long round9_score_from = -1, round9_score = -1;
        bool round9_over = false, round9_sky_clear = false; // its sky as it began
    } seen;
    std::unique_ptr<BattleRun> r;
    Record rec;
};

std::unique_ptr<SmartRun> smart_round(uint32_t seed) {
    auto run = std::make_unique<SmartRun>();
    run->r = std::make_unique<BattleRun>(seed, 1024ull * 60 * 3);
    BattleRun& r = *run->r;
    Record& rec = run->rec;
    SmartRun::Seen& seen = run->seen;
    record(r, rec);
    auto inner = r.m.on_event;
    auto prev = std::make_shared<std::array<SMARTREC, MAX_SMART>>();
    r.m.on_event = [&r, &rec, &seen, inner, prev](const GameEvent& e) {
        const int mismatches = rec.sky_mismatches;
        inner(e);
        if (const auto* end = std::get_if<event::RoundEnd>(&e); end && end->round == 9) {
            r.m.tick_limit = r.m.now();
            seen.round9_over = end->result == 1;
            seen.round9_sky_clear = rec.sky_mismatches == mismatches;
        }
        const auto* f = std::get_if<event::Frame>(&e);
        if (!f || r.g.round != 9) return;
        if (seen.round9_score_from < 0) seen.round9_score_from = f->score;
        seen.round9_score = f->score;
        EXPECT_EQ(f->smartnum, r.g.smart.smartnum);
        for (unsigned i = 0; i < MAX_SMART; i++) {
            const SMARTREC &was = (*prev)[i], &now = r.g.smart.smarts[i];
            if (was.state == SMART_FLYING && now.state == SMART_FLYING) {
                seen.flights++;
                const double dx = (now.x - was.x) / 128.0, dy = (now.y - was.y) / 256.0;
                if (std::hypot(dx, dy) > 2.5) seen.swerves++;
            }
            if (was.state == SMART_FLYING && now.state == SMART_FREE) {
                if (now.y + 10 * 256 < now.ty)
                    seen.shot_down++;
                else
                    seen.arrived++;
            }
        }
        std::copy(std::begin(r.g.smart.smarts), std::end(r.g.smart.smarts), prev->begin());
    };
    auto last_frame = std::make_shared<uint16_t>(0);
    auto held = std::make_shared<int>(0);
    auto cooldown = std::make_shared<int>(0);
    auto where = std::make_shared<std::array<std::pair<int, int>, MAX_SMART>>();
    auto paused = std::make_shared<uint64_t>(0);
    auto shots = std::make_shared<std::array<int, MAX_SMART>>();
    r.m.on_tick = [&r, last_frame, held, cooldown, where, paused, shots](uint64_t t) {
        Game& g = r.g;
        if (t == 300) r.m.type_char('s');
        if (g.round == 1 && g.count1 == 5 && *paused == 0) {
            *paused = t;
            r.m.type_char(0x1b);
        }
        if (*paused && t == *paused + 200) r.m.type_char('7'); // in the pause
        if (g.round != 9 || g.count1 == *last_frame) return;
        *last_frame = g.count1;
        if (*held) {
            r.m.key_scan(static_cast<uint8_t>(*held | 0x80));
            *held = 0;
        }
        // Each bomb's motion over the last frame.
        std::array<std::pair<int, int>, MAX_SMART> v{};
        for (unsigned i = 0; i < MAX_SMART; i++) {
            const SMARTREC& b = g.smart.smarts[i];
            v[i] = {b.x - (*where)[i].first, b.y - (*where)[i].second};
            (*where)[i] = {b.x, b.y};
        }
        if (--*cooldown > 0) return;
        for (unsigned i = 0; i < MAX_SMART; i++) {
            const SMARTREC& b = g.smart.smarts[i];
            if (b.state != SMART_FLYING || b.y < 20 * 256 || std::abs(v[i].first) > 4 * 128 ||
                std::abs(v[i].second) > 4 * 256)
                continue;
            // Where it will be when an ABM launched next frame bursts.
            int base = 0, px = b.x / 128, py = b.y / 256;
            for (int pass = 0; pass < 3; pass++) {
                base = px < 106 ? 0 : px < 213 ? 1 : 2;
                const int slot = base * 4;
                const double d = std::hypot(px - g.city.target_x[slot], py - 170);
                const int k = static_cast<int>(std::ceil(d / 18)) + 1;
                px = (b.x + k * v[i].first) / 128;
                py = (b.y + k * v[i].second) / 256;
            }
            if (py < 30 || py > 150 || g.city.bases[base].stock == 0) continue;
            if ((*shots)[i]++ == 0) px += px < 160 ? 9 : -9;
            const int ax = g.base.aim_x + g.key.mouse_dx, ay = g.base.aim_y + g.key.mouse_dy;
            r.m.move_mouse(2 * (px - ax), 2 * (py - ay));
            *held = 0x1f + base; // S, D, F
            r.m.key_scan(static_cast<uint8_t>(*held));
            *cooldown = 6;
            return;
        }
    };
    r.run();
    return run;
}

TEST(Battle, SmartBombsFlySteerAroundBurstsAndAreShotDown) {
    const auto a = smart_round(42);
    const SmartRun::Seen& s = a->seen;
    ASSERT_GE(a->rec.rounds_started.size(), 3u);
    EXPECT_EQ(a->rec.rounds_started[2], 9);
    EXPECT_GT(s.flights, 20);
    EXPECT_GT(s.swerves, 0);
    EXPECT_GT(s.shot_down, 0);
    EXPECT_EQ(s.shot_down + s.arrived, 2); // row 9 sends two
    // 50 points times round 9's rate of 4 for each, beside the ICBMs' 25s.
    EXPECT_GE(s.round9_score - s.round9_score_from, 200 * s.shot_down);
    EXPECT_TRUE(s.round9_over);
    EXPECT_TRUE(s.round9_sky_clear);
    EXPECT_TRUE(a->r->m.guards_intact());
    // The same run again is the same, frame by frame.
    const auto b = smart_round(42);
    ASSERT_EQ(a->rec.frames.size(), b->rec.frames.size());
    for (size_t i = 0; i < a->rec.frames.size(); i++)
        ASSERT_EQ(a->rec.frames[i].screen_hash, b->rec.frames[i].screen_hash) << "frame " << i;
}

} // namespace
