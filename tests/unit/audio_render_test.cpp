// The sound renderers: samples from the speaker's square and the FM chip,
// placed by machine time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "game.h"
#include "machine/audio/audio_render.h"
#include "machine/headless/headless.h"

namespace quelm {
namespace {

constexpr double kRate = 48000.0;

// Rising zero crossings per second over [from, to).
double pitch(const std::vector<int16_t>& s, size_t from, size_t to) {
    size_t first = 0, last = 0, count = 0;
    for (size_t i = from + 1; i < to; i++)
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (count == 0) first = i;
            last = i;
            count++;
        }
    if (count < 2) return 0.0;
    return static_cast<double>(count - 1) * kRate / static_cast<double>(last - first);
}

// Magnitude of one frequency in a Hann-windowed stretch of samples.
double magnitude(const std::vector<int16_t>& s, size_t from, size_t n, double hz) {
    const double pi = 3.14159265358979323846;
    double re = 0, im = 0;
    for (size_t i = 0; i < n; i++) {
        const double w =
            0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i) / static_cast<double>(n));
        const double ph = 2 * pi * hz * static_cast<double>(i) / kRate;
        re += w * s[from + i] * std::cos(ph);
        im += w * s[from + i] * std::sin(ph);
    }
    return std::hypot(re, im);
}

int peak(const std::vector<int16_t>& s, size_t from, size_t to) {
    int p = 0;
    for (size_t i = from; i < to; i++) p = std::max(p, std::abs(static_cast<int>(s[i])));
    return p;
}

struct Capture {
    std::vector<int16_t> samples;
    AudioRenderer r{
        [this](const int16_t* p, size_t n) { samples.insert(samples.end(), p, p + n); }};
};

TEST(Render, SilenceIsSilent) {
    Capture c;
    c.r.advance(500);
    c.r.finish(1024);
    ASSERT_EQ(c.samples.size(), 48000u);
    EXPECT_EQ(peak(c.samples, 0, c.samples.size()), 0);
}

TEST(Render, MachineTimeGivesTheSampleCount) {
    // 46.875 samples per clock interrupt, the fraction carried exactly.
    for (const uint64_t ticks : {1u, 7u, 8u, 1000u, 1024u, 123457u}) {
        Capture c;
        c.r.finish(ticks);
        EXPECT_EQ(c.samples.size(),
                  static_cast<size_t>(std::ceil(static_cast<double>(ticks) * 375 / 8)))
            << ticks;
    }
}

struct ToneCase {
    uint16_t divisor;
};

class SpeakerTone : public ::testing::TestWithParam<ToneCase> {};

