// The score of the game, the best score of the run, the score line at the top
// of the screen and the growing thresholds that earn a bonus city.
#pragma once

#include <cstdint>

namespace quelm {

class Game;

class Score {
public:
    explicit Score(Game& game) : g(game) {}

    // points times the round's rate; nothing in attract play.
    void add_score(uint16_t points);
    // Redraws the score line when it changed.
    void put_score();
    void init_score();
    // The whole score line on a cleared screen.
    void res_score();
    // The next threshold's step is 8000 times this.
    uint32_t bonus_step_factor() const;

    uint32_t score = 0;
    uint32_t hi_score = 0;
    uint32_t next_bonus = 8000;
    uint8_t bonus_city = 0; // a bonus city is owed (a flag, not a count)
    uint8_t hi_beaten = 0;  // hi_score follows score from now on
    uint8_t score_changed = 0;
    uint8_t score_first = 1;

private:
    Game& g;
};

} // namespace quelm
