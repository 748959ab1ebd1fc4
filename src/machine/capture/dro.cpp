/*
 * Turns timed register writes into code/value pairs held in memory: each write first adds the
 * waits that bring the stream up to its millisecond, then the register's code and value. Codes are
 * given out in order of first use, and saving puts the header and codemap before the pairs.
 */
#include "machine/capture/dro.h"

#include <cstdio>

namespace quelm {

// ms must not lie before ms_, as the difference is unsigned. A wait of 1000 ms becomes a long pair
// for 3 * 256 = 768 ms, then a short pair holding 231 for the remaining 232. No wait adds no pair.
void DroWriter::delay_to(uint64_t ms) {
    uint64_t wait = ms - ms_;
    while (wait > 0) {
        if (wait <= 256) {
            pairs_.push_back(kShortDelay);
            pairs_.push_back(static_cast<uint8_t>(wait - 1));
            wait = 0;
        } else {
            const uint64_t blocks = wait / 256 < 256 ? wait / 256 : 256;
            pairs_.push_back(kLongDelay);
            pairs_.push_back(static_cast<uint8_t>(blocks - 1));
            wait -= blocks * 256;
        }
    }
    ms_ = ms;
}

void DroWriter::fm_write(uint64_t tick, uint8_t reg, uint8_t value) {
    if (!coded_[reg]) {
        // Codes run up to the two delay codes; an OPL2 uses fewer registers.
        if (codemap_.size() >= kShortDelay) return;
        coded_[reg] = true;
        code_of_[reg] = static_cast<uint8_t>(codemap_.size());
        codemap_.push_back(reg);
    }
    // Waits run between absolute times rounded to whole milliseconds, so rounding errors don't add
    // up.
    delay_to(ms_of(tick));
    pairs_.push_back(code_of_[reg]);
    pairs_.push_back(value);
}

bool DroWriter::save(const std::string& path, uint64_t tick) const {
    // The closing wait goes into a copy, so the capture can go on after a save.
    DroWriter tail = *this;
    const uint64_t end = ms_of(tick) > ms_ ? ms_of(tick) : ms_;
    tail.delay_to(end);
    auto put32 = [](std::vector<uint8_t>& v, uint64_t x) {
        const uint32_t y = x > 0xffffffffu ? 0xffffffffu : static_cast<uint32_t>(x);
        for (int i = 0; i < 4; i++) v.push_back(static_cast<uint8_t>(y >> (8 * i)));
    };
    std::vector<uint8_t> h{'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L', 2, 0, 0, 0};
    put32(h, tail.pairs_.size() / 2);
    put32(h, end);
    h.push_back(0); // OPL2
    h.push_back(0); // interleaved pairs
    h.push_back(0); // not compressed
    h.push_back(kShortDelay);
    h.push_back(kLongDelay);
    h.push_back(static_cast<uint8_t>(codemap_.size()));
    h.insert(h.end(), codemap_.begin(), codemap_.end());

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(h.data(), 1, h.size(), f) == h.size();
    ok = std::fwrite(tail.pairs_.data(), 1, tail.pairs_.size(), f) == tail.pairs_.size() && ok;
    return std::fclose(f) == 0 && ok;
}

} // namespace quelm
