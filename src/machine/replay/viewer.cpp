/*
 * Turns keyboard bytes into a pause toggle and a held fast-forward, and formats position and state
 * as text; the two halves share no state.
 */
#include "machine/replay/viewer.h"

#include <cstdio>

namespace quelm::replay {

ViewerKeys::Key ViewerKeys::scan(uint8_t byte) {
    const bool extended = prefix_;
    // Replaced on every byte, so E0 marks only the byte right after it.
    prefix_ = byte == 0xe0;
    if (byte == 0x01) return End;
    if (byte == 0x39) {
        paused_ = !paused_;
        return Pause;
    }
    // The keypad's 6 sends the same byte without the prefix: not the arrow.
    if (extended && (byte & 0x7f) == 0x4d) {
        // 4D, the press, sets it; CD, the release, has the top bit and clears it.
        fast_ = !(byte & 0x80);
        return Speed;
    }
    return None;
}

namespace {

std::string clock_text(uint64_t ticks) {
    // Part seconds are dropped: 125000 ticks give 122, shown as 2:02.
    const uint64_t s = ticks / 1024;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                  static_cast<unsigned long long>(s % 60));
    return buf;
}

} // namespace

std::string viewer_position(uint64_t at, uint64_t length) {
    return clock_text(at) + " / " + clock_text(length);
}

std::string viewer_line(const std::string& name, uint64_t at, uint64_t length, bool paused,
                        bool fast) {
    // Paused hides the speed when both are set.
    return name + "  " + viewer_position(at, length) +
           (paused ? "  (paused)"
            : fast ? "  x" + std::to_string(VIEWER_FAST)
                   : "");
}

} // namespace quelm::replay
