// The heaviest frame the tables allow, for the benchmarks of the native
// build (BM_HeaviestFrame) and of the browser build (its page), on any
// machine with the headless machine's seed settings.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "game.h"

namespace quelm {

// A round-15 battle with every table full: 50 attackers in flight, 79 ABMs on
// their way, 80 bursts at every stage across the sky.
template <class M> struct Heaviest {
    M m;
    Game g{m};

    // What a frame changes, to put back before the next.
    MSLREC icbms[MAX_ICBM], abms[MAX_ABM];
    uint8_t icbmnum = 0, abmnum = 0;
    BURSTREC bursts[MAX_BURST];
    uint8_t burstnum = 0;
    CITYREC cities[6];
    BASEREC bases[3];
    uint8_t citynum = 0, basenum = 0;
    uint32_t score = 0, hi_score = 0, next_bonus = 0;
    Random rng;
    std::vector<uint8_t> screen = std::vector<uint8_t>(64000);

    Heaviest() {
        m.have_seed = true;
        m.seed = 15;
        g.scrn.init_scrn();
        g.flow.new_game();
        g.round = 15;
        g.flow.init_round();
        Random r;
        r.srand(1993);
        Missiles& ms = g.missiles;
        g.drawmsl.mslspd = ms.icbmspd;
        for (unsigned i = 0; i < MAX_ICBM; i++) {
            g.smart.set_target();
            g.missile.state = i % 3 == 0 ? MSL_MIRV : MSL_FLYING;
            g.missile.timer = 199; // split already
            g.drawmsl.fire_missile();
            // Somewhere along the way down.
            for (int f = r.rand() % 150; f > 0; f--) g.drawmsl.draw_missile();
            ms.icbms[i] = g.missile;
        }
        ms.icbmnum = MAX_ICBM;
        g.drawmsl.mslspd = ms.abmspd;
        for (unsigned i = 0; i < 79; i++) {
            g.base.aim_x = static_cast<int16_t>(20 + r.rand() % 281);
            g.base.aim_y = static_cast<int16_t>(23 + r.rand() % 40);
            g.city.bases[i % 3].stock = 14;
            g.base.launch_abm(static_cast<uint8_t>(i % 3));
        }
        for (unsigned i = 0; i < MAX_BURST; i++) {
            BURSTREC& b = g.bursts.bursts[i];
            b.state = i % 2 ? BURST_GROW : BURST_SHRINK;
            b.size = static_cast<uint8_t>(r.rand() % 7);
            b.timer = static_cast<uint8_t>(2 * b.size + (i % 4 < 2 ? 0 : 1));
            b.x = static_cast<int16_t>(r.rand() % 320);
            b.y = static_cast<uint8_t>(20 + r.rand() % 170);
        }
        g.bursts.burstnum = MAX_BURST;
        save();
    }
    void save() {
        std::memcpy(icbms, g.missiles.icbms, sizeof icbms);
        std::memcpy(abms, g.missiles.abms, sizeof abms);
        icbmnum = g.missiles.icbmnum;
        abmnum = g.missiles.abmnum;
        std::memcpy(bursts, g.bursts.bursts, sizeof bursts);
        burstnum = g.bursts.burstnum;
        std::memcpy(cities, g.city.cities, sizeof cities);
        std::memcpy(bases, g.city.bases, sizeof bases);
        citynum = g.city.citynum;
        basenum = g.base.basenum;
        score = g.score.score;
        hi_score = g.score.hi_score;
        next_bonus = g.score.next_bonus;
        rng = g.rng;
        std::memcpy(screen.data(), g.frame.vram(), 64000);
    }
    void restore() {
        std::memcpy(g.missiles.icbms, icbms, sizeof icbms);
        std::memcpy(g.missiles.abms, abms, sizeof abms);
        g.missiles.icbmnum = icbmnum;
        g.missiles.abmnum = abmnum;
        std::memcpy(g.bursts.bursts, bursts, sizeof bursts);
        g.bursts.burstnum = burstnum;
        std::memcpy(g.city.cities, cities, sizeof cities);
        std::memcpy(g.city.bases, bases, sizeof bases);
        g.city.citynum = citynum;
        g.base.basenum = basenum;
        g.score.score = score;
        g.score.hi_score = hi_score;
        g.score.next_bonus = next_bonus;
        g.rng = rng;
        std::memcpy(g.frame.vram(), screen.data(), 64000);
    }
    // The frame's work as the round loop does it, without the poll and the wait.
    unsigned frame() {
        g.scrn.chgplt(4, static_cast<uint8_t>(g.rng.rand() % 6 + 1));
        unsigned active = g.missiles.move_icbm();
        active += g.missiles.move_abm();
        active += g.bursts.burst();
        g.city.city();
        g.base.base(static_cast<uint8_t>(active));
        g.score.put_score();
        g.effects.sound_effect();
        return active;
    }
};

} // namespace quelm
