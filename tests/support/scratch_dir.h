// A fresh folder under the system's temporary folder, gone again with the
// object: a place for a run's score file that no other run shares.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace quelm::test {

class ScratchDir {
public:
    ScratchDir() {
        static std::atomic<unsigned> made{0};
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base /
                    ("quelm-scratch-" + std::to_string(::getpid()) + "-" + std::to_string(made++));
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Everything a file holds ("" when there is none).
inline std::string contents(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

} // namespace quelm::test
