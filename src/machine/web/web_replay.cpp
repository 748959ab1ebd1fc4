// The recorder's file on the page: a file of emscripten's memory file system,
// which takes every write whole (no disk to fill), read back into the
// browser's storage at each round's end.
#include <cstdio>

#include "machine/replay/replay.h"

namespace quelm::replay {

bool Writer::flush() {
    if (!out_) return true;
    const bool ok =
        std::fwrite(text_.data(), 1, text_.size(), out_) == text_.size() && std::fflush(out_) == 0;
    text_.clear();
    return ok;
}

} // namespace quelm::replay
