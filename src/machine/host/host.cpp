#include "machine/host/host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace quelm::host {

std::string executable_path() {
    std::vector<char> buf(4096);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return "";
    return std::string(buf.data(), static_cast<size_t>(n));
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool file_present(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

bool can_keep_file(const std::string& path) {
    if (file_present(path)) return true;
    return access(folder_of(path).c_str(), W_OK) == 0;
}

bool make_folders(const std::string& path, unsigned mode) {
    for (size_t i = 1; i <= path.size(); i++) {
        if (i == path.size() || path[i] == '/') {
            const std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), static_cast<mode_t>(mode)) == 0) continue;
            if (errno != EEXIST) return false;
            // What is there must be a folder, or a link to one.
            struct stat st {};
            if (stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                errno = ENOTDIR;
                return false;
            }
        }
    }
    return true;
}

const char* absolute_folder(const char* value) {
    return value && value[0] == '/' ? value : nullptr;
}

std::string home_trouble() {
    const char* home = std::getenv("HOME");
    if (!home) return "HOME is unset";
    if (!*home) return "HOME is empty";
    return absolute_folder(home) ? "" : "HOME is not an absolute path";
}

std::string data_folder() {
    // A relative XDG_DATA_HOME would put the files wherever the game was
    // started from; the base directory rules say to ignore it.
    if (const char* xdg = absolute_folder(std::getenv("XDG_DATA_HOME")))
        return std::string(xdg) + "/quelm";
    if (const char* home = absolute_folder(std::getenv("HOME")))
        return std::string(home) + "/.local/share/quelm";
    return "";
}

std::string user_file(const std::string& name, std::string* why) {
    const std::string folder = data_folder();
    if (folder.empty()) {
        if (why)
            *why = "there is no data folder (neither HOME nor XDG_DATA_HOME is an absolute path)";
        return "";
    }
    if (!make_folders(folder)) {
        if (why) *why = printable("cannot make " + folder + ": " + std::strerror(errno));
        return "";
    }
    return folder + "/" + name;
}

// What a path is, in a few words for a message, when it is not a regular file.
static const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISFIFO(mode)) return "it is a FIFO";
    if (S_ISSOCK(mode)) return "it is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
    return "it is not a regular file";
}

static std::string reason(int err) {
    return std::strerror(err);
}

// Opens a regular file for reading without waiting: a FIFO or a device never
// gets as far as open() (stat() first), and O_NONBLOCK covers one swapped in
// between; fstat() then judges what was really opened. -1 with `why` set
// otherwise, and errno kept for the caller.
static int open_regular(const std::string& path, std::string* why) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (why) *why = reason(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        if (why) *why = kind_of(st.st_mode);
        errno = EINVAL;
        return -1;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (why) *why = reason(errno);
        return -1;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (why) *why = S_ISREG(st.st_mode) ? reason(errno) : kind_of(st.st_mode);
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Up to `size` bytes from fd; -1 on a read error.
static long read_up_to(int fd, void* data, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, static_cast<char*>(data) + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<long>(got);
}

long read_file(const std::string& path, void* data, size_t size) {
    const int fd = open_regular(path, nullptr);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Machine::FILE_MISSING
                                                   : Machine::FILE_UNREADABLE;
    const long n = read_up_to(fd, data, size);
    close(fd);
    return n < 0 ? Machine::FILE_UNREADABLE : n;
}

bool read_whole_file(const std::string& path, size_t limit, std::string& out, std::string& why) {
    out.clear();
    const int fd = open_regular(path, &why);
    if (fd < 0) return false;
    const std::string too_large = "it is larger than " + std::to_string(limit) + " bytes";
    struct stat st {};
    if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > limit) {
        close(fd);
        why = too_large;
        return false;
    }
    // Read in pieces, whatever size the file claims, and given up as soon as
    // it passes the limit: a file that grows while it is read is caught too.
    bool ok = true;
    char buf[65536];
    while (ok) {
        const long n = read_up_to(fd, buf, sizeof buf);
        if (n < 0) {
            why = reason(errno);
            ok = false;
        } else if (out.size() + static_cast<size_t>(n) > limit) {
            why = too_large;
            ok = false;
        } else {
            out.append(buf, static_cast<size_t>(n));
            if (static_cast<size_t>(n) < sizeof buf) break;
        }
    }
    close(fd);
    if (!ok) out.clear();
    return ok;
}

// Where a path ends up after its links: the link chain is followed by hand,
// so that a dangling link gives the path its file should be made at.
static bool follow_links(const std::string& given, std::string& out, std::string& why) {
    std::string path = given;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = path;
            return true;
        }
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        const ssize_t n = readlink(path.c_str(), buf.data(), buf.size() - 1);
        if (n < 0) {
            why = reason(errno);
            return false;
        }
        std::string target(buf.data(), static_cast<size_t>(n));
        path = target[0] == '/' ? target : folder_of(path) + "/" + target;
    }
    why = reason(ELOOP);
    return false;
}

// All of `size` bytes; false with errno set. `put` counts what went.
static bool write_all(int fd, const void* data, size_t size, size_t& put) {
    put = 0;
    while (put < size) {
        const ssize_t n = write(fd, static_cast<const char*>(data) + put, size - put);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        put += static_cast<size_t>(n);
    }
    return true;
}

