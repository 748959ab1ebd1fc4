// The burst stages drawn straight from the disc table, for tests that look at
// the pixels of a burst whatever the art in the image data.
#pragma once

#include <array>
#include <cstdint>

#include "defence/burst.h"
#include "game.h"

namespace quelm::test {

// Stage `stage` drawn from the disc table as a stored image of
// burst_width[s] x burst_height[s] bytes.
inline void draw_disc(uint8_t stage, uint8_t* gdata) {
    const unsigned w = burst_width[stage], c = w - 1u;
    for (unsigned r = 0; r < burst_height[stage]; r++) {
        const unsigned h = disc_half_width(stage, static_cast<uint8_t>(r));
        for (unsigned b = 0; b < w; b++) {
            uint8_t v = 0;
            for (unsigned half = 0; half < 2; half++) {
                const unsigned p = 2 * b + half;
                if (p + h >= c && p <= c + h) v |= static_cast<uint8_t>(half ? 0x07 : 0x70);
            }
            gdata[r * w + b] = v;
        }
    }
}

inline const std::array<std::array<uint8_t, 18 * 29>, 8>& disc_stages() {
    static const auto stages = [] {
        std::array<std::array<uint8_t, 18 * 29>, 8> s{};
        for (uint8_t k = 0; k < 8; k++) draw_disc(k, s[k].data());
        return s;
    }();
    return stages;
}

// Before the first init_burst of the game.
inline void use_disc_art(Game& g) {
    for (unsigned k = 0; k < 8; k++) g.bursts.stage_data[k] = disc_stages()[k].data();
}

// Whether pixel (px, py) of the screen lies in stage s of a burst centred on (x, y).
inline bool in_disc(int s, int x, int y, int px, int py) {
    const int w = burst_width[s], h = burst_height[s];
    const int left = 2 * (x >> 1) - w, top = y - h / 2;
    const int col = px - left, row = py - top;
    if (row < 0 || row >= h || col < 0 || col >= 2 * w) return false;
    const int c = w - 1, hw = disc_half_width(static_cast<uint8_t>(s), static_cast<uint8_t>(row));
    return col >= c - hw && col <= c + hw;
}

} // namespace quelm::test