TEST_P(SpeakerTone, PitchOfItsDivisorWithoutAliases) {
    const uint16_t d = GetParam().divisor;
    Capture c;
    c.r.speaker_divisor(0, d);
    c.r.speaker_gate(0, true);
    c.r.finish(2048);
    const double f = 1193182.0 / d;
    EXPECT_NEAR(pitch(c.samples, 4800, 96000), f, f * 0.002) << d;
    EXPECT_LE(peak(c.samples, 0, c.samples.size()), 32767 / 4);
    // A naive square's harmonics above half the sample rate fold back into
    // the audible band; the band-limited edges leave them far below the tone.
    const double fundamental = magnitude(c.samples, 4800, 48000, f);
    for (int h = 3; h < 80; h += 2) {
        double alias = std::fmod(h * f, kRate);
        if (alias > kRate / 2) alias = kRate - alias;
        if (h * f < kRate / 2 || alias < 100 || alias > 18000) continue;
        EXPECT_LT(magnitude(c.samples, 4800, 48000, alias), fundamental * 1e-3)
            << "harmonic " << h << " folded to " << alias << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Divisors, SpeakerTone,
                         ::testing::Values(ToneCase{750}, ToneCase{1000}, ToneCase{2000},
                                           ToneCase{2650}));

TEST(Render, SpeakerStartsAtItsSampleWithARamp) {
    Capture c;
    c.r.speaker_divisor(100, 2000);
    c.r.speaker_gate(100, true);
    c.r.speaker_gate(300, false);
    c.r.finish(400);
    const size_t on = 4688; // tick 100 = sample 4687.5
    EXPECT_EQ(peak(c.samples, 0, on), 0) << "nothing before the gate opens";
    EXPECT_GT(c.samples[on], 0);
    EXPECT_LT(c.samples[on], AudioRenderer::kSpeakerLevel / 10) << "the gate opens on a ramp";
    EXPECT_GT(c.samples[on + Speaker::kRampSamples], AudioRenderer::kSpeakerLevel * 0.9);
    // Closing: a ramp down, then exact silence.
    const size_t off = 14063; // tick 300 = sample 14062.5
    EXPECT_GT(peak(c.samples, off, off + 4), AudioRenderer::kSpeakerLevel / 2);
    EXPECT_EQ(peak(c.samples, off + Speaker::kRampSamples + Speaker::kHalfWidth, c.samples.size()),
              0);
    // No jump in the ramps is bigger than a step of the ramp.
    for (const size_t at : {on, off})
        for (size_t i = at; i < at + Speaker::kRampSamples - 2; i++)
            EXPECT_LT(std::abs(c.samples[i + 1] - c.samples[i]), AudioRenderer::kSpeakerLevel / 8)
                << i;
}

TEST(Render, SameWritesSameSamples) {
    auto run = [] {
        Capture c;
        for (uint64_t t = 0; t < 2000; t += 37) {
            c.r.speaker_divisor(t, static_cast<uint16_t>(700 + 13 * t));
            c.r.speaker_gate(t + 5, (t / 37) % 3 != 0);
            c.r.fm_write(t, 0xb0, 0x3d);
        }
        c.r.finish(2100);
        return c.samples;
    };
    EXPECT_EQ(run(), run());
}

// The FM card, set up and played through the game's own channel layer.
struct FmRig {
    HeadlessMachine m;
    Game g{m};
    Capture c;
    FmRig() {
        m.sound_sinks.push_back(&c.r);
        g.sound.pc_sound = 0;
        g.sound.init_sound();
    }
    void ticks(unsigned n) {
        for (unsigned i = 0; i < n; i++) m.idle();
    }
};

TEST(Render, FmNoteAtItsFNumberInBlock7) {
    for (const uint16_t fnum : {144, 300, 400, 826}) {
        FmRig r;
        r.ticks(100);
        r.g.sound.set_channel(0, 1, 0, 0, fnum);
        r.ticks(1024);
        r.c.r.finish(r.m.now());
        // Block 7 with the operators' multiple at one half.
        const double f = fnum * 49716.0 / (1 << 13) / 2;
        const size_t start = 4688; // tick 100
        EXPECT_EQ(peak(r.c.samples, 0, start), 0) << fnum;
        EXPECT_GT(peak(r.c.samples, start, start + 48), 0) << "sounds from its own tick";
        EXPECT_NEAR(pitch(r.c.samples, start + 960, r.c.samples.size()), f, f * 0.002) << fnum;
        EXPECT_LT(peak(r.c.samples, 0, r.c.samples.size()), 32767 / 2);
    }
}

TEST(Render, FmKeyOffFallsSilent) {
    FmRig r;
    r.g.sound.set_channel(3, 1, 1, 1, 300);
    r.ticks(200);
    r.g.sound.set_channel(3, 1, 16, 16, 300);
    r.ticks(200);
    r.c.r.finish(r.m.now());
    EXPECT_GT(peak(r.c.samples, 0, 9375), 1000);
    // The release takes the note below hearing within 20 ms; once every
    // envelope is at rest the chip is exactly silent.
    EXPECT_LE(peak(r.c.samples, 9375 + 960, r.c.samples.size()), 4);
    EXPECT_EQ(peak(r.c.samples, 9375 + 4800, r.c.samples.size()), 0);
}

// The FM card's writes of a few sounds, each left to die away before the
// next: the chip falls asleep and wakes again between them.
struct FmLog : SoundSink {
    struct Write {
        uint64_t tick;
        uint8_t reg, value;
    };
    std::vector<Write> writes;
    void speaker_divisor(uint64_t, uint16_t) override {}
    void speaker_gate(uint64_t, bool) override {}
    void fm_write(uint64_t tick, uint8_t reg, uint8_t value) override {
        writes.push_back({tick, reg, value});
    }
};

TEST(Render, FmSamplesDoNotDependOnTheBlocksTheyAreRenderedIn) {
    HeadlessMachine m;
    Game g{m};
    FmLog log;
    m.sound_sinks.push_back(&log);
    g.sound.pc_sound = 0;
    g.sound.init_sound();
    auto ticks = [&](unsigned n) {
        for (unsigned i = 0; i < n; i++) m.idle();
    };
    for (uint16_t fnum : {300, 555, 812}) {
        ticks(97);
        g.sound.set_channel(2, 1, 1, 1, fnum);
        g.sound.set_channel(5, 1, 3, 0, static_cast<uint16_t>(fnum / 2));
        ticks(333);
        g.sound.stop_sound();
        ticks(1500);
    }
    const uint64_t end = m.now();

    // Machine time advanced in steps of `step` ticks, and at every write.
    auto render = [&](uint64_t step) {
        Capture c;
        size_t next = 0;
        for (uint64_t t = 0; t < end + step; t += step) {
            while (next < log.writes.size() && log.writes[next].tick <= t) {
                const FmLog::Write& w = log.writes[next++];
                c.r.fm_write(w.tick, w.reg, w.value);
            }
            c.r.advance(std::min(t, end));
        }
        c.r.finish(end);
        return c.samples;
    };
    const std::vector<int16_t> one = render(1);
    ASSERT_GT(peak(one, 0, one.size()), 1000);
    for (const uint64_t step : {2u, 7u, 18u, 43u, 150u, 4096u}) {
        const std::vector<int16_t> other = render(step);
        ASSERT_EQ(other.size(), one.size()) << "in steps of " << step << " ticks";
        size_t i = 0;
        while (i < one.size() && other[i] == one[i]) i++;
        EXPECT_EQ(i, one.size()) << "in steps of " << step << " ticks: the samples part at " << i;
    }
}

} // namespace
} // namespace quelm
