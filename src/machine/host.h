// Services of the host operating system that both machines use the same way:
// the score file on disk, the program's own path, the local time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "machine/machine.h"

namespace quelm::host {

std::string executable_path();
// Whether a score file is kept at the program's own path. The real game keeps
// it there only when it is there already (a portable install); the headless
// runner also when the folder takes new files, so tests keep theirs apart.
bool file_present(const std::string& path);
bool can_keep_file(const std::string& path);
std::string user_file(const std::string& name);
long read_file(const std::string& path, void* data, size_t size);
bool write_file(const std::string& path, const void* data, size_t size);
LocalTime local_time(std::time_t t);

// Seconds since 1970 of a civil date and time, taken as it stands (no zone).
int64_t civil_to_seconds(const LocalTime& t);
LocalTime seconds_to_civil(int64_t s);

// The screen as 320x200 RGB through a 6-bit palette, to a PNG file.
bool write_png(const std::string& path, const uint8_t* frame, const uint8_t (*palette)[3]);
// Any picture of 8-bit red, green, blue triples, row after row.
bool write_rgb_png(const std::string& path, const uint8_t* rgb, unsigned width, unsigned height);

} // namespace quelm::host

namespace quelm {

// The score file on the host's disk, the same for both machines.
class HostFilesMachine : public Machine {
public:
    bool can_keep_file(const std::string& path) override { return host::can_keep_file(path); }
    std::string user_file(const std::string& name) override { return host::user_file(name); }
    long read_file(const std::string& path, void* data, size_t size) override {
        return host::read_file(path, data, size);
    }
    bool write_file(const std::string& path, const void* data, size_t size) override {
        return host::write_file(path, data, size);
    }
};

} // namespace quelm
