// The real game's trace, for tests that watch it play: the same events as the
// headless runner's, stamped with machine time, in the file QUELM_TRACE names
// (none without it). The DOS game had no such thing. The file is opened
// without waiting: a FIFO that nobody reads is refused, with a line on
// standard error, and the game plays on untraced.
#pragma once

#include <cstdint>
#include <cstdio>

#include "machine/events.h"

namespace quelm {

class SdlTrace {
public:
    void write(uint64_t tick, const GameEvent& e);

private:
    std::FILE* file_ = nullptr;
    bool looked_ = false; // the environment has been read
};

} // namespace quelm
