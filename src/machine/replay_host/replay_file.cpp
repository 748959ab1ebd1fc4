#include "machine/replay_host/replay_file.h"

#include "machine/host/host.h"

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

LineSink file_sink(std::FILE* out) {
    return [out](std::string_view lines) {
        const int fd = fileno(out);
        return fd >= 0 && std::fflush(out) == 0 && host::append_whole_lines(fd, lines);
    };
}

} // namespace quelm::replay
