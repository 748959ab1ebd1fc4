// The battle's cost: the heaviest frame the tables allow, and a whole
// unattended game against the clock it would take on the PC.
#include <benchmark/benchmark.h>

#include <filesystem>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "machine/headless/headless.h"
#include "main/game.h"

using namespace quelm;

namespace {

// A round-15 battle with every table full: 50 attackers in flight, 79 ABMs on
// their way, 80 bursts at every stage across the sky.
struct Heaviest {
    HeadlessMachine m;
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

void BM_HeaviestFrame(benchmark::State& state) {
    auto h = std::make_unique<Heaviest>();
    for (auto _ : state) {
        h->restore();
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(h->frame());
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["icbms"] = h->icbmnum;
    state.counters["abms"] = h->abmnum;
    state.counters["bursts"] = h->burstnum;
}
BENCHMARK(BM_HeaviestFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// From the program's start to the title that follows a game over, with one key
// to start the game, nobody defending it and Enter for the initials. Every run
// starts from an empty hall of fame of its own.
void BM_UnattendedGame(benchmark::State& state) {
    double game_seconds = 0;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quelm-bench";
    std::filesystem::create_directories(folder);
    for (auto _ : state) {
        std::filesystem::remove(folder / "quelm.SCR");
        auto m = std::make_unique<HeadlessMachine>();
        m->have_seed = true;
        m->seed = 4;
        m->start_time = LocalTime{2026, 3, 14, 15, 9, 26};
        m->program = (folder / "quelm").string();
        auto g = std::make_unique<Game>(*m);
        bool over = false;
        m->on_tick = [&](uint64_t t) {
            if (t == 300) m->type_char('a');
            if (over && t % 512 == 0) m->type_char(0x0d);
            if (over && g->round == 0) m->tick_limit = t; // the title is back
            if (g->round != 0 && g->city.citynum == 0) over = true;
        };
        const char* argv[] = {"quelm"};
        try {
            g->prog.main(1, argv);
        } catch (const RunStopped&) {
        }
        game_seconds = static_cast<double>(m->now()) / 1024.0;
    }
    state.counters["game_s"] = game_seconds;
    state.counters["x_real_time"] = benchmark::Counter(
        game_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UnattendedGame)->Unit(benchmark::kMillisecond);

} // namespace
