// The battle's cost: the heaviest frame the tables allow, and a whole
// unattended game against the clock it would take on the PC.
#include <benchmark/benchmark.h>

#include <filesystem>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "game.h"
#include "machine/headless/headless.h"
#include "support/heaviest_frame.h"

using namespace quelm;

namespace {

void BM_HeaviestFrame(benchmark::State& state) {
    auto h = std::make_unique<Heaviest<HeadlessMachine>>();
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
