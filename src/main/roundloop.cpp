/*
 * Plays one round frame by frame and returns how it ended. The timer calls int_routine() to count
 * ticks in loop_time, and do_round() polls the controls, waits for four ticks, runs the movers and
 * repeats until nothing is left in play or a key ends it. Round 0 is the title's: a key or button
 * ends it, and neither caption, score nor pause appears.
 */
#include "main/roundloop.h"

#include "game.h"

namespace quelm {

void RoundLoop::int_routine(Game& game) {
    game.loop.loop_time++;
}

uint8_t RoundLoop::do_round() {
    uint8_t caption = 20;
    uint8_t quiet = 10;
    loop_time = 0;
    if (g.round != 0) {
        g.effects.set_round_sound();
        put_round_caption();
    }
    for (;;) {
        if (caption > 0 && g.round != 0) {
            // Counts down from 20, so the caption put up before the loop is drawn a second time on
            // frame 20.
            if (--caption == 0) put_round_caption();
        }
        g.count1++;
        g.key.inkey();
        if (g.round == 0) {
            if (g.key.keydata != 0) {
                g.three_base_mode = 1;
                return ROUND_QUIT;
            }
            if (g.key.mouse_button == 1) {
                g.three_base_mode = 0;
                return ROUND_QUIT;
            }
        } else if (g.key.keydata == 0x1b) {
            const int r = pause();
            // A result of -1 falls through, and play goes on with this same frame.
            if (r >= 0) return static_cast<uint8_t>(r);
        }

        while (loop_time < 4) g.m.idle();
        // Set to zero rather than reduced by 4: after a frame that took 6 ticks the next still
        // waits for 4, so a slow machine slows the game and never makes it rush to catch up.
        loop_time = 0;

        g.scrn.chgplt(4, static_cast<uint8_t>(g.rng.rand() % 6 + 1));

        // The movers, in this order, each 1 while it has something in play.
        unsigned active = g.missiles.move_icbm();
        active += g.missiles.move_abm();
        active += g.bursts.burst();
        active += g.bomber.bomber();
        active += g.smart.smart_bomb();
        // Its result is not added to active, so the cities cannot hold the round open.
        g.city.city();
        if (g.round != 0) {
            g.base.base(static_cast<uint8_t>(active));
            g.score.put_score();
        } else {
            g.base.base(0); // the aim moves, nothing is launched
        }
        g.effects.sound_effect();
        g.m.tell(event::Frame{g.round, g.count1, active, g.missiles.icbmnum, g.missiles.abmnum,
                              g.bursts.burstnum, g.bomber.bmbrnum, g.smart.smartnum, g.score.score,
                              g.score.hi_score, g.city.citynum, g.base.basenum, g.key.stick,
                              g.key.keystat, g.key.keydata});

        if (active == 0) {
            // Ten idle frames use up the count and the next one ends the round. The count is not
            // refilled when something moves again, so idle frames add up over the whole round.
            if (quiet == 0) {
                g.sound.stop_sound();
                return ROUND_OVER;
            }
            quiet--;
        }
    }
}

int RoundLoop::pause() {
    // Play again (or leave the game) however the pause ends.
    struct Shown {
        Machine& m;
        explicit Shown(Machine& machine) : m(machine) { m.game_mode(GameMode::Paused); }
        ~Shown() { m.game_mode(GameMode::Play); }
        Shown(const Shown&) = delete;
        Shown& operator=(const Shown&) = delete;
    } shown(g.m);
    g.sound.suspend_sound();
    for (;;) {
        g.key.inkey();
        const uint8_t c = g.key.keydata;
        if (c == 0x12) { // Ctrl+R
            g.sound.stop_sound();
            return ROUND_ABANDON;
        }
        if (c == 0x04) { // Ctrl+D
            g.sound.stop_sound();
            return ROUND_QUIT;
        }
        if (c == 0x0e) { // Ctrl+N
            // A set cheat keeps the score out of the hall of fame.
            g.cheat = 1;
            g.sound.stop_sound();
            return ROUND_OVER;
        }
        if (c >= '0' && c <= '9') {
            g.cheat = 1;
            // In round 5 the key 3 makes this 8; the tally shows 8, and if the game goes on run()
            // adds one and starts round 9.
            g.round = static_cast<uint16_t>(g.round + (c == '0' ? 10 : c - '0'));
            return ROUND_OVER;
        }
        if (c == 0x13) { // Ctrl+S
            g.sound.sound_on = g.sound.sound_on == 0 ? 1 : 0;
            g.sound.init_sound();
            break;
        }
        if (c == 0x15) { // Ctrl+U
            g.cheat = 1;
            g.undead = 1;
            break;
        }
        // Esc opens the pause but does not close it; any other key not handled above does.
        if (c != 0 && c != 0x1b) break;
        g.m.idle();
    }
    g.sound.resume_sound();
    return -1;
}

// Digits of a number, as the caption lays it out.
static uint8_t digits(uint16_t v) {
    return v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : 5;
}

// Numbers are placed by their last digit: round 12 has two digits, so the column is 23 and they
// fill 22 and 23, right after "ROUND ".
void RoundLoop::put_round_caption() {
    Text& t = g.text;
    t.setccolor(2);
    t.GOTOXY(16, 8);
    t.putstr("ROUND ");
    t.setccolor(1);
    const uint8_t dr = digits(g.round);
    t.GOTOXY(static_cast<uint8_t>(21 + dr), 8);
    t.putvar(g.round, dr);
    t.setccolor(2);
    t.GOTOXY(15, 10);
    t.putstr("POINT *");
    t.setccolor(1);
    const uint8_t db = digits(g.bonus_rate);
    t.GOTOXY(static_cast<uint8_t>(22 + db), 10);
    t.putvar(g.bonus_rate, db);
}

} // namespace quelm
