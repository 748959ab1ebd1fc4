/*
 * Moves the aim cursor, launches ABMs and keeps each base's stock, icons and signs in step. After
 * init_base has set up the records and the first cursor, base runs every frame, reads the controls
 * and fires through launch_abm. A base marked by base_dead is emptied by base over the following
 * frames. Drawing is by exclusive or, so putting an image again at the same place removes it.
 */
#include "defence/base.h"

#include "data/gnddat.h"
#include "game.h"
#include "input/keyboard.h"

namespace quelm {

// The fire control of each base.
static constexpr uint8_t fire_bit[3] = {STICK_FIRE0, STICK_FIRE1, STICK_FIRE2};

// AIM and TMARK have the same size, so one routine serves both. Point (160, 99) gives left column
// 80 + 50 = 130 and top row 96.
void Base::put_mark(GIMAGE image, int16_t v, int16_t w) {
    g.blit.x_width = AIM_W;
    g.blit.y_width = AIM_H;
    g.blit.gput(image, static_cast<uint8_t>((v >> 1) + 50), static_cast<uint8_t>(w - 3), PXOR);
}

// LOW and OUT, in the ground strip under base i.
void Base::put_sign(GIMAGE image, uint8_t i) {
    g.blit.x_width = LOWMSG_W;
    g.blit.y_width = LOWMSG_H;
    g.blit.gput(image, static_cast<uint8_t>(g.city.bases[i].x - 5), 190, PXOR);
}

void Base::putaim() {
    if (g.round != 0) put_mark(aim, aim_x, aim_y);
}

// The mark was put at the aim point that the launch stored as x1 and y1, so g.missile must hold
// that same ABM here.
void Base::erase_tmark() {
    if (g.round != 0)
        put_mark(tmark, static_cast<int16_t>(g.missile.x1), static_cast<int16_t>(g.missile.y1));
}

void Base::init_base() {
    City& c = g.city;
    lastabm = -1;
    basenum = c.maxbase;
    // The picture has only 14 icons: from 21, the first seven launches leave it unchanged, as
    // erase_stock_icon skips a stock above 14.
    const uint8_t full = g.three_base_mode == 1 ? 14 : 21;
    for (auto& b : c.bases) {
        b.state = BASE_READY;
        b.stock = full;
    }
    // Launch points lie at 2 * (x - 59), so two of them have their midpoint at x0 + x1 - 118; each
    // limit is one pixel left of that.
    const int lo = c.bases[0].x + c.bases[1].x - 119;
    const int hi = c.bases[1].x + c.bases[2].x - 119;
    if (g.round == 0) {
        for (int col = 0; col < ATTRACT_COLS; col++)
            for (int row = 0; row < ATTRACT_ROWS; row++) {
                if (!attract_pattern[row * ATTRACT_COLS + col]) continue;
                aim_x = static_cast<int16_t>(10 * col + 15);
                aim_y = static_cast<int16_t>(10 * row + 66);
                uint8_t i;
                if (c.maxbase == 3)
                    i = aim_x < lo ? 0 : aim_x > hi ? 2 : 1;
                else
                    i = aim_x < 160 ? 0 : 1;
                launch_abm(i);
            }
    }
    aim_x = 160;
    aim_y = 99;
    if (g.first_init) {
        aim = g.blit.convgdata(AIM, AIM_W, AIM_H);
        tmark = g.blit.convgdata(TMARK, TMARK_W, TMARK_H);
        lowmsg = g.blit.convgdata(LOWMSG, LOWMSG_W, LOWMSG_H);
        outmsg = g.blit.convgdata(OUTMSG, OUTMSG_W, OUTMSG_H);
    }
    putaim();
}

void Base::base(uint8_t active) {
    const Keyboard& k = g.key;
    putaim();
    aim_x = static_cast<int16_t>(aim_x + k.mouse_dx);
    aim_y = static_cast<int16_t>(aim_y + k.mouse_dy);
    const int h = (k.keystat & KEY_FAST) ? 12 : 6;
    if (k.stick & STICK_RIGHT)
        aim_x = static_cast<int16_t>(aim_x + h);
    else if (k.stick & STICK_LEFT)
        aim_x = static_cast<int16_t>(aim_x - h);
    const int v = (k.keystat & KEY_FAST) ? 8 : 4;
    if (k.stick & STICK_UP)
        aim_y = static_cast<int16_t>(aim_y - v);
    else if (k.stick & STICK_DOWN)
        aim_y = static_cast<int16_t>(aim_y + v);
    if (aim_x < 20) aim_x = 20;
    if (aim_x > 300) aim_x = 300;
    if (aim_y < 23) aim_y = 23;
    if (aim_y > 159) aim_y = 159;
    putaim();
    for (uint8_t i = 0; i < g.city.maxbase; i++) {
        // Only a fresh press fires. oldstick is updated even while active is 0, so a control
        // pressed then and still held does not fire later.
        if (active != 0 && (k.stick & fire_bit[i]) && !(k.oldstick & fire_bit[i])) launch_abm(i);
        BASEREC& b = g.city.bases[i];
        // Hit with 3 ABMs left, a base loses one in each of three steps and turns BASE_OUT in the
        // fourth.
        if (b.state == BASE_HIT) {
            if (b.stock == 0) {
                b.state = BASE_OUT;
                basenum--;
            } else {
                erase_stock_icon(i);
                b.stock--;
            }
        }
    }
    g.key.oldstick = k.stick;
}

void Base::launch_abm(uint8_t i) {
    BASEREC& b = g.city.bases[i];
    Missiles& ms = g.missiles;
    if (b.state != BASE_READY || b.stock == 0) {
        g.effects.set_out_sound();
        return;
    }
    if (ms.abmnum >= 79) return;
    ms.abmnum++;
    unsigned j = 0;
    while (ms.abms[j].state != MSL_FREE) j++;
    lastabm = static_cast<int16_t>(j);
    MSLREC& m = g.missile;
    m.state = MSL_FLYING;
    m.x0 = static_cast<uint16_t>((b.x - 59) * 2);
    m.y0 = 174;
    m.x1 = static_cast<uint16_t>(aim_x);
    m.y1 = static_cast<uint8_t>(aim_y);
    g.drawmsl.fire_missile();
    if (g.round != 0) {
        erase_stock_icon(i);
        b.stock--;
        put_mark(tmark, aim_x, aim_y);
    }
    // Copied only after fire_missile, so the slot receives the working record as that call left
    // it.
    ms.abms[j] = m;
    if (b.stock == 5 || b.stock == 0) {
        put_sign(lowmsg, i); // LOW on at 5, off again at 0
        if (b.stock == 0) {
            b.state = BASE_OUT;
            basenum--;
            put_sign(outmsg, i);
        } else {
            g.effects.set_low_sound();
        }
    }
    if (g.round != 0) g.effects.set_abm_sound();
}

void Base::erase_stock_icon(uint8_t i) {
    const BASEREC& b = g.city.bases[i];
    const int k = b.stock - 1;
    if (k < 0 || k > 13) return;
    g.blit.x_width = ABM1_W;
    g.blit.y_width = ABM1_H;
    // Both callers lower the stock afterwards. Stock 1 reads position 22, which is even: abm2 at
    // column b.x + 11 - 23 and row 176.
    g.blit.gput((stock_icon_x[k] & 1) ? g.city.abm1 : g.city.abm2,
                static_cast<uint8_t>(b.x + (stock_icon_x[k] + 1) / 2 - 23),
                static_cast<uint8_t>(174 + stock_icon_y[k]), PXOR);
}

// LOW stands under a ready base while its stock is 1 to 5, so only then may it be toggled off
// here.
void Base::base_dead(uint8_t i) {
    BASEREC& b = g.city.bases[i];
    if (b.state != BASE_READY) return;
    if (b.stock <= 5) put_sign(lowmsg, i);
    if (g.round != 0) put_sign(outmsg, i);
    // From the next base step on it loses one ABM a frame.
    b.state = BASE_HIT;
}

} // namespace quelm
