// Bombers. So far only the entry point through which the ICBM mover starts
// each bomber wave; the bombers themselves come later, and until then a wave
// starts nothing.
#pragma once

#include <cstdint>

namespace quelm {

class Game;

class Bomber {
public:
    explicit Bomber(Game& game) : g(game) {}

    // n: a wave's bomber_count.
    void start_bomber(uint8_t /*n*/) {}

private:
    [[maybe_unused]] Game& g;
};

} // namespace quelm
