// The loudspeaker's device on SDL's disk driver, which stands in for a sound
// card: the program may end at any moment of the device's life.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "machine/sdl/sdl_audio.h"

using namespace quelm;

namespace {

struct DiskDevice : ::testing::Test {
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    }
    void TearDown() override { SDL_Quit(); }
};

// A tone starts at `tick`: the device is wanted from then on.
void tone(SdlAudio& a, uint64_t tick) {
    a.speaker_divisor(tick, 1193);
    a.speaker_gate(tick, true);
}

// The device's helper thread has been left to finish, however it went.
void settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

} // namespace

TEST_F(DiskDevice, TheProgramEndsWhileTheDeviceIsStillOpening) {
    SdlAudio a;
    tone(a, 0);
    EXPECT_TRUE(a.queueing());
    EXPECT_NO_THROW(a.close(18));
}

TEST_F(DiskDevice, TheProgramEndsWhileTheDeviceIsClosing) {
    SdlAudio a;
    tone(a, 0);
    settle();
    a.advance(18); // the device is taken over: open
    ASSERT_TRUE(a.queueing());
    a.speaker_gate(36, false);
    // Three seconds of silence let the device go; a sound then wants it back.
    a.advance(36 + 3 * 1024 + 18);
    EXPECT_FALSE(a.queueing());
    tone(a, 36 + 3 * 1024 + 20);
    EXPECT_NO_THROW(a.close(36 + 3 * 1024 + 40));
    EXPECT_FALSE(a.queueing()) << "the device wanted back is not opened for the end";
}
