// The trace of the game's events, one JSON object per line: the form both
// machines write (quelm-sim --trace, and the real game with QUELM_TRACE).
// Tests and tools read it; it is the one place where an event has a name.
#pragma once

#include <cstdint>
#include <cstdio>

#include "machine/events.h"

namespace quelm {

// {"ev":NAME,"tick":TICK,KEY:VALUE,...} and a newline.
void write_trace_line(std::FILE* f, uint64_t tick, const GameEvent& e);

} // namespace quelm
