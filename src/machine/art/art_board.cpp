/*
 * Draws through the game's own blitter, text and palette routines, so the picture and its colours
 * stay in the machine until snapshot reads them back.
 */
#include "machine/art/art_board.h"

#include "machine/pc/vga_dac.h"

namespace quelm {

ArtBoard::ArtBoard() : g(m) {
    g.scrn.init_scrn();
    g.first_init = 0;
}

ArtBoard::Image ArtBoard::convert(const uint8_t* data, uint8_t w, uint8_t h) {
    return {g.blit.convgdata(data, w, h), w, h};
}

void ArtBoard::put(const Image& img, int x, int y, uint8_t mode) {
    g.blit.x_width = img.w;
    g.blit.y_width = img.h;
    // gput is given the last column, not the first: x = 46 with w = 10 passes 23 + 48 + 9 = 80.
    g.blit.gput(img.data, static_cast<uint8_t>(x / 2 + 48 + img.w - 1), static_cast<uint8_t>(y),
                mode);
}

void ArtBoard::put_centred(const Image& img, int x, int y) {
    g.blit.x_width = img.w;
    g.blit.y_width = img.h;
    g.blit.gput_2(img.data, static_cast<uint8_t>(x / 2 + 48), static_cast<uint8_t>(y), PXOR);
}

void ArtBoard::text(int col, int row, uint8_t color, const char* s) {
    g.text.setccolor(color);
    g.text.GOTOXY(static_cast<uint8_t>(col), static_cast<uint8_t>(row));
    g.text.putstr(s);
}

std::vector<uint8_t> ArtBoard::snapshot(uint16_t round) {
    const uint8_t* row = colortable[colortable_row(round)];
    for (int16_t i = 0; i < 8; i++) {
        g.scrn.chgplt(i, row[i]);
        // Colours 8 to 15 repeat 0 to 7, so 3 and 11 look alike.
        g.scrn.chgplt(static_cast<int16_t>(i + 8), row[i]);
    }
    return frame_rgb(m.screen(), m.palette());
}

} // namespace quelm
