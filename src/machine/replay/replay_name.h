// What a replay's file name says of its run, on every machine: when it
// started, and the best hall-of-fame entry it made. The desktop names its
// files so (replay_folder.h), the page its stored runs, and --verify holds a
// name's claim against the run.
#pragma once

#include <string>

#include "machine/replay/replay_machine.h"

namespace quelm::replay {

// What a replay's file name tells: YYYYMMDD-HHMMSS when its run started,
// _N for the Nth run started in that second, and -SCORE-INITIALS for the
// best hall-of-fame entry it made.
struct FileName {
    std::string start;     // YYYYMMDD-HHMMSS
    unsigned long run = 0; // N; 0 when the name has none
    bool claimed = false;  // the name shows a hall-of-fame entry: `claim`
    HallOfFameClaim claim;
    // What follows the start is no -SCORE-INITIALS, or its score is no
    // number a score can be: a claim that cannot hold (`claim` is empty).
    bool bad_claim = false;
    // Whether the start and N are all digits, as a run names its file. A
    // claim is read without them: --verify holds it against the game anyway.
    bool as_written = false;
};
// The parts of a file's name, the folders before it aside; false when the
// name is not a replay's (it says nothing of the file's contents).
bool parse_file_name(const std::string& path, FileName& name);

// The initials of a claim as a file name shows them: A-Z and 0-9 as they are,
// anything else as '_'.
std::string file_name_initials(const std::string& initials);

// The name of the nth run (from 1) started at `start`, without ".replay":
// YYYYMMDD-HHMMSS, then _N from the second on.
std::string run_stem(const LocalTime& start, unsigned n);
// A run's file once it entered the hall of fame: STEM-SCORE-INITIALS.replay.
std::string claimed_file_name(const std::string& stem, const HallOfFameClaim& c);

} // namespace quelm::replay
