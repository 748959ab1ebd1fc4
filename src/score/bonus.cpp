#include "score/bonus.h"

#include "data/citydat.h"
#include "data/gnddat.h"
#include "game.h"

namespace quelm {

void Tally::bonus_count() {
    City& c = g.city;
    Score& s = g.score;
    Text& t = g.text;
    // Nothing survived and nothing can be rebuilt: the game is over unseen.
    if (g.base.basenum == 0 && c.citynum == 0 && s.bonus_city == 0) return;
    const uint8_t d = digit_count(g.round);
    t.setccolor(2);
    t.GOTOXY(12, 6);
    t.putstr("ROUND ");
    t.setccolor(1);
    t.GOTOXY(static_cast<uint8_t>(17 + d), 6);
    t.putvar(g.round, d);
    t.setccolor(2);
    t.GOTOXY(static_cast<uint8_t>(18 + d), 6);
    t.putstr(" COMPLETED");
    if (!g.undead) g.flow.keywait(30);
    t.setccolor(1);
    t.GOTOXY(17, 8);
    t.putstr("BONUS");
    t.setccolor(2);
    abm_bonus();
    city_bonus();
    // Without death the game never runs out of cities.
    if (g.undead && c.citynum == 0) s.bonus_city = 1;
    if (s.bonus_city == 1) {
        if (add_city() == 1)
            s.bonus_city = 0;
        else
            g.flow.wait_sec10(100);
    }
    // Tested again: a city just rebuilt is followed by the closing wait too.
    if (s.bonus_city == 0) g.flow.wait_sec10(70);
    FrameBuffer& f = g.frame;
    f.setvcasm(f._vadr_[TALLY_TOP], 320, TALLY_ROWS, 0);
    f.vclear();
    g.m.tell(event::Tally{g.round, s.score, c.citynum, s.bonus_city});
}

void Tally::abm_bonus() {
    City& c = g.city;
    Blitter& b = g.blit;
    Text& t = g.text;
    b.x_width = ABM_W;
    b.y_width = ABM_H;
    b.gput(c.abm, 72, 82, PXOR);
    const auto v = static_cast<uint16_t>(ABM_POINTS * g.bonus_rate);
    const uint8_t d = digit_count(v);
    t.GOTOXY(8, 10);
    t.putstr("*");
    t.GOTOXY(static_cast<uint8_t>(9 + d), 10);
    t.putvar(v, d);
    // 27 icons to a line, six pixels apart; the bases emptied left to right.
    uint8_t col = 53, row = 82;
    for (uint8_t i = 0; i < c.maxbase; i++) {
        BASEREC& base = c.bases[i];
        if (base.state != BASE_READY) continue;
        while (base.stock > 0) {
            g.flow.keywait(2);
            g.effects.set_abonus_sound();
            g.base.erase_stock_icon(i);
            base.stock--;
            g.score.add_score(ABM_POINTS);
            g.score.put_score();
            b.x_width = ABM_W;
            b.y_width = ABM_H;
            b.gput(c.abm, static_cast<uint8_t>(col + 48), row, PXOR);
            col = static_cast<uint8_t>(col + 3);
            if (col > 132) {
                col = 53;
                row = static_cast<uint8_t>(row + 8);
            }
        }
    }
}

void Tally::city_bonus() {
    City& c = g.city;
    Blitter& b = g.blit;
    Text& t = g.text;
    const auto v = static_cast<uint16_t>(CITY_POINTS * g.bonus_rate);
    const uint8_t d = digit_count(v);
    auto put_city = [&](uint8_t x, uint8_t y) {
        b.x_width = CITY1_W;
        b.y_width = CITY1_H;
        b.gput(c.city1, x, y, PXOR);
    };
    // The icon moves left as the number grows.
    put_city(static_cast<uint8_t>(89 - 4 * d), 108);
    t.GOTOXY(static_cast<uint8_t>(11 - d), 14);
    t.putstr("*");
    t.GOTOXY(11, 14);
    t.putvar(v, d);
    if (c.citynum > 0) g.flow.wait_sec10(10);
    uint8_t col = 62;
    for (uint8_t i = 0; i < c.maxcity; i++) {
        const CITYREC& city = c.cities[i];
        if (city.state != CITY_OK) continue;
        g.flow.keywait(10);
        g.effects.set_cbonus_sound();
        // Into the icon line, off the ground: the next round draws it again.
        put_city(static_cast<uint8_t>(col + 48), 108);
        put_city(city.x, 179);
        col = static_cast<uint8_t>(col + 14);
        g.score.add_score(CITY_POINTS);
        g.score.put_score();
    }
}

uint8_t Tally::add_city() {
    City& c = g.city;
    if (c.citynum >= c.maxcity) return 0;
    const uint8_t n = static_cast<uint8_t>(c.maxcity - c.citynum);
    const uint8_t k = n == 1 ? 1 : static_cast<uint8_t>(g.rng.rand() % (n - 1) + 1);
    // Only a city in ruins is rebuilt: one still falling (a round ended from
    // the pause) is already counted standing in citynum.
    uint8_t seen = 0;
    for (uint8_t i = 0; i < c.maxcity; i++) {
        CITYREC& city = c.cities[i];
        if (city.state != CITY_RUINED) continue;
        if (++seen == k) {
            city.state = CITY_OK;
            break;
        }
    }
    g.flow.keywait(30);
    g.effects.set_bonus_sound();
    g.text.setccolor(4);
    g.text.GOTOXY(15, 16);
    g.text.putstr("BONUS CITY");
    g.blit.x_width = CITY1_W;
    g.blit.y_width = CITY1_H;
    g.blit.gput(c.city1, static_cast<uint8_t>(14 * (c.citynum + 1) + 96), 108, PXOR);
    g.flow.wait_sec10(200);
    c.citynum++;
    return 1;
}

} // namespace quelm
