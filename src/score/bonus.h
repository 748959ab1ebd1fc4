// The round-end tally: the ABMs left in the standing bases and the standing
// cities counted for points on the playing screen, then a ruined city rebuilt
// from the bonus city in reserve.
#pragma once

#include <cstdint>

namespace quelm {

class Game;

// How many digits the tally prints of a number.
constexpr uint8_t digit_count(uint32_t v) {
    return v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : 5;
}

// Score points before the round's rate.
inline constexpr uint16_t ABM_POINTS = 5;
inline constexpr uint16_t CITY_POINTS = 100;

// The tally draws between these rows and clears them when it is done.
inline constexpr uint8_t TALLY_TOP = 48;
inline constexpr uint8_t TALLY_ROWS = 96;

class Tally {
public:
    explicit Tally(Game& game) : g(game) {}

    // After a round completed, with the aim cursor off the screen.
    void bonus_count();
    void abm_bonus();
    void city_bonus();
    // 1 when a ruined city was rebuilt, 0 when none lay in ruins.
    uint8_t add_city();

private:
    Game& g;
};

} // namespace quelm
