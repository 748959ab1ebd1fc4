#include "machine/sdl/sdl_trace.h"

#include <cstdlib>

#include "machine/capture/trace.h"

namespace quelm {

void SdlTrace::write(uint64_t tick, const char* event, std::initializer_list<TraceField> fields) {
    if (!looked_) {
        looked_ = true;
        const char* file = std::getenv("QUELM_TRACE");
        if (file && *file) file_ = std::fopen(file, "w");
    }
    if (!file_) return;
    write_trace_line(file_, tick, event, fields);
    // Whoever reads it watches the game live.
    std::fflush(file_);
}

} // namespace quelm
