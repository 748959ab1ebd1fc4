// The real machine's audio queue policy, against simulated devices: ten
// minutes of play without running dry, the backlog held near its start
// against clock drift, on devices that take small or large gulps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/audio/audio_queue.h"

namespace quelm {
namespace {

struct DeviceModel {
    const char* name;
    double ppm;       // the device's clock against the machine's
    size_t gulp;      // samples it takes from the queue at once
    size_t low_water; // ... whenever its own buffer falls below this
    double start_s;   // it begins to play only this late
};

struct Result {
    double missing = 0;        // samples the device lacked once playing
    double max_backlog_ms = 0; // queue plus device buffer, after settling
    double min_backlog_ms = 1e9;
    uint64_t corrections = 0, clears = 0;
    uint64_t adjusted = 0; // samples the plans dropped or repeated
};

Result simulate(const DeviceModel& d, double seconds) {
    QueuePacer pacer;
    Result r;
    const double rate = 48000.0 * (1 + d.ppm * 1e-6);
    double queue = 0, device = 0; // samples
    double t = 0;
    const double dt = 0.00025;
    uint64_t ticks = 0;     // machine time, 1024 a second
    double rendered_to = 0; // samples rendered so far
    double next_wake = 0;
    uint32_t jitter = 12345; // the machine wakes a little late, unevenly
    for (; t < seconds; t += dt) {
        // The device plays and refills from the queue.
        if (t >= d.start_s) {
            const double want = rate * dt;
            if (device >= want) {
                device -= want;
            } else {
                if (t > d.start_s + 3) r.missing += want - device;
                device = 0;
            }
            while (device < static_cast<double>(d.low_water) && queue > 0) {
                const double take = std::min(queue, static_cast<double>(d.gulp));
                queue -= take;
                device += take;
            }
        }
        // The machine wakes at its game ticks, 18 interrupts apart.
        if (t >= next_wake) {
            ticks = static_cast<uint64_t>(t * 1024);
            const double upto = std::ceil(static_cast<double>(ticks) * 46.875);
            const auto block = static_cast<size_t>(upto - rendered_to);
            rendered_to = upto;
            const QueuePacer::Plan p = pacer.plan(static_cast<size_t>(queue), block);
            if (p.clear) {
                queue = 0;
                r.clears++;
            }
            queue += static_cast<double>(p.silence) + static_cast<double>(block - p.drop_front) +
                     p.adjust;
            r.adjusted += static_cast<uint64_t>(std::abs(p.adjust));
            jitter = jitter * 1103515245u + 12345u;
            next_wake =
                (static_cast<double>(ticks / 18 + 1) * 18) / 1024 + (jitter >> 16) % 4000 * 1e-6;
        }
        if (t > d.start_s + 10) {
            const double backlog_ms = (queue + device) / 48.0;
            r.max_backlog_ms = std::max(r.max_backlog_ms, backlog_ms);
            r.min_backlog_ms = std::min(r.min_backlog_ms, backlog_ms);
        }
    }
    r.corrections = pacer.corrections();
    EXPECT_EQ(pacer.corrected_samples(), r.adjusted) << d.name;
    return r;
}

class QueuePacing : public ::testing::TestWithParam<DeviceModel> {};

TEST_P(QueuePacing, TenMinutesWithoutRunningDry) {
    const DeviceModel& d = GetParam();
    const Result r = simulate(d, 600);
    EXPECT_EQ(r.missing, 0) << d.name;
    // Trigger to loudspeaker stays well under 60 ms beyond what the device
    // itself holds back.
    EXPECT_LT(r.max_backlog_ms - static_cast<double>(d.low_water + d.gulp) / 48.0, 60) << d.name;
    EXPECT_GT(r.min_backlog_ms, 0) << d.name;
    // Drift takes a correction per ppm per 20 s or so; no hunting beyond that.
    EXPECT_LT(static_cast<double>(r.corrections), 600 * 48000 * std::abs(d.ppm) * 1e-6 * 1.5 + 50)
        << d.name;
    EXPECT_LE(r.clears, d.start_s > 0 ? 2u : 0u) << d.name;
    // The samples changed are the drift itself, give or take a correction's
    // worth: what the device's clock gains or loses, no more.
    EXPECT_LT(static_cast<double>(r.adjusted), 600 * 48000 * std::abs(d.ppm) * 1e-6 * 1.5 + 50)
        << d.name;
}

INSTANTIATE_TEST_SUITE_P(Devices, QueuePacing,
                         ::testing::Values(DeviceModel{"small_gulps", 0, 256, 256, 0},
                                           DeviceModel{"small_gulps_fast_clock", 300, 256, 256, 0},
                                           DeviceModel{"small_gulps_slow_clock", -300, 256, 256, 0},
                                           DeviceModel{"small_gulps_far_off", 900, 256, 256, 0},
                                           DeviceModel{"ten_ms_periods", 100, 480, 480, 0},
                                           DeviceModel{"ten_ms_periods_slow", -300, 480, 480, 0},
                                           DeviceModel{"ten_ms_periods_far_slow", -2000, 480, 480,
                                                       0},
                                           DeviceModel{"large_gulps", 100, 4096, 2048, 0},
                                           DeviceModel{"large_gulps_slow", -200, 6000, 1000, 0},
                                           DeviceModel{"slow_to_start", 50, 512, 512, 1.0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(QueuePacer, FirstBlockGoesInBehindTheStartingSilence) {
    QueuePacer p;
    const auto first = p.plan(0, 844);
    EXPECT_EQ(first.silence, QueuePacer::kStart - 844);
    EXPECT_TRUE(first.fade_in);
    // One empty queue is a device that took everything; two are a starving one.
    EXPECT_EQ(p.plan(0, 844).silence, 0u);
    EXPECT_EQ(p.plan(0, 844).silence, QueuePacer::kStart / 2);
    EXPECT_EQ(p.underruns(), 1u);
}

TEST(QueuePacer, CatchUpAfterAStallKeepsOnlyTheNewest) {
    QueuePacer p;
    p.plan(0, 844);
    const auto late = p.plan(1000, 12000);
    EXPECT_EQ(late.drop_front, 12000 - QueuePacer::kKeep);
    EXPECT_TRUE(late.fade_in);
}

TEST(QueuePacer, ShapingTakesOrRepeatsASampleOnlyWhereTheWaveIsFlat) {
    // A steep wave with one quiet, flat stretch: a sample is taken from or
    // repeated inside it, where nobody hears it.
    std::vector<int16_t> wave(1000);
    for (size_t i = 0; i < wave.size(); i++)
        wave[i] = static_cast<int16_t>(i >= 600 && i < 620 ? 0 : (i % 2 ? 8000 : -8000));
    for (const int adjust : {-1, +1}) {
        SCOPED_TRACE(adjust);
        std::vector<int16_t> block = wave;
        QueuePacer::Plan plan;
        plan.adjust = adjust;
        QueuePacer::shape(plan, false, block);
        ASSERT_EQ(block.size(), static_cast<size_t>(static_cast<int>(wave.size()) + adjust));
        EXPECT_TRUE(std::equal(wave.begin(), wave.begin() + 600, block.begin()));
        EXPECT_TRUE(std::equal(wave.end() - 380, wave.end(), block.end() - 380));
    }
    // Late samples dropped from the front; a fade from silence over the rest.
    std::vector<int16_t> block(2000, 10000);
    QueuePacer::Plan plan;
    plan.drop_front = 1000;
    QueuePacer::shape(plan, true, block);
    ASSERT_EQ(block.size(), 1000u);
    EXPECT_EQ(block[0], 0);
    EXPECT_LT(block[QueuePacer::kFade / 2], 10000);
    EXPECT_EQ(block[QueuePacer::kFade], 10000);
}

} // namespace
} // namespace quelm
