// A replay's file on the host's disk: read whole and bounded, written in
// whole lines. The format itself (replay.h) knows no file: the browser's
// machine keeps its replays its own way.
#pragma once

#include <cstdio>
#include <string>

#include "machine/replay/replay.h"

namespace quelm::replay {

// Reads the replay in a file: a regular file of at most MAX_BYTES.
Parsed load(const std::string& path);

// The recorder's sink for a file open for writing: each flush goes on the end
// of the file past stdio, whose buffer would write a line in pieces, and what
// a full disk takes of it is cut back to its last whole line, so the file
// never ends inside a line. When a flush does not all go, errno says why.
LineSink file_sink(std::FILE* out);

} // namespace quelm::replay
