// fm_effects: each of the game's FM sound effects alone, as a WAV, for
// comparing libadplug's cores (build once per QUELM_FM_CORE, then compare
// the two folders with tests/bench/fm/compare.py).
//
//   quelm_fm_effects FOLDER
//
// Writes FOLDER/EFFECT.wav: the effect started on the FM card through the
// game's own sound layer, with its clock and its frame step running, for
// as long as the effect lasts (at most three seconds).
#include <cstdio>
#include <string>
#include <vector>

#include "game.h"
#include "machine/audio/audio_render.h"
#include "machine/capture/wav.h"
#include "machine/headless/headless.h"
#include "main/roundloop.h"

namespace quelm {
namespace {

struct Effect {
    const char* name;
    void (*start)(Game&);
    unsigned frames;  // of 72 interrupts
    bool every_frame; // reported again each frame while it lasts, as the game does
};

const Effect kEffects[] = {
    {"round", [](Game& g) { g.effects.set_round_sound(); }, 40, false},
    {"bonus", [](Game& g) { g.effects.set_bonus_sound(); }, 40, false},
    {"cbonus", [](Game& g) { g.effects.set_cbonus_sound(); }, 10, false},
    {"abonus", [](Game& g) { g.effects.set_abonus_sound(); }, 10, false},
    {"out", [](Game& g) { g.effects.set_out_sound(); }, 15, false},
    {"low", [](Game& g) { g.effects.set_low_sound(); }, 15, false},
    {"abm", [](Game& g) { g.effects.set_abm_sound(); }, 20, false},
    {"burst", [](Game& g) { g.effects.set_burst_sound(); }, 30, false},
    {"bomber", [](Game& g) { g.effects.set_bomber_sound(1); }, 40, true},
    {"smart", [](Game& g) { g.effects.set_smart_sound(1); }, 40, true},
};

int run(const std::string& folder) {
    for (const Effect& e : kEffects) {
        HeadlessMachine m;
        Game g{m};
        WavWriter wav;
        if (!wav.open(folder + "/" + e.name + ".wav", AudioRenderer::kRate, 1)) {
            std::fprintf(stderr, "quelm_fm_effects: cannot write %s\n", folder.c_str());
            return 1;
        }
        AudioRenderer r([&](const int16_t* s, size_t n) { wav.write(s, n); });
        m.sound_sinks.push_back(&r);
        g.round = 1;
        g.sound.pc_sound = 0;
        g.sound.sound_on = 1;
        g.sound.init_sound();
        g.timer.set_interrupt(&RoundLoop::int_routine);
        for (int i = 0; i < 100; i++) m.idle();
        e.start(g);
        for (unsigned f = 0; f < e.frames; f++) {
            for (int i = 0; i < 72; i++) m.idle();
            // The frame step: effects that run by the frame go on (bombers
            // and smart bombs are reported every frame while they fly).
            if (e.every_frame) e.start(g);
            g.effects.sound_effect();
        }
        r.finish(m.now());
        g.timer.restore_interrupt();
    }
    return 0;
}

} // namespace
} // namespace quelm

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quelm_fm_effects FOLDER\n");
        return 2;
    }
    return quelm::run(argv[1]);
}
