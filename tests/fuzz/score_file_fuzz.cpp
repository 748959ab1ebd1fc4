// libFuzzer: the score file as the game reads it, whatever its bytes. The
// input is the file at start, then the file as another game left it when
// this one saves (the save reads it again and merges its entry in).
//
//   byte 0      bit 0: no file at start; bit 1: none at the save;
//               bit 2: unreadable at start; bit 3: unreadable at the save
//   bytes 1-4   the score of the game that ends (little-endian)
//   the rest    split in two: the file at start, the file at the save
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game.h"
#include "machine/headless/headless.h"

using namespace quelm;

namespace {

class FuzzFiles : public HeadlessMachine {
public:
    const uint8_t* files[2] = {};
    size_t sizes[2] = {};
    long status[2] = {0, 0}; // 0, or FILE_MISSING / FILE_UNREADABLE
    int reads = 0;
    std::string written;

    long read_file(const std::string&, void* data, size_t size) override {
        const int k = reads < 1 ? 0 : 1;
        reads++;
        if (status[k] != 0) return status[k];
        const size_t n = sizes[k] < size ? sizes[k] : size;
        if (n) std::memcpy(data, files[k], n);
        return static_cast<long>(n);
    }
    bool write_file(const std::string&, const void* data, size_t size) override {
        written.assign(static_cast<const char*>(data), size);
        return true;
    }
    void lock_file(const std::string&) override {}
    void unlock_file(const std::string&) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    FuzzFiles m;
    const uint8_t flags = data[0];
    const uint32_t score = data[1] | data[2] << 8 | data[3] << 16 | uint32_t{data[4]} << 24;
    const size_t rest = size - 5, half = rest / 2;
    m.files[0] = data + 5;
    m.sizes[0] = half;
    m.files[1] = data + 5 + half;
    m.sizes[1] = rest - half;
    m.status[0] = flags & 1 ? Machine::FILE_MISSING : flags & 4 ? Machine::FILE_UNREADABLE : 0;
    m.status[1] = flags & 2 ? Machine::FILE_MISSING : flags & 8 ? Machine::FILE_UNREADABLE : 0;

    Game g(m);
    g.scrn.init_scrn();
    g.score.init_score();
    g.hof.hall_of_fame(1);
    g.round = 1;
    g.score.score = score;
    m.type_char('\r');
    if (g.hof.add_hall_of_fame() == 1) {
        // What was saved is the table the game shows next, whole.
        uint8_t bytes[HOF_BYTES];
        pack_hof(g.hof.alltimes, bytes);
        if (m.written.size() != HOF_BYTES || std::memcmp(m.written.data(), bytes, HOF_BYTES) != 0)
            std::abort();
    }
    g.hof.hall_of_fame(1);
    return 0;
}
