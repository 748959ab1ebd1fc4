// A replay's viewer: its keys as int9 bytes, and the line it shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/replay/viewer.h"

using namespace quelm;
using replay::ViewerKeys;

namespace {

// The scanner is fed one byte at a time and must answer for each, so a two-byte key such as E0 4D
// gives None for the prefix and Speed for the byte that completes it.
TEST(ViewerKeys, EachKeyFromTheBytesTheKeyboardSends) {
    using K = ViewerKeys::Key;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<K> keys; // one a byte
        // The state after the last byte: Space flips paused on its press only, while fast lasts
        // from the arrow's press to its release.
        bool paused, fast;
    };
    const Case cases[] = {
        {"Space down and up", {0x39, 0xb9}, {K::Pause, K::None}, true, false},
        {"Space twice",
         {0x39, 0xb9, 0x39, 0xb9},
         {K::Pause, K::None, K::Pause, K::None},
         false,
         false},
        {"the right arrow held",
         {0xe0, 0x4d, 0xe0, 0x4d},
         {K::None, K::Speed, K::None, K::Speed},
         false,
         true},
        {"... and let go",
         {0xe0, 0x4d, 0xe0, 0xcd},
         {K::None, K::Speed, K::None, K::Speed},
         false,
         false},
        // NumLock on: the cursor block sends a fake shift before the arrow.
        {"the arrow after a fake shift",
         {0xe0, 0x2a, 0xe0, 0x4d},
         {K::None, K::None, K::None, K::Speed},
         false,
         true},
        {"the keypad's 6, the same byte without E0",
         {0x4d, 0xcd},
         {K::None, K::None},
         false,
         false},
        {"E0 holds for one byte only",
         {0xe0, 0x48, 0x4d},
         {K::None, K::None, K::None},
         false,
         false},
        {"Esc", {0x01}, {K::End}, false, false},
        {"Esc let go", {0x81}, {K::None}, false, false},
        {"pause, then fast", {0x39, 0xe0, 0x4d}, {K::Pause, K::None, K::Speed}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new scanner for each case, since pause, speed and a pending E0 carry over between
        // bytes; the first case ends paused, which would turn the second's result round.
        ViewerKeys keys;
        std::vector<K> got;
        for (const uint8_t b : c.bytes) got.push_back(keys.scan(b));
        EXPECT_EQ(got, c.keys);
        EXPECT_EQ(keys.paused(), c.paused);
        EXPECT_EQ(keys.fast(), c.fast);
        // Pausing leaves the speed alone: the last case ends paused with speed() still at
        // VIEWER_FAST.
        EXPECT_EQ(keys.speed(), c.fast ? replay::VIEWER_FAST : 1u);
    }
}

TEST(ViewerLine, NameWhereItIsAndHowItPlays) {
    struct Case {
        // Both count in units of 1024 to the second, so 75 * 1024 reads 1:15.
        uint64_t at, length;
        bool paused, fast;
        const char* line;
    };
    // Seconds are cut, not rounded: 62 * 1024 - 1 is one unit short of 62 seconds and reads 1:01.
    // Minutes never carry into hours, so three hours read 180:00.
    const Case cases[] = {
        {0, 75 * 1024, false, false, "a.replay  0:00 / 1:15"},
        {62 * 1024 - 1, 75 * 1024, false, false, "a.replay  1:01 / 1:15"}, // whole seconds gone by
        {1024, 3 * 3600 * 1024, false, false, "a.replay  0:01 / 180:00"},
        {1024, 2048, true, false, "a.replay  0:01 / 0:02  (paused)"},
        {1024, 2048, false, true, "a.replay  0:01 / 0:02  x4"},
        {1024, 2048, true, true, "a.replay  0:01 / 0:02  (paused)"}, // held still, however fast
    };
    for (const Case& c : cases)
        EXPECT_EQ(replay::viewer_line("a.replay", c.at, c.length, c.paused, c.fast), c.line);
}

} // namespace
