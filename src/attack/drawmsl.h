// The missile record and its trail: a straight line from a start point to an
// end point, walked pixel by pixel and paid for by path length, so that every
// direction flies the same distance per frame at the same speed. Head and trail
// are single bits toggled in the frame buffer, so drawing twice restores.
#pragma once

#include <cstdint>

namespace quelm {

class Game;

// One ICBM, warhead, bomb or ABM. Pixel coordinates, y downwards.
struct MSLREC {
    uint8_t state = 0;
    int16_t timer = 0; // waiting: frames to launch; MSL_MIRV: the split height
    uint16_t x = 0;    // head
    uint16_t dx = 0;   // |x1 - x0|
    int16_t sx = 0;    // +1 or -1
    uint16_t x0 = 0, x1 = 0;
    uint8_t y = 0;
    uint8_t dy = 0; // |y1 - y0|
    uint8_t sy = 0; // 1, or 255 for -1 (added modulo 256)
    uint8_t y0 = 0, y1 = 0;
    uint16_t err = 0;
    uint16_t xcost = 0;  // path of one x step in 1/256 pixel: 256 |cos|, at most 255
    uint16_t ycost = 0;  // path of one y step: 256 |sin|, at most 255
    uint16_t travel = 0; // path walked in this frame, 1/256 pixel
    uint8_t target = 0;  // target slot
};

// State codes.
inline constexpr uint8_t MSL_FREE = 0;
inline constexpr uint8_t MSL_DONE = 1; // arrived: erased and freed on the mover's next pass
inline constexpr uint8_t MSL_FLYING = 2;
inline constexpr uint8_t MSL_MIRV = 3; // flying, splits when y comes down to timer
inline constexpr uint8_t MSL_WAITING = 4;
inline constexpr uint8_t MSL_WAITING_MIRV = 5;

// The frame-buffer bits of a missile.
inline constexpr uint8_t MSL_HEAD = 4;
inline constexpr uint8_t MSL_TRAIL = 2;

// Works on the game's working record `missile`.
class DrawMsl {
public:
    explicit DrawMsl(Game& game) : g(game) {}

    // The caller has set state, x0, y0, x1, y1 (and timer, target).
    void fire_missile();
    // One frame's travel of mslspd; 1 when the head reached the end point.
    uint8_t draw_missile();
    // Removes head and trail, however far the missile has flown.
    void erase_missile();

    // Travel allowance per frame of the mover that is running, 1/256 pixel.
    uint16_t mslspd = 0;

private:
    void toggle(uint16_t x, uint8_t y, uint8_t bit);
    Game& g;
};

} // namespace quelm
