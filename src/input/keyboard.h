// The keyboard and the mouse: the table of held keys kept by the game's own
// keyboard handler, and the once-a-frame poll that turns keys, typed
// characters and the mouse into the direction and fire bits of the game.
#pragma once

#include <cstdint>

namespace quelm {

class Game;

inline constexpr uint8_t STICK_UP = 0x01;
inline constexpr uint8_t STICK_DOWN = 0x02;
inline constexpr uint8_t STICK_LEFT = 0x04;
inline constexpr uint8_t STICK_RIGHT = 0x08;
inline constexpr uint8_t STICK_FIRE1 = 0x10;
inline constexpr uint8_t STICK_FIRE0 = 0x20;
inline constexpr uint8_t STICK_FIRE2 = 0x40;
inline constexpr uint8_t KEY_FAST = 0x40;

class Keyboard {
public:
    explicit Keyboard(Game& game) : g(game) {}

    void int9(uint8_t scan);
    void init_key();
    void init_mouse();
    void inkey();

    uint8_t scanCode[128] = {};
    uint8_t stick = 0;
    uint8_t oldstick = 0;
    uint8_t keystat = 0;
    uint8_t keydata = 0;
    int16_t mouse_dx = 0;
    int16_t mouse_dy = 0;
    uint8_t mouse_button = 0;
    uint8_t use_mouse = 1;
    uint16_t mouse_speed = 8;

private:
    Game& g;
};

} // namespace quelm
