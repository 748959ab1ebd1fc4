// The game flow: the title with its attract rounds, a game of numbered
// rounds, the game over; the round parameters and the two waits on the tick.
#pragma once

#include <cstdint>
#include <functional>

namespace quelm {

class Game;

// The round table row, late-round step and score multiplier of a round. Only
// the endless late rounds draw a random number (from `rand`) for their row.
struct RoundParams {
    uint16_t level, level2, bonus_rate;
};
RoundParams round_params(uint16_t round, const std::function<int()>& rand);

class GameFlow {
public:
    explicit GameFlow(Game& game) : g(game) {}

    [[noreturn]] void run();
    void new_game();
    void init_round();
    void title_loop();
    void game_over();
    void wait_sec10(uint16_t n);
    uint8_t keywait(uint16_t n);

    uint8_t title_count = 0;
    uint8_t title_colors[4] = {3, 5, 6, 7};

private:
    Game& g;
};

} // namespace quelm
