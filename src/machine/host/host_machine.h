// The score file on the host's disk, as a machine answers the game for it:
// the host's file primitives (host.h) behind the seam's file services.
#pragma once

#include <memory>
#include <string>

#include "machine/host/host.h"
#include "machine/machine.h"

namespace quelm {

// The score file on the host's disk, the same for both machines.
//
// The file is kept beside the program only where keeps_beside() says so, and
// otherwise in the data folder. When the data folder gives no place for it
// (no home, a folder that cannot be made, a name too long for the game), the
// game falls back to the path beside the program it was told not to use:
// that path is then never read or written, and the hall of fame of the run
// stays in memory, with a line on standard error at each save that says why.
class HostFilesMachine : public Machine {
public:
    bool can_keep_file(const std::string& path) override;
    std::string user_file(const std::string& name) override;
    long read_file(const std::string& path, void* data, size_t size) override;
    // A save that fails says so on standard error, with the file and why.
    bool write_file(const std::string& path, const void* data, size_t size) override;
    void lock_file(const std::string& path) override;
    void unlock_file(const std::string& /*path*/) override { lock_.reset(); }

protected:
    // Whether the score file may be kept at `path`, beside the program.
    virtual bool keeps_beside(const std::string& path) { return host::can_keep_file(path); }

private:
    std::unique_ptr<host::FileLock> lock_;
    std::string not_beside_; // the path beside the program the game may not use
    std::string no_place_;   // why the data folder gave it none ("": it gave one)
};

} // namespace quelm
