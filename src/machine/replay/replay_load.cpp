// A replay read from a file of the operating system's: apart from the rest of
// the format, which the browser build takes without the host's files.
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

} // namespace quelm::replay
