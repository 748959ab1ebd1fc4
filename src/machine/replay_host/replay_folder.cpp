#include "machine/replay_host/replay_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "machine/host/host.h"

namespace quelm::replay {

namespace fs = std::filesystem;

std::string default_folder() {
    const std::string data = host::data_folder();
    return data.empty() ? "" : data + "/replays";
}

bool recording_wanted(bool setting) {
    const char* env = std::getenv("QUELM_REPLAYS");
    if (env && std::strcmp(env, "off") == 0) return false;
    if (env && std::strcmp(env, "on") == 0) return true;
    return setting;
}

std::vector<std::string> ordinary_replays(const std::string& folder) {
    std::vector<std::pair<FileName, std::string>> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        std::string n = e.path().filename().string();
        FileName f;
        if (parse_file_name(n, f) && f.as_written && !f.claimed)
            found.emplace_back(f, std::move(n));
    }
    // The names sort by the time their runs started; those of one second by N.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first.start, a.first.run, a.second) <
               std::tie(b.first.start, b.first.run, b.second);
    });
    std::vector<std::string> names;
    for (auto& [f, n] : found) names.push_back(std::move(n));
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

// Why a folder could not be made, in words: the part of it in the way, or a
// link to nowhere and where it points.
static std::string cannot_make(const std::string& folder, int err) {
    std::string why = std::strerror(err);
    for (std::string at = folder; at.size() > 1; at = host::folder_of(at)) {
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode) && stat(at.c_str(), &st) != 0) {
            std::error_code ec;
            why =
                at + " is a link to " + fs::read_symlink(at, ec).string() + ", which is not there";
        } else if (!S_ISDIR(st.st_mode)) {
            why = at + " is not a folder";
        }
        break;
    }
    return host::printable("cannot make " + folder + ": " + why);
}

bool RunFile::open(const std::string& folder, const LocalTime& start) {
    if (folder.empty()) {
        error = "there is no home folder to keep replays in";
        return false;
    }
    // The player's own: a replay tells what they played and when.
    if (!host::make_folders(folder, 0700)) {
        error = cannot_make(folder, errno);
        return false;
    }
    auto cannot_write = [this](const char* why) {
        error = host::printable("cannot write " + path_ + ": " + why);
        return false;
    };
    for (unsigned n = 1; n < 100 && !file_; n++) {
        stem_ = run_stem(start, n);
        path_ = folder + "/" + stem_ + ".replay";
        // A new file only: a run never writes into another's replay.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return cannot_write(std::strerror(errno));
        file_ = fdopen(fd, "w");
        if (!file_) {
            const int err = errno;
            ::close(fd);
            return cannot_write(std::strerror(err));
        }
    }
    if (!file_) return cannot_write("too many runs in one second");
    folder_ = folder;
    // This run counts among the ones kept.
    const std::vector<std::string> old = ordinary_replays(folder);
    std::error_code ec;
    for (size_t i = 0; i + KEEP < old.size(); i++) fs::remove(folder + "/" + old[i], ec);
    return true;
}

void RunFile::claim(const HallOfFameClaim& c) {
    if (!file_ || (claimed_ && c.score <= best_)) return;
    const std::string to = folder_ + "/" + claimed_file_name(stem_, c);
    // The open file goes on being written under its new name.
    if (std::rename(path_.c_str(), to.c_str()) != 0) return;
    path_ = to;
    claimed_ = true;
    best_ = c.score;
}

} // namespace quelm::replay
