// The round table: the whole attack of a round as one row of constant data.
#pragma once

#include <cstdint>

namespace quelm {

// One row. Times count in units of 5 frames from the start of the round; speeds
// are travel per frame in 1/256 pixel (smart bombs: whole pixels).
struct ATTACK {
    uint8_t icbm_count[3];   // plain ICBMs of waves 0, 1, 2
    uint8_t mirv_count[3];   // MIRV carriers of waves 0, 1, 2
    uint8_t bomber_count[3]; // bombers at the start of each wave: none, one, one from each side
    uint16_t wave_time[3];
    uint16_t icbm_speed; // every ICBM, warhead and bomb of the round
    uint8_t warheads;    // released by each MIRV split
    uint8_t smart_count[3];
    uint16_t smart_time[3];
    uint8_t smart_speed;
};

// Indexed by `level`, 0..30.
extern const ATTACK attack[31];

} // namespace quelm
