/*
 * Mixes the speaker and the FM chip into one stream on a shared sample count. A write first brings
 * the output up to its own time through advance and run_to, then changes its device, so earlier
 * samples keep the old state. After finish, further writes and advances are ignored.
 */
#include "machine/audio/audio_render.h"

#include <algorithm>
#include <cmath>

namespace quelm {

namespace {
constexpr double kChunk = 2048; // samples generated between two mixes
} // namespace

AudioRenderer::AudioRenderer(Output output)
    : output_(std::move(output)), speaker_(kRate), opl_(std::make_unique<Opl2>(kRate)) {}

void AudioRenderer::speaker_divisor(uint64_t tick, uint16_t divisor) {
    if (finished_) return;
    advance(tick);
    speaker_.divisor(sample_of(last_tick_), divisor);
}

void AudioRenderer::speaker_gate(uint64_t tick, bool on) {
    if (finished_) return;
    advance(tick);
    gate_ = on;
    speaker_.gate(sample_of(last_tick_), on);
}

void AudioRenderer::fm_write(uint64_t tick, uint8_t reg, uint8_t value) {
    if (finished_) return;
    advance(tick);
    // The chip runs up to the write's own sample, then takes the write.
    const auto at = static_cast<uint64_t>(std::ceil(sample_of(last_tick_)));
    // Tick 1 falls at sample 46.875, so at is 47: samples 0 to 46 are rendered first and the write
    // is heard from 47 on.
    if (at > fm_pos_) {
        const size_t old = fm_buf_.size();
        fm_buf_.resize(old + static_cast<size_t>(at - fm_pos_));
        opl_->render(fm_buf_.data() + old, static_cast<size_t>(at - fm_pos_));
        fm_pos_ = at;
    }
    opl_->write(reg, value);
}

void AudioRenderer::advance(uint64_t tick) {
    if (finished_) return;
    // Machine time never runs back; a late stamp counts as now.
    last_tick_ = std::max(last_tick_, tick);
    run_to(sample_of(last_tick_), UINT64_MAX);
}

void AudioRenderer::finish(uint64_t tick) {
    if (finished_) return;
    last_tick_ = std::max(last_tick_, tick);
    const auto end = static_cast<uint64_t>(std::ceil(sample_of(last_tick_)));
    // Run past the end by the speaker's look-ahead so that the last samples
    // are final, but put out nothing beyond it.
    run_to(static_cast<double>(end + Speaker::kHalfWidth + 1), end);
    finished_ = true;
}

void AudioRenderer::run_to(double t, uint64_t limit) {
    for (;;) {
        // The speaker adds into a ring of fixed size, so a long jump in time is generated and read
        // out in steps; one big generate could lap samples not yet read.
        const double next = std::min(t, speaker_.generated() + kChunk);
        speaker_.generate(next);
        size_t n = speaker_.available();
        if (limit != UINT64_MAX) n = static_cast<size_t>(std::min<uint64_t>(n, limit - out_pos_));
        if (n > 0) mix(n);
        if (next >= t) break;
    }
}

void AudioRenderer::mix(size_t n) {
    spk_.resize(n);
    speaker_.read(spk_.data(), n);
    const uint64_t need = out_pos_ + n;
    // An fm_write may already have rendered past need, since the speaker holds back its newest
    // samples. fm_buf_ covers out_pos_ up to fm_pos_, and what this mix leaves over stays for the
    // next.
    if (fm_pos_ < need) {
        const size_t old = fm_buf_.size();
        fm_buf_.resize(old + static_cast<size_t>(need - fm_pos_));
        opl_->render(fm_buf_.data() + old, static_cast<size_t>(need - fm_pos_));
        fm_pos_ = need;
    }
    mixed_.resize(n);
    const float fm_gain = kFmGain * Opl2::kLevel;
    for (size_t i = 0; i < n; i++) {
        // Clamped before the conversion, so a loud sum flattens at the 16-bit limits instead of
        // wrapping round.
        const float v = spk_[i] * kSpeakerLevel + static_cast<float>(fm_buf_[i]) * fm_gain;
        mixed_[i] = static_cast<int16_t>(std::lrint(std::clamp(v, -32768.0f, 32767.0f)));
    }
    fm_buf_.erase(fm_buf_.begin(), fm_buf_.begin() + static_cast<std::ptrdiff_t>(n));
    out_pos_ += n;
    if (output_) output_(mixed_.data(), n);
}

} // namespace quelm
