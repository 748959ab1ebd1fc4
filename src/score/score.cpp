/*
 * Keeps the score, the high score and the bonus city earned at score thresholds. add_score changes
 * the numbers and raises a flag, and put_score draws only when that flag is set, so several awards
 * can share one drawing.
 */
#include "score/score.h"

#include "game.h"

namespace quelm {

uint32_t Score::bonus_step_factor() const {
    if (g.round <= 15) return g.bonus_rate / 3u + 1u;
    // Level2 3 and rate 6 give 36 / 6 + 1 = 7, a step of 56000 points.
    const auto product = static_cast<uint16_t>((g.level2 + 3u) * g.bonus_rate);
    return product / 6u + 1u;
}

void Score::add_score(uint16_t points) {
    if (g.round == 0) return;
    score_changed = 1;
    score += static_cast<uint16_t>(static_cast<unsigned>(points) * g.bonus_rate);
    // One step per award, however far the score went past the threshold.
    if (score >= next_bonus) {
        next_bonus += 8000u * bonus_step_factor();
        bonus_city = 1;
    }
    // Equalling the high score is not enough; once beaten, it follows the score until init_score.
    if (hi_beaten == 0) {
        if (score <= hi_score) return;
        hi_beaten = 1;
    }
    hi_score = score;
}

void Score::put_score() {
    if (score_changed != 1) return;
    score_changed = 0;
    Text& t = g.text;
    t.setccolor(2);
    t.GOTOXY(6, 0);
    t.putscr(score);
    if (hi_beaten == 1) {
        t.GOTOXY(39, 0);
        t.putscr(hi_score);
    }
}

void Score::init_score() {
    if (score_first == 1) {
        score_first = 0;
        hi_score = 0;
        g.hof.load_hall_of_fame();
    }
    score = 0;
    bonus_city = 1; // every game starts with one city in reserve
    next_bonus = 8000;
    hi_beaten = 0;
    score_changed = 1;
}

void Score::res_score() {
    Text& t = g.text;
    t.setccolor(2);
    t.GOTOXY(0, 0);
    t.putstr("0000000");
    t.GOTOXY(33, 0);
    t.putstr("0000000");
    // Column 6 is the last of the seven zeros just drawn, as 39 is on the right.
    t.GOTOXY(6, 0);
    t.putscr(score);
    t.GOTOXY(39, 0);
    t.putscr(hi_score);
}

} // namespace quelm
