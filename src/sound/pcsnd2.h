// The game's sound effects.
#pragma once

#include <cstdint>

namespace quelm {

class Game;

class Effects {
public:
    explicit Effects(Game& game) : g(game) {}

    void set_round_sound() {}
    void sound_effect() {}
    void init_sound_effect() {}

private:
    [[maybe_unused]] Game& g;
};

} // namespace quelm
