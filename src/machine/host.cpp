#include "machine/host.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace quelm::host {

std::string executable_path() {
    std::vector<char> buf(4096);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return "";
    return std::string(buf.data(), static_cast<size_t>(n));
}

static std::string folder_of(const std::string& path) {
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

static bool make_folders(const std::string& path) {
    for (size_t i = 1; i <= path.size(); i++) {
        if (i == path.size() || path[i] == '/') {
            const std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

std::string user_file(const std::string& name) {
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.local/share";
    } else {
        return "";
    }
    const std::string folder = base + "/quelm";
    if (!make_folders(folder)) return "";
    return folder + "/" + name;
}

long read_file(const std::string& path, void* data, size_t size) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Machine::FILE_MISSING
                                                   : Machine::FILE_UNREADABLE;
    size_t got = 0;
    bool failed = false;
    while (got < size) {
        const ssize_t n = read(fd, static_cast<char*>(data) + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true; // a folder, a bad disk: not a short file
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    return failed ? Machine::FILE_UNREADABLE : static_cast<long>(got);
}

static bool write_all(int fd, const void* data, size_t size) {
    size_t put = 0;
    while (put < size) {
        const ssize_t n = write(fd, static_cast<const char*>(data) + put, size - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        put += static_cast<size_t>(n);
    }
    return true;
}

// The old file rewritten where it stands, for a file the player may write in a
// folder that takes no new files (so no temporary file can go beside it). The
// bytes are written before the file is cut to their length, so a failure
// part-way leaves at worst a mix of the old table and the new one.
static bool rewrite_in_place(const std::string& path, const void* data, size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok =
        write_all(fd, data, size) && ftruncate(fd, static_cast<off_t>(size)) == 0 && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

bool write_file(const std::string& given, const void* data, size_t size) {
    // A score file that is a link to one elsewhere is written where it points,
    // so that the link stays.
    std::string path = given;
    struct stat st {};
    if (lstat(given.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = realpath(given.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
    }
    const bool exists = stat(path.c_str(), &st) == 0;
    // A file the player may not write (made read-only to keep it) stays as it
    // is, although the folder would let a new one be renamed over it.
    if (exists && access(path.c_str(), W_OK) != 0) return false;
    // A temporary file beside the real one, flushed and renamed over it: a
    // crash or a full disk leaves the old table, never half of a new one. Its
    // name is this process's own, so two games never write the same one.
    const std::string tmp = path + "." + std::to_string(getpid()) + ".tmp";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST && unlink(tmp.c_str()) == 0)
        fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return exists && rewrite_in_place(path, data, size);
    if (exists) fchmod(fd, st.st_mode & 07777); // keep the old file's permissions
    const bool ok = write_all(fd, data, size) && fsync(fd) == 0;
    if (close(fd) != 0 || !ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

LocalTime local_time(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Days since 1970-01-01 of a proleptic Gregorian date.
static int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int64_t civil_to_seconds(const LocalTime& t) {
    return days_from_civil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) *
               86400 +
           t.hour * 3600 + t.minute * 60 + t.second;
}

LocalTime seconds_to_civil(int64_t s) {
    int64_t z = (s >= 0 ? s : s - 86399) / 86400;
    const int64_t secs = s - z * 86400;
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    LocalTime t;
    t.year = static_cast<int>(y + (m <= 2));
    t.month = static_cast<int>(m);
    t.day = static_cast<int>(d);
    t.hour = static_cast<int>(secs / 3600);
    t.minute = static_cast<int>(secs / 60 % 60);
    t.second = static_cast<int>(secs % 60);
    return t;
}

bool write_rgb_png(const std::string& path, const uint8_t* rgb, unsigned width, unsigned height) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (unsigned y = 0; y < height; y++)
        png_write_row(png, const_cast<uint8_t*>(rgb) + static_cast<size_t>(y) * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

bool write_png(const std::string& path, const uint8_t* frame, const uint8_t (*palette)[3]) {
    std::vector<uint8_t> rgb(320 * 200 * 3);
    for (size_t i = 0; i < 320 * 200; i++) {
        const uint8_t* c = palette[frame[i]];
        for (int k = 0; k < 3; k++)
            rgb[3 * i + k] = static_cast<uint8_t>((c[k] << 2) | (c[k] >> 4));
    }
    return write_rgb_png(path, rgb.data(), 320, 200);
}

} // namespace quelm::host
