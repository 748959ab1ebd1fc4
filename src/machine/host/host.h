// Services of the host operating system that both machines use the same way:
// the score file on disk, the program's own path, the local time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"

namespace quelm::host {

std::string executable_path();
// Whether a score file is kept at the program's own path. The real game keeps
// it there only when it is there already (a portable install); the headless
// runner also when the folder takes new files, so tests keep theirs apart.
bool file_present(const std::string& path);
bool can_keep_file(const std::string& path);
// A folder named by the environment (HOME, XDG_*_HOME) when it names one
// absolutely; nullptr when it is unset, empty or relative, which would put
// the player's files wherever the game was started from.
const char* absolute_folder(const char* value);
// What keeps HOME from naming the player's folder: "HOME is unset", "HOME is
// empty", "HOME is not an absolute path"; "" when it names one.
std::string home_trouble();
// The player's data folder: $XDG_DATA_HOME/quelm, by default
// ~/.local/share/quelm; empty when there is no home to put it in. It is not
// made here.
std::string data_folder();
// `name` in the data folder, the folder made where missing; empty when it
// cannot be, with why in `why`.
std::string user_file(const std::string& name, std::string* why = nullptr);
// The folder part of a path ("." for a bare file name).
std::string folder_of(const std::string& path);
// A folder and those above it, made where missing (new ones with `mode`).
bool make_folders(const std::string& path, unsigned mode = 0700);

// Small files kept on disk (the score file, and any like it). Only a regular
// file is read or written: a folder, a FIFO, a device or a socket under the
// name is never opened for writing, never replaced and never waited on.

// At most `size` bytes of the file; Machine::FILE_MISSING or FILE_UNREADABLE.
long read_file(const std::string& path, void* data, size_t size);
// The whole file into `out`, when it is a regular file of at most `limit`
// bytes; otherwise false, with why not in `why`.
bool read_whole_file(const std::string& path, size_t limit, std::string& out, std::string& why);
// Replaces the file as a whole: a temporary file beside it, flushed and
// renamed over it, so a crash or a kill at any moment leaves the old file or
// the new one. A link is written where it points and stays a link (a dangling
// one gets its file made); the old file's permissions are kept. A file that is
// there but is not a regular file, cannot be read, or is read-only by its mode
// bits (for the super-user too) is left as it is. In a folder that takes no new
// files, a file the player may write is rewritten in place. False, with the
// reason in `why`, when the file was not written.
bool write_file(const std::string& path, const void* data, size_t size, std::string* why = nullptr);

// Appends `text`, whole lines each ending in '\n', to the file open on `fd`:
// when the disk takes only part of it, the file is cut back to the end of the
// last whole line that went in, so it never ends inside a line. False when not
// all of it was written.
bool append_whole_lines(int fd, std::string_view text);

// Holds off every other FileLock on the same file's folder while it lives
// (flock, released by the system when a process dies), so that a writer can
// read the file, change it and write it back without losing another's change.
// Taking it also removes the temporary files of `path` that killed writers
// left. A lock that cannot be had within a few seconds is not held.
class FileLock {
public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    void remove_stale_temps(const std::string& real);
    int fd_ = -1;
};

// Text for a message: bytes below 20h or above 7Eh as \xNN.
std::string printable(std::string_view text);

LocalTime local_time(std::time_t t);

} // namespace quelm::host
