// One game: every module's state and the globals they share, on one machine.
#pragma once

#include <cstdint>

#include "attack/bomber.h"
#include "attack/drawmsl.h"
#include "attack/missile.h"
#include "attack/smart.h"
#include "defence/base.h"
#include "defence/burst.h"
#include "defence/city.h"
#include "display/blitter.h"
#include "display/framebuffer.h"
#include "display/screen.h"
#include "display/text.h"
#include "input/keyboard.h"
#include "input/timer.h"
#include "machine/machine.h"
#include "main/flow.h"
#include "main/main.h"
#include "main/random.h"
#include "main/roundloop.h"
#include "math/math.h"
#include "score/bonus.h"
#include "score/hiscore.h"
#include "score/score.h"
#include "sound/effects.h"
#include "sound/sound.h"

namespace quelm {

class Game {
public:
    explicit Game(Machine& machine) : m(machine) {}
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    Machine& m;

    // Shared globals.
    uint16_t round = 0;
    uint16_t level = 0;
    uint16_t level2 = 0;
    uint16_t bonus_rate = 1;
    uint16_t count1 = 0;
    uint8_t first_init = 1;
    uint8_t three_base_mode = 1;
    uint8_t cheat = 0;
    uint8_t undead = 0;
    Random rng;
    // The working missile record of the movers.
    MSLREC missile;

    // Game control.
    Program prog{*this};
    RoundLoop loop{*this};
    GameFlow flow{*this};
    // Display.
    FrameBuffer frame{*this};
    Blitter blit{*this};
    Screen scrn{*this};
    Text text{*this};
    // Input and timing.
    Keyboard key{*this};
    Timer timer{*this};
    // Sound.
    Sound sound{*this};
    Effects effects{*this};
    // Fixed-point math.
    Math math;
    // Attackers.
    DrawMsl drawmsl{*this};
    Missiles missiles{*this};
    Bomber bomber{*this};
    Smart smart{*this};
    // Defence.
    City city{*this};
    Burst bursts{*this};
    Base base{*this};
    // Score.
    Score score{*this};
    HallOfFame hof{*this};
    Tally tally{*this};
};

} // namespace quelm
