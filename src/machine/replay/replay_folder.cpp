/*
 * Keeps the replays of runs as files in one folder, named by the second each run started.
 * RunFile::open() takes the first free name, creates the file and then removes the oldest of those
 * ordinary_replays() lists. claim() may later rename the open file after a score, which takes it
 * off that list and so out of reach of the removal.
 */
#include "machine/replay/replay_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace quelm::replay {

namespace fs = std::filesystem;

// Either variable counts only when it holds an absolute path. An empty result means that no folder
// was found, which RunFile::open() reports as an error.
std::string default_folder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return std::string(xdg) + "/quelm/replays";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + "/.local/share/quelm/replays";
    return "";
}

bool recording_wanted(bool setting) {
    const char* env = std::getenv("QUELM_REPLAYS");
    if (env && std::strcmp(env, "off") == 0) return false;
    if (env && std::strcmp(env, "on") == 0) return true;
    return setting;
}

namespace {

bool all_digits(const std::string& s, size_t from, size_t to) {
    for (size_t i = from; i < to; i++)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// YYYYMMDD-HHMMSS.replay, or with _N when two runs started in one second.
bool ordinary_name(const std::string& n) {
    const std::string ext = ".replay";
    if (n.size() < 15 + ext.size() || n.compare(n.size() - ext.size(), ext.size(), ext) != 0)
        return false;
    if (!all_digits(n, 0, 8) || n[8] != '-' || !all_digits(n, 9, 15)) return false;
    const size_t end = n.size() - ext.size();
    if (end == 15) return true;
    // A claimed run has '-' at place 15 and is refused here: 20261222-083233_2.replay passes,
    // 20261222-083233-5230-ABC.replay does not.
    return n[15] == '_' && end > 16 && all_digits(n, 16, end);
}

} // namespace

std::vector<std::string> ordinary_replays(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string n = e.path().filename().string();
        if (ordinary_name(n)) names.push_back(n);
    }
    // The names sort by the time their runs started; those of one second by N.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // As plain text _10 would sort before _2, so within one second the numbers are compared; a
        // name without one counts as 0 and comes first.
        if (a.compare(0, 15, b, 0, 15) != 0) return a < b;
        auto n = [](const std::string& s) {
            return s[15] == '_' ? std::strtoul(s.c_str() + 16, nullptr, 10) : 0ul;
        };
        return n(a) < n(b);
    });
    return names;
}

RunFile::~RunFile() {
    if (!file_) return;
    std::fclose(file_);
    // A run that ended before it wrote anything (no display to play on)
    // leaves no empty replay behind.
    std::error_code ec;
    if (fs::file_size(path_, ec) == 0 && !ec) fs::remove(path_, ec);
}

bool RunFile::open(const std::string& folder, const LocalTime& start) {
    if (folder.empty()) {
        error = "there is no home folder to keep replays in";
        return false;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = "cannot make " + folder + ": " + ec.message();
        return false;
    }
    char stem[32];
    std::snprintf(stem, sizeof stem, "%04d%02d%02d-%02d%02d%02d", start.year, start.month,
                  start.day, start.hour, start.minute, start.second);
    // The bare stem is tried first, then _2 up to _99. A taken name leads to the next; other
    // failures end the search.
    for (unsigned n = 1; n < 100 && !file_; n++) {
        stem_ = n == 1 ? stem : std::string(stem) + "_" + std::to_string(n);
        path_ = folder + "/" + stem_ + ".replay";
        // A new file only: a run never writes into another's replay.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            error = "cannot write " + path_ + ": " + std::strerror(errno);
            return false;
        }
        file_ = fdopen(fd, "w");
        if (!file_) {
            ::close(fd);
            error = "cannot write " + path_ + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!file_) {
        error = "cannot write " + path_ + ": too many runs in one second";
        return false;
    }
    folder_ = folder;
    // This run counts among the ones kept.
    const std::vector<std::string> old = ordinary_replays(folder);
    // The list runs from oldest to newest, so the last KEEP names stay: were KEEP 3, five names
    // would lose the first two. Adding to i keeps the unsigned arithmetic from going below zero.
    for (size_t i = 0; i + KEEP < old.size(); i++) fs::remove(folder + "/" + old[i], ec);
    return true;
}

void RunFile::claim(const HallOfFameClaim& c) {
    // The first claim passes whatever its score, later ones only with a higher: after 5230, 4000
    // is ignored and 6000 renames again.
    if (!file_ || (claimed_ && c.score <= best_)) return;
    const std::string to = folder_ + "/" + stem_ + "-" + std::to_string(c.score) + "-" +
                           file_name_initials(c.initials) + ".replay";
    // The open file goes on being written under its new name.
    if (std::rename(path_.c_str(), to.c_str()) != 0) return;
    // Set only once the rename has worked, so that after a failure the old name still holds and a
    // later claim can try again.
    path_ = to;
    claimed_ = true;
    best_ = c.score;
}

} // namespace quelm::replay
