// quelm-gallery: every sprite image and the whole font, drawn by the game's
// own blitter and text routines on a headless machine, into one PNG.
//
//   quelm-gallery [OUT.png]      (default docs/gallery.png)
//
// Four screens, each scaled up three times: the images one by one with their
// names and the font; then a moment of play in the colours of rounds 1, 7 and
// 19, where the same frame buffer is shown through three colour schemes.
#include <cstdio>
#include <string>
#include <vector>

#include "data/bombrdat.h"
#include "data/citydat.h"
#include "data/expdat.h"
#include "data/gnddat.h"
#include "machine/art/art_board.h"
#include "machine/capture/png.h"

using namespace quelm;

namespace {

constexpr int SCALE = 3;
constexpr int GAP = 4; // pixels between the screens, before scaling

using Image = ArtBoard::Image;

bool write_png(const std::string& path, const std::vector<std::vector<uint8_t>>& screens) {
    const int w = SCALE * (2 * 320 + 3 * GAP), h = SCALE * (2 * 200 + 3 * GAP);
    std::vector<uint8_t> canvas(static_cast<size_t>(w) * h * 3, 48);
    for (size_t n = 0; n < screens.size(); n++) {
        const int ox = SCALE * (GAP + static_cast<int>(n % 2) * (320 + GAP));
        const int oy = SCALE * (GAP + static_cast<int>(n / 2) * (200 + GAP));
        for (int y = 0; y < 200 * SCALE; y++)
            for (int x = 0; x < 320 * SCALE; x++)
                for (int k = 0; k < 3; k++)
                    canvas[(static_cast<size_t>(oy + y) * w + ox + x) * 3 + k] =
                        screens[n][((y / SCALE) * 320 + x / SCALE) * 3 + k];
    }
    return capture::write_rgb_png(path, canvas.data(), static_cast<unsigned>(w),
                                  static_cast<unsigned>(h));
}

} // namespace

