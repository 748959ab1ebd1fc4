// The PC speaker as a band-limited square wave.
//
// Timer channel 2 in mode 3 gives a square wave of 1,193,182 / divisor Hz;
// the gate lets it through to the speaker. Each edge of the square is placed
// at its exact fractional sample time with a band-limited step (a windowed
// sinc integrated to a step), so high notes carry no aliasing whistle. The
// gate opens and closes with a short ramp instead of a hard step.
//
// The band-limited step reaches kHalfWidth samples before its edge, so a
// sample is final only once everything up to kHalfWidth samples after it is
// known: the output lags the generated time by that much, but every edge sits
// at its true time in the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quelm {

class Speaker {
public:
    static constexpr int kHalfWidth = 16;          // samples each side of an edge
    static constexpr double kPitClock = 1193182.0; // Hz
    static constexpr int kRampSamples = 24;        // gate ramp: 0.5 ms at 48 kHz

    explicit Speaker(double sample_rate = 48000.0);

    // Events at time t in samples (t never goes back).
    void divisor(double t, uint16_t d);
    void gate(double t, bool on);

    // Runs the wave up to time t.
    void generate(double t);
    double generated() const { return gen_time_; }
    // Samples that are final, and reading them (amplitude -1..1).
    size_t available() const;
    void read(float* out, size_t n);
    uint64_t position() const { return out_pos_; }

private:
    void edge(double t, float new_value);
    void restart(double t);
    double half_period() const;

    double rate_;
    uint16_t divisor_ = 0;
    bool gate_ = false;
    bool running_ = false; // the square is moving (sounding or ramping out)
    float value_ = 0.0f;   // the square's present level: -1, 0 (inaudible) or +1
    float env_ = 0.0f;     // gate envelope 0..1
    float target_ = 0.0f;
    double next_edge_ = 0.0;
    double gen_time_ = 0.0;    // edges before this time are placed
    uint64_t next_sample_ = 0; // first sample whose plain level is not added yet
    uint64_t out_pos_ = 0;     // first sample not yet read
    std::vector<float> acc_;   // ring: plain level plus step corrections
};

} // namespace quelm
