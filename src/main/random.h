// The game's random numbers: the generator of the C library's own example,
// kept here so that a seed replays a game the same way on every platform.
#pragma once

#include <cstdint>

namespace quelm {

class Random {
public:
    void srand(uint32_t seed) { next = seed; }
    // A non-negative 15-bit value, as the DOS compiler's rand() gave.
    int rand() {
        next = next * 1103515245u + 12345u;
        return static_cast<int>((next / 65536u) % 32768u);
    }

private:
    uint32_t next = 1;
};

} // namespace quelm
