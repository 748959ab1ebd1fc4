// The palette: sixteen entries given the eight basic colours by the round's
// colour scheme, with entry 4 flickering; and the screen set-up of each round.
#pragma once

#include <array>
#include <cstdint>

namespace quelm {

class Game;

// Maps an image's colour code to a palette index (and a basic colour code to
// its row of basic_rgb).
inline constexpr std::array<uint8_t, 16> color_table16 = {0,  1, 4,  5,  2, 3,  6,  7,
                                                          12, 8, 10, 14, 9, 13, 11, 15};

// Red, green, blue (0..15) of the rows that color_table16 picks.
inline constexpr uint8_t basic_rgb[8][3] = {{0, 0, 0},  {0, 0, 15},  {0, 15, 0},  {0, 15, 15},
                                            {15, 0, 0}, {15, 0, 15}, {15, 15, 0}, {15, 15, 15}};

// Colour schemes: entry i of a row colours palette entries i and i + 8.
inline constexpr uint8_t colortable[30][8] = {
    {0, 1, 2, 3, 4, 6, 1, 7}, {0, 1, 4, 3, 4, 6, 1, 7}, {0, 1, 6, 3, 4, 6, 1, 7},
    {1, 0, 2, 3, 4, 6, 1, 7}, {1, 0, 6, 3, 4, 6, 1, 7}, {1, 0, 3, 3, 4, 6, 1, 7},
    {5, 1, 2, 3, 4, 6, 1, 7}, {5, 3, 1, 3, 4, 6, 1, 7}, {5, 1, 3, 3, 4, 6, 1, 7},
    {7, 1, 2, 3, 4, 6, 1, 0}, {7, 0, 1, 3, 4, 6, 1, 0}, {7, 1, 4, 3, 4, 6, 1, 0},
    {3, 1, 6, 4, 4, 6, 1, 5}, {3, 1, 5, 4, 4, 6, 1, 7}, {3, 1, 7, 4, 4, 6, 1, 6},
    {0, 1, 2, 3, 4, 4, 1, 7}, {0, 1, 4, 3, 4, 4, 1, 7}, {0, 1, 6, 3, 4, 4, 1, 7},
    {1, 0, 2, 3, 4, 4, 1, 5}, {1, 0, 6, 3, 4, 4, 1, 7}, {1, 0, 3, 3, 4, 4, 1, 5},
    {5, 1, 2, 3, 4, 4, 1, 7}, {5, 3, 1, 3, 4, 4, 1, 2}, {5, 1, 3, 3, 4, 4, 1, 7},
    {7, 1, 2, 3, 4, 4, 1, 0}, {7, 0, 1, 3, 4, 4, 1, 0}, {7, 1, 4, 3, 4, 4, 1, 0},
    {3, 1, 6, 3, 4, 4, 1, 5}, {3, 1, 5, 3, 4, 4, 1, 7}, {3, 1, 7, 3, 4, 4, 1, 6},
};

// The colour scheme of a round: attract play and rounds 1 and 2 share row 0.
constexpr unsigned colortable_row(uint16_t round) {
    return round == 0 ? 0u : ((round - 1u) / 2u) % 30u;
}

class Screen {
public:
    explicit Screen(Game& game) : g(game) {}

    void setplt(uint8_t color, uint8_t r, uint8_t gr, uint8_t b);
    void chgplt(int16_t entry, uint8_t code);
    void init_scrn();
    // The per-round part alone (clear, round palette): the exit path uses it so
    // that it never converts the font or enters the mode.
    void init_scrn_round();
    void draw_scrn();

private:
    Game& g;
};

} // namespace quelm
