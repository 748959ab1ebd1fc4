// The game's clock: the real-time clock's 1024 Hz periodic interrupt, which
// steps the sound on every interrupt and calls the game tick on every 18th.
// Installing it also installs the keyboard handler: they come and go together.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace quelm {

class Game;

class Timer : public InterruptHandlers {
public:
    explicit Timer(Game& game) : g(game) {}

    void set_interrupt(void (*proc)(Game&));
    void restore_interrupt();

    void int70() override;
    void int9(uint8_t scan) override;
    unsigned interrupts_to_next_tick() const override { return 18u - tick_count; }

    uint8_t tick_count = 0;
    void (*tick_proc)(Game&) = nullptr;
    bool installed = false;

private:
    Game& g;
};

} // namespace quelm
