// A fresh game on a headless machine, as the program's start-up leaves it:
// the font built, the 320x200 mode entered, the frame buffer cleared and the
// palette of attract play loaded. first_init is still set, so a module's
// set-up called from a test does its one-time work as on the first game.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "game.h"
#include "machine/headless/headless.h"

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
    void put_pixel(unsigned x, unsigned y, uint8_t color) override {
        if (x < 320 && y < 200) framebuffer()[320 * y + x] = color;
    }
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

// The battle's modules: every test also checks that nothing was written
// beside the frame buffer.
class GameTest : public GuardedGameFixture {
protected:
    void TearDown() override {
        EXPECT_TRUE(m.guards_intact()) << "a write outside the frame buffer";
    }

    uint8_t& px(int x, int y) { return at(x, y); }
    // Fills the frame buffer with a repeatable pattern of every byte value.
    void scribble(uint32_t seed = 1) {
        for (int i = 0; i < 64000; i++) {
            seed = seed * 1103515245u + 12345u;
            vram()[i] = static_cast<uint8_t>(seed >> 16);
        }
    }
};

} // namespace quelm::test
