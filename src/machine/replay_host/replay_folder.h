// Where the real game keeps the replays of its runs: one file a run in the
// player's data folder, the last KEEP of them kept, and for good those of runs
// that entered the hall of fame (renamed to show the score and initials).
//
// Stands in for nothing of the PC's: a service of the desktop, on the host's
// file system.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/replay/replay_machine.h"
#include "machine/replay/replay_name.h"

namespace quelm::replay {

constexpr unsigned KEEP = 50;

// $XDG_DATA_HOME/quelm/replays (by default ~/.local/share/quelm/replays);
// empty when there is no home to put it in.
std::string default_folder();

// Whether runs are recorded: as the settings file's `replays` says, unless
// QUELM_REPLAYS=on or off in the environment says otherwise.
bool recording_wanted(bool setting);

// The replay of one run.
class RunFile {
public:
    // Closes the file; an empty one (the run recorded nothing) is removed.
    ~RunFile();
    // Makes the folder when it is missing and opens YYYYMMDD-HHMMSS.replay
    // for a run started at `start`; drops the oldest replays beyond KEEP.
    // False, with `error` set, when the folder cannot take it.
    bool open(const std::string& folder, const LocalTime& start);
    std::FILE* file() const { return file_; }
    const std::string& path() const { return path_; }
    // The run entered the hall of fame: the file takes the best score's name.
    void claim(const HallOfFameClaim& c);
    std::string error;

private:
    std::FILE* file_ = nullptr;
    std::string folder_, stem_, path_;
    bool claimed_ = false;
    uint32_t best_ = 0;
};

// The file names of a folder's replays of ordinary runs (not those of the
// hall of fame), oldest first.
std::vector<std::string> ordinary_replays(const std::string& folder);

} // namespace quelm::replay
