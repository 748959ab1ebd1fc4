// The clock interrupt's divider and the installation of the handlers.
#include <gtest/gtest.h>

#include "game.h"
#include "machine/headless/headless.h"

using namespace quelm;

namespace {

int g_calls; // the callback below has no room for a context

struct TimerTest : ::testing::Test {
    void SetUp() override { g_calls = 0; }
    static void count(Game&) { g_calls++; }
    void interrupts(int n) {
        for (int i = 0; i < n; i++) m.idle();
    }
    HeadlessMachine m;
    Game g{m};
};

TEST_F(TimerTest, TickOnEveryEighteenthInterrupt) {
    g.timer.set_interrupt(&TimerTest::count);
    interrupts(17);
    EXPECT_EQ(g_calls, 0);
    interrupts(1);
    EXPECT_EQ(g_calls, 1); // the first tick comes on the 18th interrupt
    interrupts(72 - 18);
    EXPECT_EQ(g_calls, 4); // one frame's worth
    interrupts(1024 - 72);
    EXPECT_EQ(g_calls, 56);
    interrupts(1024);
    EXPECT_TRUE(g_calls == 113 || g_calls == 114);
}

TEST_F(TimerTest, NothingAfterRestore) {
    g.timer.set_interrupt(&TimerTest::count);
    interrupts(36);
    g.timer.restore_interrupt();
    EXPECT_FALSE(m.hooked());
    EXPECT_FALSE(m.clock_running());
    interrupts(1000);
    EXPECT_EQ(g_calls, 2);
    g.key.scanCode[0x1f] = 0;
    m.key_scan(0x1f); // the keyboard handler went with the clock's
    EXPECT_EQ(g.key.scanCode[0x1f], 0);
}

TEST_F(TimerTest, RestoreBeforeInstallLeavesTheSystemAlone) {
    g.timer.restore_interrupt();
    EXPECT_FALSE(m.hooked());
    EXPECT_FALSE(m.clock_running());
}

TEST_F(TimerTest, GameTickCallbackAdvancesLoopTime) {
    g.timer.set_interrupt(&RoundLoop::int_routine);
    g.loop.loop_time = 0xffff;
    interrupts(18);
    EXPECT_EQ(g.loop.looptime(), 0); // a 16-bit count wraps
    EXPECT_EQ(g.timer.interrupts_to_next_tick(), 18u);
    interrupts(5);
    EXPECT_EQ(g.timer.interrupts_to_next_tick(), 13u);
}

} // namespace
