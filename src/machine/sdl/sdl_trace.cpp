#include "machine/sdl/sdl_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/capture/trace.h"
#include "machine/host/host.h"

namespace quelm {

namespace {

// The file opened for writing, as every file the game opens: never waited on.
// A FIFO nobody reads yet is refused (the game would stand before its window
// until someone did); one with a reader is written as a file is.
std::FILE* open_trace(const char* path) {
    const int fd =
        open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    std::FILE* f = nullptr;
    if (fd >= 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) f = fdopen(fd, "w");
    if (f) return f;
    const int err = errno;
    if (fd >= 0) close(fd);
    std::fprintf(stderr, "quelm: QUELM_TRACE: cannot write %s: %s; the game is not traced\n",
                 host::printable(path).c_str(),
                 err == ENXIO ? "a FIFO that nobody reads" : std::strerror(err));
    return nullptr;
}

} // namespace

void SdlTrace::write(uint64_t tick, const GameEvent& e) {
    if (!looked_) {
        looked_ = true;
        const char* file = std::getenv("QUELM_TRACE");
        if (file && *file) file_ = open_trace(file);
    }
    if (!file_) return;
    write_trace_line(file_, tick, e);
    // Whoever reads it watches the game live.
    std::fflush(file_);
}

} // namespace quelm
