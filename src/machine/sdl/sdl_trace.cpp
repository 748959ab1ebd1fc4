// The real game's trace, for tests that watch it play: the same events as the
// headless runner's, in a file named by the environment.
#include <cstdlib>

#include "machine/capture/trace.h"
#include "machine/sdl/sdl_machine.h"

namespace quelm {

void SdlMachine::trace(const char* event, std::initializer_list<TraceField> fields) {
    if (!trace_looked_) {
        trace_looked_ = true;
        const char* file = std::getenv("QUELM_TRACE");
        if (file && *file) trace_ = std::fopen(file, "w");
    }
    if (!trace_) return;
    write_trace_line(trace_, delivered_, event, fields);
    // Whoever reads it watches the game live.
    std::fflush(trace_);
}

} // namespace quelm
