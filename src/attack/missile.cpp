/*
 * Runs the two missile arrays from frame to frame. init_icbm fills icbms with waiting entries from
 * the round table; move_icbm counts them down, launches them, flies them, and lets set_marv split
 * the carriers, while move_abm flies the player's shots. Both movers set the shared mslspd for
 * themselves, copy an entry into g.missile, work on it there and store it back, so whatever
 * changes g.missile in between must come after the store. icbmnum and abmnum have to match the
 * entries in use, because they end the scans.
 */
#include "attack/missile.h"

#include "attack/round.h"
#include "game.h"

namespace quelm {

void Missiles::init_icbm() {
    wave_clock = 0;
    bomber_wave = 0;
    icbmnum = 0;
    const ATTACK& a = attack[g.level];
    icbmspd = a.icbm_speed;
    marvhead = a.warheads;
    for (auto& e : icbms) e.state = MSL_FREE;
    unsigned next = 0;
    for (unsigned w = 0; w < 3; w++) {
        auto wait = [&](uint8_t state) {
            MSLREC& e = icbms[next++];
            e.state = state;
            // A wave_time of 60 gives timers of 300 to 307, so the missiles of a wave launch
            // spread over eight frames, the earliest together with the wave's bombers.
            e.timer = static_cast<int16_t>(5 * a.wave_time[w] + g.rng.rand() % 8);
            icbmnum++;
        };
        for (unsigned k = 0; k < a.icbm_count[w]; k++) wait(MSL_WAITING);
        for (unsigned k = 0; k < a.mirv_count[w]; k++) wait(MSL_WAITING_MIRV);
    }
    abmnum = 0;
    abmspd = 4608;
    for (auto& e : abms) e.state = MSL_FREE;
}

uint8_t Missiles::move_icbm() {
    const ATTACK& a = attack[g.level];
    // The match is exact and only one wave is taken per frame, so the wave times of a row have to
    // rise from wave to wave.
    if (bomber_wave < 3 && static_cast<uint16_t>(5u * a.wave_time[bomber_wave]) == wave_clock) {
        g.bomber.start_bomber(a.bomber_count[bomber_wave]);
        bomber_wave++;
    }
    wave_clock++;
    g.drawmsl.mslspd = icbmspd;
    MSLREC& m = g.missile;
    // Taken before the loop, since kills and splits change icbmnum while the scan runs.
    const unsigned n = icbmnum;
    for (unsigned i = 0, seen = 0; i < MAX_ICBM && seen < n; i++) {
        if (icbms[i].state == MSL_FREE) continue;
        seen++;
        m = icbms[i];
        switch (m.state) {
        case MSL_DONE:
            g.drawmsl.erase_missile();
            m.state = MSL_FREE;
            icbmnum--;
            break;
        case MSL_WAITING:
        case MSL_WAITING_MIRV:
            if (m.timer != 0) {
                m.timer--;
                break;
            }
            if (m.state == MSL_WAITING) {
                m.state = MSL_FLYING;
            } else {
                m.state = MSL_MIRV;
                // From here on timer holds a pixel row instead of a frame count: 50 to 109 for up
                // to two warheads, and ten rows higher for each further one, so 30 to 89 for four.
                int split = 50 + g.rng.rand() % 60;
                if (marvhead > 2) split -= 10 * (marvhead - 2);
                m.timer = static_cast<int16_t>(split);
            }
            g.smart.set_target();
            g.drawmsl.fire_missile();
            break;
        default: // MSL_FLYING, MSL_MIRV
            // The head as it stands before this frame's move.
            if (g.bursts.hit_burst(static_cast<int16_t>(m.x), m.y)) {
                g.drawmsl.erase_missile();
                if (m.y < 174) g.score.add_score(25);
                m.state = MSL_FREE;
                icbmnum--;
                g.bursts.set_burst(static_cast<int16_t>(m.x), m.y);
                break;
            }
            if (g.drawmsl.draw_missile()) {
                m.state = MSL_DONE;
                g.bursts.set_burst(static_cast<int16_t>(m.x), m.y);
                g.city.hit_city(m.target);
            }
            if (m.state == MSL_MIRV && m.y >= m.timer && g.base.basenum != 0) {
                // The carrier flies on to its own target and never splits again.
                m.timer = 199;
                // Stored before the split, because set_marv overwrites the working record with its
                // warheads; the continue keeps the last of them from being written over the
                // carrier.
                icbms[i] = m;
                set_marv();
                continue;
            }
            break;
        }
        icbms[i] = m;
    }
    return icbmnum != 0 ? 1 : 0;
}

// Warheads take the slots beside the carrier's target, walking one way until a limit is passed and
// then restarting on the other side. The target's own slot is left to the carrier. In a steep
// split with nine slots, target 2 and k 1, lo is 1, and three warheads get slots 1, 3 and 4.
void Missiles::set_marv() {
    MSLREC& m = g.missile;
    const int t = m.target;
    const int maxtarget = g.city.maxtarget;
    int s = 0, lo = 0, hi = maxtarget - 1;
    const int k = (marvhead + g.rng.rand() % 2) / 2;
    const int x0 = m.x0, x1 = m.x1;
    const int wide = x1 > x0 ? x1 - x0 : x0 - x1;
    if (m.y1 - m.y0 > wide) {
        // Steep: up to k warheads towards the nearer screen edge first.
        if (t < maxtarget / 2) {
            s = -1;
            lo = t - k;
        } else {
            s = 1;
            hi = t + k;
        }
    } else {
        // Shallow: the first warheads go to the side it comes from.
        s = x0 < x1 ? -1 : 1;
    }
    // The warheads start at the carrier's head. This has to follow the slope test above, which
    // needs the carrier's original start point.
    m.x0 = m.x;
    m.y0 = m.y;
    if (lo < 0) lo = 0;
    if (hi > maxtarget - 1) hi = maxtarget - 1;
    int c = t;
    for (unsigned j = 0; j < marvhead; j++) {
        // Stopping at 49 of the 50 entries guarantees that the search below finds a free one.
        if (icbmnum >= 49) break;
        c += s;
        if (c < lo) {
            s = 1;
            c = t + 1;
        } else if (c > hi) {
            s = -1;
            c = t - 1;
        }
        // Only more warheads than slots could walk off the ground; none of the
        // rounds has that many.
        if (c < 0 || c >= maxtarget) break;
        unsigned e = 0;
        while (icbms[e].state != MSL_FREE) e++;
        m.state = MSL_FLYING;
        g.smart.set_marvtarget(static_cast<uint8_t>(c));
        // Sets position, error and travel afresh from x0 and y0, which is why one record can serve
        // for all the warheads in turn.
        g.drawmsl.fire_missile();
        icbmnum++;
        icbms[e] = m;
    }
}

uint8_t Missiles::move_abm() {
    g.drawmsl.mslspd = abmspd;
    MSLREC& m = g.missile;
    const unsigned n = abmnum;
    for (unsigned i = 0, seen = 0; i < MAX_ABM && seen < n; i++) {
        if (abms[i].state == MSL_FREE) continue;
        seen++;
        m = abms[i];
        if (m.state == MSL_DONE) {
            // The rumble follows the ABM launched last, not the others.
            if (static_cast<int16_t>(i) == g.base.lastabm) g.effects.stop_abm_sound();
            g.drawmsl.erase_missile();
            g.base.erase_tmark();
            m.state = MSL_FREE;
            abmnum--;
        } else if (g.drawmsl.draw_missile()) {
            // It bursts in the frame it arrives; trail and mark go one frame later.
            m.state = MSL_DONE;
            g.bursts.set_burst(static_cast<int16_t>(m.x), m.y);
        }
        abms[i] = m;
    }
    return abmnum > 0 ? 1 : 0;
}

} // namespace quelm
