#include "main/flow.h"

#include "main/game.h"

namespace quelm {

// The title's credit line, 34 characters at most, in the font's characters.
static constexpr const char* CREDIT = "(C)1993-2026 BY THE QUELM AUTHORS";

RoundParams round_params(uint16_t round, int random_value) {
    RoundParams p{};
    if (round < 30) {
        p.level = round;
        p.level2 = 0;
    } else {
        p.level2 = static_cast<uint16_t>((round - 15u) / 16u);
        p.level = p.level2 < 2 ? static_cast<uint16_t>((round - 15u) % 16u + 15u)
                               : static_cast<uint16_t>(random_value % 16 + 15);
    }
    p.bonus_rate = static_cast<uint16_t>((round + 4u) / 3u);
    if (p.bonus_rate > 99) p.bonus_rate = 99;
    return p;
}

void GameFlow::run() {
    for (;;) {
        title_loop();
        // A game of numbered rounds comes with the battle; until then the
        // title goes on. A round's first poll comes before its first wait, so
        // a mouse button still held would end round after round without the
        // clock moving on: one interrupt passes between them.
        g.m.idle();
    }
}

void GameFlow::new_game() {
    g.count1 = 0;
    g.round = 1;
    g.sound.init_sound();
    if (g.first_init) {
        g.rng.srand(g.m.seed_time());
        g.timer.set_interrupt(&RoundLoop::int_routine);
        g.first_init = 0;
    }
}

void GameFlow::init_round() {
    g.count1 = 0;
    // Only the endless late rounds draw a random number for their row.
    const bool random_row = g.round >= 30 && (g.round - 15u) / 16u >= 2;
    const RoundParams p = round_params(g.round, random_row ? g.rng.rand() : 0);
    g.level = p.level;
    g.level2 = p.level2;
    g.bonus_rate = p.bonus_rate;
    g.scrn.init_scrn();
    g.scrn.draw_scrn();
    g.sound.init_sound();
    g.m.trace("round", {{"round", g.round},
                        {"level", g.level},
                        {"level2", g.level2},
                        {"bonus_rate", g.bonus_rate},
                        {"three_base_mode", g.three_base_mode}});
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
        g.m.trace("round_end", {{"round", g.round}, {"result", r}});
        if (r == ROUND_QUIT) break;
    }
    if (g.key.keydata == 0x1b) g.prog.exit_program(0);
}

void GameFlow::wait_sec10(uint16_t n) {
    while (n--) {
        const uint16_t start = g.loop.looptime();
        while (static_cast<uint16_t>(g.loop.looptime() - start) < 1) g.m.idle();
        g.scrn.chgplt(4, static_cast<uint8_t>(g.rng.rand() % 6 + 1));
    }
}

uint8_t GameFlow::keywait(uint16_t n) {
    for (unsigned i = 0; i <= n; i++) {
        g.key.inkey();
        if (g.key.keydata != 0 || (g.key.stick & 0x70) != 0) return 1;
        wait_sec10(1);
    }
    return 0;
}

} // namespace quelm
