/*
 * Alternates the title with a game without end: run() has title_loop() show rounds numbered 0,
 * then plays numbered rounds, each set up by init_round(), played by the round loop and followed
 * by the step its result picks. State is shared through the Game object g. new_game() must have
 * run before the first wait or round, because its first call installs the tick routine that
 * advances the counter they watch.
 */
#include "main/flow.h"

#include "game.h"

namespace quelm {

// The title's credit line, 34 characters at most, in the font's characters.
static constexpr const char* CREDIT = "(C)1993-2026 BY THE QUELM AUTHORS";

RoundParams round_params(uint16_t round, const std::function<int()>& rand) {
    RoundParams p{};
    if (round < 30) {
        p.level = round;
        p.level2 = 0;
    } else {
        // Round 30 gives row 30 with step 0, round 31 row 15 with step 1, and round 46 row 30
        // again. From round 47 the step is 2 or more and the row is drawn from 15 to 30.
        p.level2 = static_cast<uint16_t>((round - 15u) / 16u);
        p.level = p.level2 < 2 ? static_cast<uint16_t>((round - 15u) % 16u + 15u)
                               : static_cast<uint16_t>(rand() % 16 + 15);
    }
    // Round 1 gives 1, round 2 gives 2 and round 5 gives 3; the cap first matters at round 296.
    p.bonus_rate = static_cast<uint16_t>((round + 4u) / 3u);
    if (p.bonus_rate > 99) p.bonus_rate = 99;
    return p;
}

void GameFlow::run() {
    for (;;) {
        g.m.game_mode(GameMode::Title);
        title_loop();
        g.m.game_mode(GameMode::Play);
        new_game();
        g.round = 1;
        for (;;) {
            init_round();
            const uint8_t r = g.loop.do_round();
            g.base.putaim(); // the cursor off before the tally
            g.m.tell(event::RoundEnd{g.round, r});
            if (r == ROUND_OVER) {
                // A bonus city granted by the tally keeps the game going.
                g.tally.bonus_count();
                if (g.undead || g.city.citynum != 0) {
                    g.round++;
                    continue;
                }
                game_over();
                break;
            }
            if (r == ROUND_ABANDON) break; // back to the title, no entry
            g.prog.exit_program(0);
        }
    }
}

void GameFlow::new_game() {
    g.count1 = 0;
    g.round = 1;
    if (g.first_init) g.math.init_math();
    g.score.init_score();
    g.sound.init_sound();
    g.city.init_ground();
    g.missiles.init_icbm();
    g.bomber.init_bomber();
    g.smart.init_smart();
    g.bursts.init_burst();
    g.base.init_base();
    if (g.first_init) {
        // Seeded on the first call only, so a later game carries the random sequence on instead of
        // restarting it.
        g.rng.srand(g.m.seed_time());
        g.timer.set_interrupt(&RoundLoop::int_routine);
        g.first_init = 0;
    }
}

void GameFlow::init_round() {
    g.count1 = 0;
    const RoundParams p = round_params(g.round, [this] { return g.rng.rand(); });
    g.level = p.level;
    g.level2 = p.level2;
    g.bonus_rate = p.bonus_rate;
    g.scrn.init_scrn();
    g.scrn.draw_scrn();
    g.score.res_score();
    g.sound.init_sound();
    g.city.init_ground();
    g.city.draw_ground();
    g.missiles.init_icbm();
    g.bomber.init_bomber();
    g.smart.init_smart();
    g.bursts.init_burst();
    g.base.init_base();
    g.m.tell(event::Round{g.round, g.level, g.level2, g.bonus_rate, g.three_base_mode});
}

void GameFlow::title_loop() {
    for (;;) {
        g.round = 0;
        init_round();
        g.text.setccolor(title_colors[title_count % 4]);
        g.text.GOTOXY(3, 24);
        g.text.putstr(CREDIT);
        title_count++;
        const uint8_t r = g.loop.do_round();
        g.m.tell(event::RoundEnd{g.round, r});
        if (r == ROUND_QUIT) break;
        g.hof.hall_of_fame(0);
        if (keywait(300) == 1) {
            g.three_base_mode = g.key.mouse_button == 1 ? 0 : 1;
            break;
        }
    }
    // keydata still holds what the last inkey() read, so the Esc that ended the title leaves the
    // program here.
    if (g.key.keydata == 0x1b) g.prog.exit_program(0);
}

void GameFlow::game_over() {
    g.m.tell(event::GameOver{g.round, g.score.score});
    wait_sec10(20);
    const uint8_t entered = g.hof.add_hall_of_fame();
    if (entered == 0) wait_sec10(50);
    g.hof.hall_of_fame(1);
    if (keywait(entered ? 400 : 300) == 1) g.three_base_mode = g.key.mouse_button == 1 ? 0 : 1;
}

// Each step lasts until looptime() changes; the 16-bit difference stays right when the counter
// wraps from 65535 to 0. A step also draws one random number, so the length of a wait shifts all
// later draws.
void GameFlow::wait_sec10(uint16_t n) {
    while (n--) {
        const uint16_t start = g.loop.looptime();
        while (static_cast<uint16_t>(g.loop.looptime() - start) < 1) g.m.idle();
        g.scrn.chgplt(4, static_cast<uint8_t>(g.rng.rand() % 6 + 1));
    }
}

uint8_t GameFlow::keywait(uint16_t n) {
    // Polls n + 1 times, so even n = 0 looks at the controls once.
    for (unsigned i = 0; i <= n; i++) {
        g.key.inkey();
        if (g.key.keydata != 0 || (g.key.stick & 0x70) != 0) return 1;
        wait_sec10(1);
    }
    return 0;
}

} // namespace quelm
