/*
 * Flies a missile as a straight pixel line with integer error stepping, working on the single
 * record g.missile. fire_missile derives distances, step costs and the first error term from the
 * end points and shows the head; draw_missile then walks one frame's share of the line, and
 * erase_missile takes head and trail off again. The calls must come in that order, because drawing
 * and erasing toggle off a head that is already on the screen. mslspd has to be set before
 * draw_missile runs.
 */
#include "attack/drawmsl.h"

#include "game.h"
#include "math/math.h"

namespace quelm {

void DrawMsl::toggle(uint16_t x, uint8_t y, uint8_t bit) {
    // Every line of the game lies on the screen; a stray record must still not
    // write beside the frame buffer.
    if (x >= 320 || y >= 200) return;
    // Exclusive-or lets trails cross: a pixel shared by two of them shows the bit clear, and
    // erasing either one brings back the other's.
    g.frame.vram()[g.frame._vadr_[y] + x] ^= bit;
}

void DrawMsl::fire_missile() {
    MSLREC& m = g.missile;
    if (m.x0 > m.x1) {
        m.sx = -1;
        m.dx = static_cast<uint16_t>(m.x0 - m.x1);
    } else {
        m.sx = 1;
        m.dx = static_cast<uint16_t>(m.x1 - m.x0);
    }
    if (m.y0 > m.y1) {
        m.sy = 255;
        m.dy = static_cast<uint8_t>(m.y0 - m.y1);
    } else {
        m.sy = 1;
        m.dy = static_cast<uint8_t>(m.y1 - m.y0);
    }
    // Half the longer side centres the minor steps: with dx 10 and dy 4 the error starts at 5, and
    // y first moves on the second x step, when 13 exceeds 10 and leaves 3.
    m.err = m.dy < m.dx ? static_cast<uint16_t>(m.dx / 2) : static_cast<uint16_t>(m.dy / 2);
    m.x = m.x0;
    m.y = m.y0;
    // The costs project each step onto the line, so a whole walk adds up to its true length: dx 40
    // and dy 30 cost about 205 and 154 a step, together about 12800, or 50 pixels.
    const uint8_t theta = atn(static_cast<int16_t>(m.dx), m.dy);
    m.xcost = sintbl[(theta + 64) & 127];
    m.ycost = sintbl[theta & 127];
    m.travel = 0;
    toggle(m.x, m.y, MSL_HEAD);
}

uint8_t DrawMsl::draw_missile() {
    MSLREC& m = g.missile;
    const uint16_t spd = mslspd;
    uint8_t arrived = 0;
    toggle(m.x, m.y, MSL_HEAD);
    if (m.dy < m.dx) {
        while (m.travel <= spd) {
            // Arrival is tested before the trail bit is set, so the end point carries only the
            // head.
            if (m.x == m.x1) {
                arrived = 1;
                break;
            }
            toggle(m.x, m.y, MSL_TRAIL);
            m.err = static_cast<uint16_t>(m.err + m.dy);
            if (m.err > m.dx) {
                m.err = static_cast<uint16_t>(m.err - m.dx);
                m.y = static_cast<uint8_t>(m.y + m.sy);
                m.travel = static_cast<uint16_t>(m.travel + m.ycost);
            }
            m.x = static_cast<uint16_t>(m.x + static_cast<uint16_t>(m.sx));
            m.travel = static_cast<uint16_t>(m.travel + m.xcost);
        }
    } else {
        while (m.travel <= spd) {
            if (m.y == m.y1) {
                arrived = 1;
                break;
            }
            toggle(m.x, m.y, MSL_TRAIL);
            m.err = static_cast<uint16_t>(m.err + m.dx);
            if (m.err > m.dy) {
                m.err = static_cast<uint16_t>(m.err - m.dy);
                m.x = static_cast<uint16_t>(m.x + static_cast<uint16_t>(m.sx));
                m.travel = static_cast<uint16_t>(m.travel + m.xcost);
            }
            m.y = static_cast<uint8_t>(m.y + m.sy);
            m.travel = static_cast<uint16_t>(m.travel + m.ycost);
        }
    }
    // The overshoot is carried into the next frame.
    m.travel = static_cast<uint16_t>(m.travel - spd);
    toggle(m.x, m.y, MSL_HEAD);
    return arrived;
}

void DrawMsl::erase_missile() {
    const MSLREC& m = g.missile;
    toggle(m.x, m.y, MSL_HEAD);
    // The head's pixel has no trail bit yet, but the walk below includes it; this extra toggle
    // cancels that one.
    toggle(m.x, m.y, MSL_TRAIL);
    // Walk the line again from its start: the stepping depends only on the end
    // points and the first error term, not on how the steps fell into frames.
    const int x0 = static_cast<int16_t>(m.x0), x1 = static_cast<int16_t>(m.x1);
    const int y0 = m.y0, y1 = m.y1;
    const int sx = x0 > x1 ? -1 : 1, sy = y0 > y1 ? -1 : 1;
    const unsigned dx = static_cast<unsigned>(x0 > x1 ? x0 - x1 : x1 - x0);
    const unsigned dy = static_cast<unsigned>(y0 > y1 ? y0 - y1 : y1 - y0);
    const bool xmajor = dy < dx;
    const unsigned major = xmajor ? dx : dy, minor = xmajor ? dy : dx;
    const int head = xmajor ? static_cast<int16_t>(m.x) : m.y;
    const int start = xmajor ? x0 : y0;
    unsigned n = static_cast<unsigned>((head - start) * (xmajor ? sx : sy));
    if (n > major) n = major; // a head off its own line: never walk past the end point
    unsigned err = major / 2;
    int px = x0, py = y0;
    for (unsigned i = 0; i <= n; i++) {
        toggle(static_cast<uint16_t>(px), static_cast<uint8_t>(py), MSL_TRAIL);
        err += minor;
        if (err > major) {
            err -= major;
            if (xmajor)
                py += sy;
            else
                px += sx;
        }
        if (xmajor)
            px += sx;
        else
            py += sy;
    }
}

} // namespace quelm
