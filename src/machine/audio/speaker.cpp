#include "machine/audio/speaker.h"

#include <array>
#include <cmath>

namespace quelm {

namespace {

constexpr int K = Speaker::kHalfWidth;
constexpr int kPhases = 128;     // fractional positions of an edge in the table
constexpr double kCutoff = 0.42; // of the sample rate: 20.2 kHz at 48 kHz
constexpr size_t kRing = 1u << 15;

// Corrections that turn a plain step into a band-limited one: for an edge at
// time m - g (m a whole sample, 0 <= g < 1), sample m + j gets
// H(j + g) - [j >= 0], H being the windowed sinc integrated from -K.
struct StepTable {
    std::array<std::array<float, 2 * K>, kPhases + 1> r;
};

double kernel(double x) {
    const double pi = 3.14159265358979323846;
    const double a = 2.0 * kCutoff * x;
    const double sinc = x == 0.0 ? 1.0 : std::sin(pi * a) / (pi * a);
    const double w = 0.42 + 0.5 * std::cos(pi * x / K) + 0.08 * std::cos(2.0 * pi * x / K);
    return 2.0 * kCutoff * sinc * w;
}

StepTable build_table() {
    // H on a grid of 1/kPhases samples from -K to K, by Simpson's rule on
    // each grid step.
    constexpr int n = 2 * K * kPhases;
    std::vector<double> h(n + 1);
    const double d = 1.0 / kPhases;
    h[0] = 0.0;
    for (int i = 0; i < n; i++) {
        const double x0 = -K + i * d;
        h[i + 1] = h[i] + d / 6.0 * (kernel(x0) + 4.0 * kernel(x0 + d / 2) + kernel(x0 + d));
    }
    const double total = h[n];
    StepTable t{};
    for (int p = 0; p <= kPhases; p++)
        for (int j = -K; j < K; j++) {
            const int i = (j + K) * kPhases + p; // grid index of x = j + p / kPhases
            t.r[p][j + K] = static_cast<float>(h[i] / total - (j >= 0 ? 1.0 : 0.0));
        }
    return t;
}

const StepTable& step_table() {
    static const StepTable table = build_table();
    return table;
}

} // namespace

Speaker::Speaker(double sample_rate) : rate_(sample_rate), acc_(kRing, 0.0f) {
    step_table();
}

double Speaker::half_period() const {
    const double counts = divisor_ == 0 ? 65536.0 : divisor_;
    return counts * rate_ / kPitClock / 2.0;
}

void Speaker::edge(double t, float new_value) {
    const float step = (new_value - value_) * env_;
    value_ = new_value;
    if (step == 0.0f) return;
    const double m = std::ceil(t);
    const double g = (m - t) * kPhases;
    const int p = static_cast<int>(g);
    const float w = static_cast<float>(g - p);
    const auto& r0 = step_table().r[p];
    const auto& r1 = step_table().r[p + 1];
    const int64_t base = static_cast<int64_t>(m) - K;
    // Before the first sample there is nothing to correct.
    const int first = base < 0 ? static_cast<int>(-base) : 0;
    for (int j = first; j < 2 * K; j++)
        acc_[static_cast<uint64_t>(base + j) & (kRing - 1)] += step * (r0[j] + w * (r1[j] - r0[j]));
}

void Speaker::restart(double t) {
    // Reprogramming or gating the timer starts its square high, from now.
    const bool audible = half_period() >= 1.2; // below: ultrasonic, heard as nothing
    edge(t, audible ? 1.0f : 0.0f);
    running_ = audible;
    next_edge_ = t + half_period();
}

void Speaker::divisor(double t, uint16_t d) {
    generate(t);
    divisor_ = d;
    if (gate_) restart(t);
}

void Speaker::gate(double t, bool on) {
    generate(t);
    if (on == gate_) return;
    gate_ = on;
    target_ = on ? 1.0f : 0.0f;
    if (on) restart(t);
}

void Speaker::generate(double t) {
    if (t <= gen_time_) return;
    const double step = 1.0 / kRampSamples;
    for (;;) {
        if (!running_ && env_ == 0.0f && target_ == 0.0f) {
            // Silence: nothing to add.
            const double end = std::ceil(t);
            if (end > static_cast<double>(next_sample_)) next_sample_ = static_cast<uint64_t>(end);
            break;
        }
        const auto n = static_cast<double>(next_sample_);
        if (running_ && next_edge_ < t && next_edge_ <= n) {
            edge(next_edge_, -value_);
            next_edge_ += half_period();
            continue;
        }
        if (n >= t) break;
        if (env_ < target_)
            env_ = static_cast<float>(std::fmin(target_, env_ + step));
        else if (env_ > target_)
            env_ = static_cast<float>(std::fmax(target_, env_ - step));
        acc_[next_sample_ & (kRing - 1)] += env_ * value_;
        next_sample_++;
        if (!gate_ && env_ == 0.0f) {
            running_ = false;
            value_ = 0.0f;
        }
    }
    gen_time_ = t;
}

size_t Speaker::available() const {
    const uint64_t final_end = next_sample_ > static_cast<uint64_t>(K) ? next_sample_ - K : 0;
    return final_end > out_pos_ ? static_cast<size_t>(final_end - out_pos_) : 0;
}

void Speaker::read(float* out, size_t n) {
    for (size_t i = 0; i < n; i++) {
        float& a = acc_[out_pos_ & (kRing - 1)];
        out[i] = a;
        a = 0.0f;
        out_pos_++;
    }
}

} // namespace quelm
