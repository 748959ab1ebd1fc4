// Turns the game's speaker and FM writes, stamped with machine time, into
// 16-bit mono samples at 48,000 Hz.
//
// Samples follow machine time exactly: clock interrupt n begins at sample
// n * 46.875 (1024 interrupts a second), so every write takes effect at its
// own sample, whatever the machine's real timing. The same writes therefore
// give the same samples bit for bit, on the real machine and the headless one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "machine/audio/opl.h"
#include "machine/audio/sound_sink.h"
#include "machine/audio/speaker.h"

namespace quelm {

class AudioRenderer : public SoundSink {
public:
    static constexpr unsigned kRate = 48000;
    static constexpr unsigned kTicksPerSecond = 1024;
    // Peak of the speaker's square, and the FM card's gain, in 16-bit units:
    // loud but with room for several FM channels at once.
    static constexpr float kSpeakerLevel = 4500.0f;
    static constexpr float kFmGain = 0.75f;

    // Each block of finished samples goes to output, in order.
    using Output = std::function<void(const int16_t*, size_t)>;
    explicit AudioRenderer(Output output);

    // The sample at which machine time `tick` begins.
    static double sample_of(uint64_t tick) { return static_cast<double>(tick) * 46.875; }

    void speaker_divisor(uint64_t tick, uint16_t divisor) override;
    void speaker_gate(uint64_t tick, bool on) override;
    void fm_write(uint64_t tick, uint8_t reg, uint8_t value) override;

    // Machine time has reached `tick`: everything before it can be finished
    // (but for the speaker's short look-ahead).
    void advance(uint64_t tick);
    // The end: every sample before `tick` is put out, nothing after.
    void finish(uint64_t tick);
    // Samples put out so far.
    uint64_t samples() const { return out_pos_; }
    // Nothing sounds: the speaker's gate is shut and the FM chip asleep.
    bool silent() const { return !gate_ && opl_->asleep(); }

private:
    void run_to(double t, uint64_t limit);
    void mix(size_t n);

    Output output_;
    Speaker speaker_;
    std::unique_ptr<Opl2> opl_;
    uint64_t fm_pos_ = 0; // FM samples rendered (into fm_buf_ beyond out_pos_)
    std::vector<int16_t> fm_buf_;
    uint64_t out_pos_ = 0;
    uint64_t last_tick_ = 0;
    bool gate_ = false;
    bool finished_ = false;
    std::vector<float> spk_;
    std::vector<int16_t> mixed_;
};

} // namespace quelm
