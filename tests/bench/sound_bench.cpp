// What one second of sound costs to render: the FM card with notes sounding,
// the speaker with a tone, and silence. Each iteration is one second of
// machine time, so 10 ms per iteration is 1% of one core.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "game.h"
#include "machine/audio/audio_render.h"
#include "machine/headless/headless.h"

namespace quelm {
namespace {

// A game's sound layer driving a renderer, on a headless machine.
struct Rig {
    HeadlessMachine m;
    Game g{m};
    size_t samples = 0;
    AudioRenderer r{[this](const int16_t*, size_t n) { samples += n; }};
    explicit Rig(bool speaker) {
        m.sound_sinks.push_back(&r);
        g.sound.pc_sound = speaker ? 1 : 0;
        g.sound.init_sound();
    }
    void second() {
        for (int i = 0; i < 1024; i++) m.idle();
        r.advance(m.now());
    }
};

void BM_FmTwoNotes(benchmark::State& state) {
    Rig rig(false);
    // The round-start sweep's pair of channels.
    rig.g.sound.set_channel(0, 0, 2, 2, 300);
    rig.g.sound.set_channel(1, 1, 2, 2, 401);
    for (auto _ : state) rig.second();
}
BENCHMARK(BM_FmTwoNotes)->Unit(benchmark::kMillisecond);

void BM_FmNineNotes(benchmark::State& state) {
    Rig rig(false);
    for (uint8_t ch = 0; ch < 9; ch++)
        rig.g.sound.set_channel(ch, 1, 1, 1, static_cast<uint16_t>(100 + 70 * ch));
    for (auto _ : state) rig.second();
}
BENCHMARK(BM_FmNineNotes)->Unit(benchmark::kMillisecond);

void BM_FmSilent(benchmark::State& state) {
    Rig rig(false);
    for (auto _ : state) rig.second();
}
BENCHMARK(BM_FmSilent)->Unit(benchmark::kMillisecond);

void BM_SpeakerTone(benchmark::State& state) {
    Rig rig(true);
    rig.g.sound.set_channel(0, 1, 1, 1, static_cast<uint16_t>(state.range(0)));
    for (auto _ : state) rig.second();
}
BENCHMARK(BM_SpeakerTone)->Arg(750)->Arg(2000)->Arg(57800)->Unit(benchmark::kMillisecond);

void BM_SpeakerSilent(benchmark::State& state) {
    Rig rig(true);
    for (auto _ : state) rig.second();
}
BENCHMARK(BM_SpeakerSilent)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quelm
