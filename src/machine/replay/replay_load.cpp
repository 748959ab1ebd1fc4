// A replay's file on the operating system: read whole and bounded, written in
// whole lines. Apart from the rest of the format, which the browser build
// takes without the host's files (its machine writes its own way).
#include <cstdio>

#include "machine/host/host.h"
#include "machine/replay/replay.h"

namespace quelm::replay {

Parsed load(const std::string& path) {
    // Read as the runner reads an input script: a regular file only, never
    // waited on, of a bounded size.
    std::string text, why;
    if (!host::read_whole_file(path, MAX_BYTES, text, why)) {
        Parsed p;
        p.error = "cannot read it: " + why;
        return p;
    }
    return parse(text);
}

bool Writer::flush() {
    if (!out_) return true;
    // Past stdio, whose buffer would write a line in pieces.
    const int fd = fileno(out_);
    const bool ok = fd >= 0 && std::fflush(out_) == 0 && host::append_whole_lines(fd, text_);
    text_.clear();
    return ok;
}

} // namespace quelm::replay