int main(int argc, char** argv) {
    const std::string out = argc > 1 ? argv[1] : "docs/gallery.png";
    ArtBoard gal;
    Game& g = gal.g;

    const Image exp[8] = {
        gal.convert(EXP2, EXP2_W, EXP2_H),    gal.convert(EXP4, EXP4_W, EXP4_H),
        gal.convert(EXP6, EXP6_W, EXP6_H),    gal.convert(EXP8, EXP8_W, EXP8_H),
        gal.convert(EXP10, EXP10_W, EXP10_H), gal.convert(EXP11, EXP11_W, EXP11_H),
        gal.convert(EXP12, EXP12_W, EXP12_H), gal.convert(EXP13, EXP13_W, EXP13_H),
    };
    const Image city1 = gal.convert(CITY1, CITY1_W, CITY1_H);
    const Image city2 = gal.convert(CITY2, CITY2_W, CITY2_H);
    const Image gnd = gal.convert(GND, GND_W, GND_H);
    const Image base = gal.convert(BASE, BASE_W, BASE_H);
    const Image abm = gal.convert(ABM, ABM_W, ABM_H);
    const Image abm1 = gal.convert(ABM1, ABM1_W, ABM1_H);
    const Image abm2 = gal.convert(ABM2, ABM2_W, ABM2_H);
    const Image aim = gal.convert(AIM, AIM_W, AIM_H);
    const Image tmark = gal.convert(TMARK, TMARK_W, TMARK_H);
    const Image lowmsg = gal.convert(LOWMSG, LOWMSG_W, LOWMSG_H);
    const Image outmsg = gal.convert(OUTMSG, OUTMSG_W, OUTMSG_H);
    const Image rbmbr = gal.convert(RBMBR, RBMBR_W, RBMBR_H);
    const Image lbmbr = gal.convert(LBMBR, LBMBR_W, LBMBR_H);
    const Image sbomb0 = gal.convert(SBOMB01, SBOMB01_W, SBOMB01_H);
    const Image sbomb1 = gal.convert(SBOMB11, SBOMB11_W, SBOMB11_H);

    std::vector<std::vector<uint8_t>> screens;

    // ---- the images one by one, and the font --------------------------------
    g.frame.gclear(0);
    gal.text(0, 0, 7, "QUELM  SPRITES AND FONT");
    gal.text(0, 2, 3, "FONT");
    {
        char line[41] = {};
        for (int i = 0; i < 40; i++) line[i] = static_cast<char>(0x21 + i);
        gal.text(0, 3, 7, line);
        char rest[19] = {};
        for (int i = 0; i < 18; i++) rest[i] = static_cast<char>(0x21 + 40 + i);
        gal.text(0, 4, 7, rest);
    }
    gal.text(0, 6, 3, "EXP2 EXP4 ... EXP13: BURST STAGES 0-7");
    for (int s = 0, x = 8; s < 8; x += 2 * exp[s].w + 6, s++) {
        gal.put(exp[s], x, 86 - exp[s].h / 2);
        char n[2] = {static_cast<char>('0' + s), 0};
        gal.text((x + exp[s].w - 4) / 8, 13, 6, n);
    }
    struct Entry {
        const char* name;
        const Image* img;
    };
    const Entry rows[3][5] = {
        {{"RBMBR", &rbmbr},
         {"LBMBR", &lbmbr},
         {"LOWMSG", &lowmsg},
         {"OUTMSG", &outmsg},
         {"AIM", &aim}},
        {{"TMARK", &tmark},
         {"SBOMB01", &sbomb0},
         {"SBOMB11", &sbomb1},
         {"ABM1", &abm1},
         {"ABM2", &abm2}},
        {{"CITY1", &city1}, {"CITY2", &city2}, {"GND", &gnd}, {"BASE", &base}, {"ABM", &abm}},
    };
    const int label_rows[3] = {15, 18, 21};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 5; c++) {
            const Entry& e = rows[r][c];
            gal.text(c * 8, label_rows[r], 3, e.name);
            gal.put(*e.img, c * 64, 8 * label_rows[r] + 10, POR);
        }
    screens.push_back(gal.snapshot(1));

    // ---- a moment of play -------------------------------------------------------
    // The three-base ground as a round draws it, then what a round changes.
    g.frame.gclear(0);
    g.frame.setvcasm(g.frame._vadr_[190], 320, 10, 5);
    g.frame.vclear();
    const uint8_t base_x[3] = {71, 139, 207};
    const uint8_t city_x[6] = {84, 99, 114, 152, 167, 182};
    const bool ruined[6] = {false, true, false, false, false, true};
    for (int i = 0; i < 3; i++) gal.put(base, 2 * (base_x[i] - 22 - 48), 174, POR);
    for (int i = 0; i < 6; i++) {
        gal.put(gnd, 2 * (city_x[i] + 2 - 14 - 48), 188, POR);
        if (ruined[i])
            gal.put(city2, 2 * (city_x[i] - 10 - 48), 186, POR);
        else
            gal.put(city1, 2 * (city_x[i] - 10 - 48), 179, POR);
    }
    g.blit.x_width = GND_W;
    g.blit.y_width = GND_H;
    g.blit.gput(gnd.data, 48, 188, POR);
    // Base 1 has fired down to 5 ABMs and shows LOW; base 2 is out.
    auto fire = [&](int b, int stock) {
        const int k = stock - 1;
        const Image& icon = (stock_icon_x[k] & 1) ? abm1 : abm2;
        g.blit.x_width = 2;
        g.blit.y_width = 4;
        g.blit.gput(icon.data, static_cast<uint8_t>(base_x[b] + (stock_icon_x[k] + 1) / 2 - 23),
                    static_cast<uint8_t>(174 + stock_icon_y[k]), PXOR);
    };
    for (int s = 14; s > 5; s--) fire(1, s);
    for (int s = 14; s > 0; s--) fire(2, s);
    auto sign = [&](int b, const Image& img) { gal.put(img, 2 * (base_x[b] - 5 - 11 - 48), 190); };
    sign(1, lowmsg);
    sign(2, outmsg);
    // The sky: bursts at several stages, bombers both ways, smart bombs, the
    // aim cursor and the target mark of an ABM on its way.
    gal.put_centred(exp[7], 120, 120);
    gal.put_centred(exp[5], 250, 60);
    gal.put_centred(exp[3], 64, 80);
    gal.put_centred(exp[1], 200, 150);
    gal.put(rbmbr, 140, 62);
    gal.put(lbmbr, 266, 96);
    gal.put(sbomb0, 176, 118);
    gal.put(sbomb1, 276, 128);
    gal.put(sbomb0, 36, 136);
    gal.put(aim, 2 * (160 / 2 + 50 - 3 - 48), 99 - 3);
    gal.put(tmark, 2 * (120 / 2 + 50 - 3 - 48), 120 - 3);
    gal.text(1, 0, 7, "0012340");
    // One frame buffer, three colour schemes; the caption drawn a second time
    // is gone again, as every text of the game.
    for (const char* round : {"1", "7", "19"}) {
        const std::string caption = std::string("ROUND ") + round;
        gal.text(17, 0, 3, caption.c_str());
        screens.push_back(gal.snapshot(static_cast<uint16_t>(std::stoi(round))));
        gal.text(17, 0, 3, caption.c_str());
    }

    if (!write_png(out, screens)) {
        std::fprintf(stderr, "quelm-gallery: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
