#include "machine/art/icon.h"

#include "data/citydat.h"
#include "data/expdat.h"
#include "data/gnddat.h"
#include "machine/art/art_board.h"

namespace quelm::icon {

namespace {

// The part of the screen the icon shows. The game's pixels are 1.2 times as
// tall as wide on a 4:3 screen, so 33 rows look as high as 40 columns.
constexpr unsigned LEFT = 42, TOP = 154, WIDTH = 40, HEIGHT = 33;

// The region shrunk or grown to size x size, each pixel the average of the
// screen area it covers (a box filter): crisp where the art is enlarged, no
// lost lines where it is reduced. Whole numbers only, so the result is the
// same on every machine: lengths in 1/size of a screen pixel across and down.
std::vector<uint8_t> resample(const std::vector<uint8_t>& screen, unsigned size) {
    std::vector<uint8_t> out(static_cast<size_t>(size) * size * 3);
    for (unsigned oy = 0; oy < size; oy++)
        for (unsigned ox = 0; ox < size; ox++) {
            const unsigned x0 = ox * WIDTH, x1 = x0 + WIDTH, y0 = oy * HEIGHT, y1 = y0 + HEIGHT;
            uint64_t sum[3] = {};
            for (unsigned sy = y0 / size; sy * size < y1; sy++) {
                const unsigned hy = std::min(y1, (sy + 1) * size) - std::max(y0, sy * size);
                for (unsigned sx = x0 / size; sx * size < x1; sx++) {
                    const unsigned wx = std::min(x1, (sx + 1) * size) - std::max(x0, sx * size);
                    const uint8_t* px = &screen[((TOP + sy) * 320 + LEFT + sx) * 3];
                    for (int k = 0; k < 3; k++) sum[k] += static_cast<uint64_t>(px[k]) * wx * hy;
                }
            }
            const uint64_t area = static_cast<uint64_t>(WIDTH) * HEIGHT;
            for (int k = 0; k < 3; k++)
                out[(static_cast<size_t>(oy) * size + ox) * 3 + k] =
                    static_cast<uint8_t>((sum[k] + area / 2) / area);
        }
    return out;
}

} // namespace

std::vector<uint8_t> draw(unsigned size) {
    ArtBoard board;
    const ArtBoard::Image ground = board.convert(GND, GND_W, GND_H);
    const ArtBoard::Image city = board.convert(CITY1, CITY1_W, CITY1_H);
    const ArtBoard::Image burst = board.convert(EXP10, EXP10_W, EXP10_H);
    board.g.frame.gclear(0);
    board.put(ground, 46, 182, POR);
    board.put(city, 50, 173, POR);
    board.put_centred(burst, 66, 168);
    return resample(board.snapshot(1), size);
}

} // namespace quelm::icon
