// A fresh game on a headless machine, as the program's start-up leaves it:
// the font built, the 320x200 mode entered, the frame buffer cleared and the
// palette of attract play loaded. first_init is still set, so a module's
// set-up called from a test does its one-time work as on the first game.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "machine/headless/headless.h"
#include "main/game.h"

namespace quelm::test {

// A headless machine whose frame buffer lies between two guard bands, so that
// a test sees any write outside the 64,000 bytes.
class GuardedMachine : public HeadlessMachine {
  public:
    static constexpr size_t BEFORE = 16 * 1024;
    static constexpr size_t AFTER = 160 * 1024;
    static constexpr uint8_t GUARD = 0xa5;

    GuardedMachine() : memory_(BEFORE + 64000 + AFTER, GUARD) {
        std::fill_n(memory_.begin() + BEFORE, 64000, uint8_t{0});
    }
    uint8_t* framebuffer() override { return memory_.data() + BEFORE; }
    bool guards_intact() const {
        auto is_guard = [](uint8_t b) { return b == GUARD; };
        return std::all_of(memory_.begin(), memory_.begin() + BEFORE, is_guard) &&
               std::all_of(memory_.begin() + BEFORE + 64000, memory_.end(), is_guard);
    }

  private:
    std::vector<uint8_t> memory_;
};

template <class M> class GameOn : public ::testing::Test {
  protected:
    GameOn() { g.scrn.init_scrn(); }

    uint8_t* vram() { return g.frame.vram(); }
    uint8_t& at(int x, int y) { return g.frame.vram()[320 * y + x]; }
    std::vector<uint8_t> screen() { return {vram(), vram() + 64000}; }

    M m;
    Game g{m};
};

using GameFixture = GameOn<HeadlessMachine>;
using GuardedGameFixture = GameOn<GuardedMachine>;

} // namespace quelm::test