static bool write_all(int fd, const void* data, size_t size) {
    size_t put = 0;
    return write_all(fd, data, size, put);
}

bool append_whole_lines(int fd, std::string_view text) {
    const off_t start = lseek(fd, 0, SEEK_END);
    size_t put = 0;
    if (write_all(fd, text.data(), text.size(), put)) return true;
    const int err = errno;
    // Back to the end of the last line that went in whole.
    const size_t last = put == 0 ? std::string_view::npos : text.rfind('\n', put - 1);
    const size_t whole = last == std::string_view::npos ? 0 : last + 1;
    if (start >= 0 && ftruncate(fd, start + static_cast<off_t>(whole)) == 0) lseek(fd, 0, SEEK_END);
    errno = err;
    return false;
}

// The old file rewritten where it stands, for a file the player may write in a
// folder that takes no new files (so no temporary file can go beside it). The
// bytes are written before the file is cut to their length, so a failure
// part-way leaves at worst a mix of the old table and the new one.
static bool rewrite_in_place(const std::string& path, const void* data, size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) errno = EINVAL;
    ok = ok && write_all(fd, data, size) && ftruncate(fd, static_cast<off_t>(size)) == 0 &&
         fsync(fd) == 0;
    const int err = errno;
    const bool closed = close(fd) == 0;
    if (!ok) errno = err;
    return ok && closed;
}

static std::string temp_name(const std::string& path, long pid) {
    return path + "." + std::to_string(pid) + ".tmp";
}

bool write_file(const std::string& given, const void* data, size_t size, std::string* why_out) {
    std::string why;
    auto fail = [&](std::string w) {
        if (why_out) *why_out = std::move(w);
        return false;
    };
    // A link is written where it points, so that the link stays; a dangling
    // one gets its file made where it points.
    std::string path;
    if (!follow_links(given, path, why)) return fail(why);
    struct stat st {};
    const bool exists = lstat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return fail(reason(errno));
    if (exists) {
        // Only a regular file is ever replaced: never a device, a FIFO or a
        // folder that happens to have the name.
        if (!S_ISREG(st.st_mode)) return fail(kind_of(st.st_mode));
        // Made read-only to keep it: the mode bits say so, whoever runs the
        // game (the super-user's access() would say yes).
        const bool no_write_bit = (st.st_mode & 0222) == 0;
        if (no_write_bit || access(path.c_str(), W_OK) != 0)
            return fail(!no_write_bit && errno == EROFS ? reason(EROFS) : "it is read-only");
        // A file that cannot be read holds a table the game never saw.
        const int fd = open_regular(path, &why);
        if (fd < 0) return fail("it cannot be read: " + why);
        close(fd);
    }
    // A temporary file beside the real one, flushed and renamed over it: a
    // crash or a full disk leaves the old table, never half of a new one. Its
    // name is this process's own, so two writers never share one; one left by
    // a killed writer is cleared by the next FileLock.
    const std::string tmp = temp_name(path, getpid());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST && unlink(tmp.c_str()) == 0)
        fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int err = errno;
        if (exists && (err == EACCES || err == EPERM)) {
            if (rewrite_in_place(path, data, size)) return true;
            return fail(reason(errno));
        }
        return fail(reason(err));
    }
    if (exists) {
        // The new file is the old one's: its permissions, and its owner when
        // the super-user writes a player's file.
        fchmod(fd, st.st_mode & 07777);
        // Should that fail, the file is root's own: the table is what matters.
        if (geteuid() == 0) (void)!fchown(fd, st.st_uid, st.st_gid);
    }
    bool ok = write_all(fd, data, size) && fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        return fail(reason(err));
    }
    // The rename itself reaches the disk with the folder.
    if (const int dir = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

FileLock::FileLock(const std::string& path) {
    std::string real, why;
    if (!follow_links(path, real, why)) return;
    fd_ = open(folder_of(real).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    // A writer that stopped (a debugger, SIGSTOP) must not hold every other
    // game's save for ever: after a while the save goes ahead without it.
    for (int waited = 0; flock(fd_, LOCK_EX | LOCK_NB) != 0; waited++) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited == 500) {
            close(fd_);
            fd_ = -1;
            return;
        }
        usleep(10000);
    }
    remove_stale_temps(real);
}

FileLock::~FileLock() {
    if (fd_ >= 0) close(fd_); // the lock goes with the descriptor
}

// Every writer holds the lock while its temporary file exists, so under the
// lock any other one was left by a writer that was killed.
void FileLock::remove_stale_temps(const std::string& real) {
    const size_t slash = real.find_last_of('/');
    const std::string base = slash == std::string::npos ? real : real.substr(slash + 1);
    DIR* d = fdopendir(dup(fd_));
    if (!d) return;
    rewinddir(d);
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() <= base.size() + 5 || name.compare(0, base.size() + 1, base + ".") != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        const std::string pid = name.substr(base.size() + 1, name.size() - base.size() - 5);
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        unlinkat(dirfd(d), name.c_str(), 0);
    }
    closedir(d);
}

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b <= 0x7e) {
            out.push_back(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        }
    }
    return out;
}

LocalTime local_time(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

} // namespace quelm::host
