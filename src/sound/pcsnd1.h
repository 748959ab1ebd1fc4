// Sound channels on the PC speaker or the FM card.
#pragma once

#include <cstdint>

namespace quelm {

class Game;

class Sound {
public:
    explicit Sound(Game& game) : g(game) {}

    void init_sound();
    void stop_sound();
    void suspend_sound();
    void resume_sound();
    void int_sound();

    uint8_t sound_on = 1;
    uint8_t pc_sound = 1;
    uint8_t sound_ok = 0;
    uint8_t snd_suspend = 0;
    uint8_t max_ch = 1;

private:
    Game& g;
};

} // namespace quelm
