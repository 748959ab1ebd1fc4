/*
 * Runs the bursts from request to disappearance and tests points against them. set_burst claims a
 * record, and burst steps the records once a frame, changing the picture by one exclusive-or ring
 * at a time. hit_burst and watch_burst look up a point's offset from each burst in a map that,
 * like the rings, init_burst builds once at the first set-up. Scans of the table stop after
 * burstnum used records, so that count must match the records that are not free.
 */
#include "defence/burst.h"

#include "attack/round.h"
#include "data/expdat.h"
#include "game.h"
#include "math/math.h"

namespace quelm {

uint8_t disc_half_width(uint8_t stage, uint8_t row) {
    const unsigned mid = burst_height[stage] / 2u;
    // Row 3 of stage 0, which has five rows, lies below middle row 2 and reads entry 5 - 1 - 3 =
    // 1, half width 3.
    return EXP_HALF_WIDTHS[stage][row <= mid ? row : burst_height[stage] - 1u - row];
}

Burst::Burst(Game& game)
    : stage_data{EXP2, EXP4, EXP6, EXP8, EXP10, EXP11, EXP12, EXP13}, g(game) {}

void Burst::init_burst() {
    burst_max = g.level == 0 ? 5 : 8;
    if (g.first_init) {
        make_burst_map();
        make_burst_steps();
    }
    burstnum = 0;
    for (auto& b : bursts) b.state = BURST_FREE;
}

void Burst::make_burst_map() {
    for (auto& row : burst_map)
        for (auto& cell : row) cell = BURST_FAR;
    // Largest first, so that each cell ends with the smallest stage covering it.
    for (int a = 7; a >= 0; a--) {
        // The blank last pixel column is left out, which makes the width odd and gives each disc a
        // true centre cell. Stage 7 is 35 by 29 and starts at row 3, column 3, leaving three cells
        // all round for the margin.
        const int w = 2 * burst_width[a] - 1, h = burst_height[a];
        const int r0 = (BURST_MAP_ROWS - h) / 2, c0 = (BURST_MAP_COLS - w) / 2;
        const int c = burst_width[a] - 1;
        for (int r = 0; r < h; r++) {
            const int hw = disc_half_width(static_cast<uint8_t>(a), static_cast<uint8_t>(r));
            for (int p = c - hw; p <= c + hw; p++)
                burst_map[r0 + r][c0 + p] = static_cast<uint8_t>(a);
        }
    }
    auto mark = [&](int r, int c) {
        if (r >= 0 && r < BURST_MAP_ROWS && c >= 0 && c < BURST_MAP_COLS)
            burst_map[r][c] = BURST_MARGIN;
    };
    // Testing for 8 or more counts both BURST_FAR and BURST_MARGIN as outside, so margins marked
    // in this pass do not mislead the column pass that follows.
    for (int r = 0; r < BURST_MAP_ROWS; r++) {
        int left = 0;
        while (left < BURST_MAP_COLS && burst_map[r][left] >= 8) left++;
        if (left == BURST_MAP_COLS) continue;
        int right = BURST_MAP_COLS - 1;
        while (burst_map[r][right] >= 8) right--;
        for (int k = 1; k <= 3; k++) {
            mark(r, left - k);
            mark(r, right + k);
        }
    }
    for (int c = 0; c < BURST_MAP_COLS; c++) {
        int top = 0;
        while (top < BURST_MAP_ROWS && burst_map[top][c] >= 8) top++;
        if (top == BURST_MAP_ROWS) continue;
        int bottom = BURST_MAP_ROWS - 1;
        while (burst_map[bottom][c] >= 8) bottom--;
        for (int k = 1; k <= 3; k++) {
            mark(top - k, c);
            mark(bottom + k, c);
        }
    }
}

void Burst::make_burst_steps() {
    // The stages as colour codes, one byte per pixel.
    uint8_t codes[8][29][36] = {};
    for (unsigned s = 0; s < 8; s++)
        for (unsigned r = 0; r < burst_height[s]; r++)
            for (unsigned p = 0; p < 2u * burst_width[s]; p++) {
                const uint8_t b = stage_data[s][r * burst_width[s] + p / 2];
                codes[s][r][p] = (p & 1) ? (b & 15) : (b >> 4);
            }
    // Working downwards, stage i - 1 is still the plain disc when it is folded
    // into stage i.
    for (unsigned i = 7; i >= 1; i--) {
        // Offsets in pixels that lay the smaller disc concentrically on the larger: stage 0 goes
        // into stage 1 at 6 - 4 = 2 across and (9 - 5) / 2 = 2 down. Pixels alike in both cancel,
        // leaving just what changes between the stages; stage 0 stays a whole disc.
        const unsigned right = burst_width[i] - burst_width[i - 1];
        const unsigned down = (burst_height[i] - burst_height[i - 1]) / 2u;
        for (unsigned r = 0; r < burst_height[i - 1]; r++)
            for (unsigned p = 0; p + 1 < 2u * burst_width[i - 1]; p++)
                codes[i][r + down][p + right] ^= codes[i - 1][r][p];
    }
    for (unsigned s = 0; s < 8; s++) {
        uint8_t packed[18 * 29];
        const unsigned w = burst_width[s];
        for (unsigned r = 0; r < burst_height[s]; r++)
            for (unsigned b = 0; b < w; b++)
                packed[r * w + b] =
                    static_cast<uint8_t>((codes[s][r][2 * b] << 4) | (codes[s][r][2 * b + 1] & 15));
        burst_image[s] = g.blit.convgdata(packed, burst_width[s], burst_height[s]);
    }
}

void Burst::set_burst(int16_t x, uint8_t y) {
    if (burstnum >= MAX_BURST) {
        g.text.GOTOXY(0, 1);
        g.text.putstr("set_burst() : Not Enough buffer");
        return;
    }
    unsigned i = 0;
    // Two bursts started together at one point would toggle the same rings in the same frames and
    // cancel each other on the screen, so a repeated request is dropped. The search covers the
    // records before the first free one.
    for (; i < MAX_BURST && bursts[i].state != BURST_FREE; i++)
        if (bursts[i].state == BURST_NEW && bursts[i].x == x && bursts[i].y == y) return;
    if (i == MAX_BURST) return;
    BURSTREC& b = bursts[i];
    b.state = BURST_NEW;
    b.size = 0;
    b.timer = 0;
    b.x = x;
    b.y = y;
    burstnum++;
}

void Burst::toggle(const BURSTREC& b, uint8_t d) {
    g.blit.x_width = burst_width[d];
    g.blit.y_width = burst_height[d];
    // Centred on the burst; gput_2 cuts what lies beyond the screen's edges
    // (a ground strike at row 187 reaches row 201).
    const auto column = static_cast<uint8_t>((b.x >> 1) + 48);
    g.blit.gput_2(burst_image[d], column, b.y, PXOR);
}

uint8_t Burst::burst() {
    if (g.round == 0 && g.count1 >= 5u * attack[0].wave_time[0]) burst_max = 8;
    // The count is taken beforehand because burstnum falls as records are freed in the loop, and
    // comparing with the live value would end the scan early.
    const unsigned n = burstnum;
    for (unsigned i = 0, seen = 0; i < MAX_BURST && seen < n; i++) {
        BURSTREC& b = bursts[i];
        if (b.state == BURST_FREE) continue;
        seen++;
        uint8_t d = 0;
        // With burst_max 8 a burst shows stage 0 in its first frame, grows until timer is 14 and
        // size 7, counts back to 0 and is freed in the 30th frame. With burst_max 5 it turns at
        // timer 8 and lasts 18 frames.
        switch (b.state) {
        case BURST_NEW:
            if (g.round != 0) g.effects.set_burst_sound();
            b.state = BURST_GROW;
            d = 0;
            break;
        case BURST_GROW:
            b.timer++;
            b.size = b.timer / 2;
            if (b.size >= burst_max - 1) b.state = BURST_SHRINK;
            d = b.size;
            break;
        default: // BURST_SHRINK
            // Taken before size is lowered, since the ring to remove belongs to the stage still on
            // the screen.
            d = b.size;
            if (b.timer == 0) {
                b.state = BURST_FREE;
                burstnum--;
            } else {
                b.size = b.timer / 2;
                b.timer--;
            }
            break;
        }
        // Stages change every second frame: one ring is blitted per change.
        if ((b.timer & 1) == 0) toggle(b, d);
    }
    return burstnum > 0 ? 1 : 0;
}

uint8_t Burst::hit_burst(int16_t x, uint8_t y) const {
    const unsigned n = burstnum;
    for (unsigned i = 0, seen = 0; i < MAX_BURST && seen < n; i++) {
        const BURSTREC& b = bursts[i];
        if (b.state == BURST_FREE) continue;
        seen++;
        if (b.state == BURST_NEW) continue;
        // The box is the reach of the largest disc and keeps the map indices in range. A point 7
        // pixels to the side in the centre row has map value 2, so it is hit from size 2 on.
        if (b.y > y + 14 || y > b.y + 14 || b.x > x + 17 || b.x + 17 < x) continue;
        if (burst_map[y + 17 - b.y][x + 20 - b.x] <= b.size) return 1;
    }
    return 0;
}

uint8_t Burst::watch_burst(int16_t x, uint8_t y) {
    unsigned close = 0;
    int sum_dx = 0, sum_dy = 0;
    uint8_t r = 0;
    const unsigned n = burstnum;
    for (unsigned i = 0, seen = 0; i < MAX_BURST && seen < n; i++) {
        const BURSTREC& b = bursts[i];
        if (b.state == BURST_FREE) continue;
        seen++;
        if (b.state == BURST_NEW) continue;
        if (b.y > y + 17 || y > b.y + 17 || b.x > x + 20 || b.x + 20 < x) continue;
        const uint8_t v = burst_map[y + 17 - b.y][x + 20 - b.x];
        // The added 1 counts the next stage as danger already. This return leaves avoid_angle as
        // it was.
        if (v <= b.size + 1) return 1;
        if (v > BURST_MARGIN) continue;
        // A 2 replaces an earlier 4, but a 4 is set only by the first close burst, so the nearer
        // threat decides the result.
        if (v < 8)
            r = 2;
        else if (close == 0)
            r = 4;
        close++;
        // Each difference points from a burst to the point, so with several bursts close by the
        // sum gives one common direction away from them.
        sum_dx += x - b.x;
        sum_dy += y - b.y;
    }
    if (close == 0) return 0;
    avoid_angle = atn(static_cast<int16_t>(sum_dx), static_cast<int16_t>(sum_dy));
    return r;
}

} // namespace quelm
