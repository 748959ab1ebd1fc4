// A whole program run in-process on a guarded headless machine, with a script
// that sees the game between clock interrupts and a hook on the game's events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/game_fixture.h"
#include "support/scratch_dir.h"

namespace quelm::test {

class BattleMachine : public GuardedMachine {
public:
    std::function<void(const GameEvent&)> on_event;
    void tell(const GameEvent& e) override {
        HeadlessMachine::tell(e);
        if (on_event) on_event(e);
    }
    // What the game said it is busy with, and when.
    std::vector<std::pair<uint64_t, GameMode>> modes;
    void game_mode(GameMode mode) override { modes.emplace_back(now(), mode); }
};

struct BattleRun {
    // The run's score file lives here, so that runs share no hall of fame.
    ScratchDir folder;
    BattleMachine m;
    Game g{m};
    bool exited = false;
    int code = 0;

    BattleRun(uint32_t seed, uint64_t ticks) {
        m.have_seed = true;
        m.seed = seed;
        m.start_time = LocalTime{2026, 3, 14, 15, 9, 26};
        m.tick_limit = ticks;
        m.program = folder / "quelm";
    }
    // Runs until the program ends or the budget is spent.
    void run(const std::vector<const char*>& args = {}) {
        std::vector<const char*> argv{"quelm"};
        argv.insert(argv.end(), args.begin(), args.end());
        try {
            g.prog.main(static_cast<int>(argv.size()), argv.data());
        } catch (const ProcessExit& e) {
            exited = true;
            code = e.code;
        } catch (const RunStopped&) {
        }
    }
    std::vector<uint8_t> screen() { return {m.framebuffer(), m.framebuffer() + 64000}; }
};

} // namespace quelm::test
