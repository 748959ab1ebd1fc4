// The trace of the game's events, one JSON object per line: the form both
// machines write (quelm-sim --trace, and the real game with QUELM_TRACE).
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "machine/machine.h"

namespace quelm {

// {"ev":EVENT,"tick":TICK,KEY:VALUE,...} and a newline.
void write_trace_line(std::FILE* f, uint64_t tick, const char* event,
                      std::initializer_list<TraceField> fields);

} // namespace quelm
