/*
 * Decides where the score file lives and turns later reads, locks and saves away from a refused
 * path. can_keep_file records the refusal in not_beside_, and user_file then looks for a place in
 * the data folder, so they must run in that order. The other calls compare their path with
 * not_beside_ before they reach the host.
 */
#include "machine/host/host_machine.h"

#include <cerrno>
#include <cstdio>

namespace quelm {

bool HostFilesMachine::can_keep_file(const std::string& path) {
    const bool keep = keeps_beside(path);
    not_beside_ = keep ? "" : path;
    return keep;
}

std::string HostFilesMachine::user_file(const std::string& name) {
    std::string why;
    // Prepared even when a path is found: write_file prints it only if the game still comes back
    // to the refused path.
    const std::string path = host::user_file(name, &why);
    // A path the game cannot take is as good as none.
    no_place_ = path.empty() ? why : host::printable(path) + " is too long a name for the game";
    // Without this, reads of that shared path would report a missing file and saves would be
    // dropped.
    if (path == not_beside_) not_beside_.clear(); // the program lives in the data folder
    return path;
}

long HostFilesMachine::read_file(const std::string& path, void* data, size_t size) {
    // An empty not_beside_ means nothing was refused, so even an empty path goes on to the host.
    if (!not_beside_.empty() && path == not_beside_) return FILE_MISSING;
    return host::read_file(path, data, size);
}

void HostFilesMachine::lock_file(const std::string& path) {
    if (!not_beside_.empty() && path == not_beside_) return; // nothing is written there
    lock_ = std::make_unique<host::FileLock>(path);
}

bool HostFilesMachine::write_file(const std::string& path, const void* data, size_t size) {
    if (!not_beside_.empty() && path == not_beside_) {
        std::fprintf(stderr, "%s: the hall of fame is not kept: %s\n",
                     program_invocation_short_name, no_place_.c_str());
        return false;
    }
    std::string why;
    if (host::write_file(path, data, size, &why)) return true;
    std::fprintf(stderr, "%s: the hall of fame was not saved to %s: %s\n",
                 program_invocation_short_name, host::printable(path).c_str(), why.c_str());
    return false;
}

} // namespace quelm
