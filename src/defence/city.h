// The ground: six cities and two or three bases in one of two fixed layouts,
// the target slots the attackers aim at, and the cities from hit to ruin.
#pragma once

#include <cstdint>

#include "display/blitter.h"

namespace quelm {

class Game;

struct CITYREC {
    uint8_t state = 0; // CITY_OK, CITY_HIT, CITY_RUINED
    uint8_t fuse = 0;  // CITY_HIT: frames left before the ruin
    uint8_t x = 0;     // sprite column of the picture's right edge
};
inline constexpr uint8_t CITY_OK = 0;
inline constexpr uint8_t CITY_HIT = 1;
inline constexpr uint8_t CITY_RUINED = 2;

struct BASEREC {
    uint8_t state = 0; // BASE_READY, BASE_HIT, BASE_OUT
    uint8_t stock = 0; // ABMs left
    uint8_t x = 0;     // sprite column of the picture's right edge
};
inline constexpr uint8_t BASE_READY = 0;
inline constexpr uint8_t BASE_HIT = 1; // draining one ABM a frame
inline constexpr uint8_t BASE_OUT = 2;

// Occupants of the slots from left to right: bit 7 and a base index, or a city index.
inline constexpr uint8_t three_base_order[9] = {0x80, 0, 1, 2, 0x81, 3, 4, 5, 0x82};
inline constexpr uint8_t two_base_order[8] = {0, 0x80, 1, 2, 3, 4, 0x81, 5};

// Rows of the slots' aim points.
inline constexpr uint8_t CITY_TARGET_Y = 187;
inline constexpr uint8_t BASE_TARGET_Y = 175;

class City {
public:
    explicit City(Game& game) : g(game) {}

    void init_ground();
    void draw_ground();
    void city();
    void hit_city(uint8_t slot);

    uint8_t maxcity = 6;
    uint8_t maxbase = 3;
    uint8_t maxtarget = 9;
    uint8_t citynum = 6; // cities not in ruins
    const uint8_t* slot_order = three_base_order;
    int16_t target_x[9] = {};
    uint8_t target_y[9] = {};
    CITYREC cities[6];
    BASEREC bases[3];

    // Converted once; abm, abm1 and abm2 serve the bases and the tally too.
    GIMAGE gnd = nullptr, city1 = nullptr, city2 = nullptr, base_image = nullptr;
    GIMAGE abm = nullptr, abm1 = nullptr, abm2 = nullptr;

private:
    void put(GIMAGE image, uint8_t w, uint8_t h, uint8_t x, uint8_t y, uint8_t mode);
    Game& g;
};

} // namespace quelm
