// The recorder's file on the page: a file of emscripten's memory file system,
// which takes every write whole (there is no disk to fill), read back into
// the browser's storage at each round's end (WebMachine::keep_replay).
#pragma once

#include <cstdio>

#include "machine/replay/replay.h"

namespace quelm {

// The recorder's sink for that file, open for writing.
replay::LineSink page_replay_sink(std::FILE* file);

} // namespace quelm
