// A fresh game on a headless machine, its screen set up, for the module tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "machine/headless/headless.h"
#include "main/game.h"

namespace quelm::test {

class GameTest : public ::testing::Test {
  protected:
    GameTest() { g.scrn.init_scrn(); }

    uint8_t* vram() { return g.frame.vram(); }
    uint8_t& px(int x, int y) { return vram()[320 * y + x]; }
    std::vector<uint8_t> screen() const { return {m.screen(), m.screen() + 64000}; }
    // Fills the frame buffer with a repeatable pattern of every byte value.
    void scribble(uint32_t seed = 1) {
        for (int i = 0; i < 64000; i++) {
            seed = seed * 1103515245u + 12345u;
            vram()[i] = static_cast<uint8_t>(seed >> 16);
        }
    }

    HeadlessMachine m;
    Game g{m};
};

} // namespace quelm::test
