// One round: frames paced four game ticks apart, the controls polled, the
// pause, every mover called once per frame, and the quiet end of the round.
#pragma once

#include <cstdint>

namespace quelm {

class Game;

// Round results.
inline constexpr uint8_t ROUND_ABANDON = 0;
inline constexpr uint8_t ROUND_OVER = 1;
inline constexpr uint8_t ROUND_QUIT = 3;

class RoundLoop {
public:
    explicit RoundLoop(Game& game) : g(game) {}

    uint8_t do_round();
    static void int_routine(Game& game);
    uint16_t looptime() const { return loop_time; }
    void put_round_caption();

    uint16_t loop_time = 0;

private:
    // The pause: returns a round result, or -1 when play goes on.
    int pause();
    Game& g;
};

} // namespace quelm
