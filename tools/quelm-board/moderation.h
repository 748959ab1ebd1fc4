// The board's commands for its operator, on the same --db as serve:
// hiding a run and showing it again, the runs from an address, a backup.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace quelm::board {

// A time as the store keeps times: "2027-01-03T07:10:00Z".
std::string utc_text(std::time_t t);

// `command` (hide, unhide, runs) with its arguments; the exit status.
int moderate(const std::string& command, const std::vector<std::string>& args);

// backup FILE [--db sqlite:PATH] (backup.cpp); the exit status.
int backup(const std::vector<std::string>& args);

} // namespace quelm::board
