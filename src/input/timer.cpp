/*
 * Hands the machine's clock and keyboard interrupts to the game; a tick that falls due runs before
 * that interrupt's sound step.
 */
#include "input/timer.h"

#include "game.h"

namespace quelm {

void Timer::set_interrupt(void (*proc)(Game&)) {
    g.m.hold_interrupts();
    tick_proc = proc;
    g.m.hook_interrupts(*this);
    g.m.start_clock();
    installed = true;
    g.m.release_interrupts();
}

void Timer::restore_interrupt() {
    // Ending before the handlers went in leaves the system's own in place.
    if (!installed) return;
    g.m.hold_interrupts();
    g.m.unhook_interrupts();
    g.m.stop_clock();
    installed = false;
    g.m.release_interrupts();
}

void Timer::int70() {
    const uint8_t was = tick_count++;
    // The count from before the increment is tested: 0 to 16 pass, 17 starts again at 0.
    if (was >= 17) {
        tick_count = 0;
        if (tick_proc) tick_proc(g);
    }
    g.sound.int_sound();
}

void Timer::int9(uint8_t scan) {
    g.key.int9(scan);
}

} // namespace quelm
