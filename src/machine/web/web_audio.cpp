#include "machine/web/web_audio.h"

#include "machine/web/web_js.h"

namespace quelm {

WebAudio::WebAudio()
    : renderer_([this](const int16_t* s, size_t n) { pending_.insert(pending_.end(), s, s + n); }) {
}

uint64_t WebAudio::stamp(uint64_t tick) {
    // The machine's count may start again when its clock is started; the
    // sound's time runs on.
    if (tick + base_ < last_tick_) base_ = last_tick_ - tick;
    last_tick_ = tick + base_;
    return last_tick_;
}

void WebAudio::speaker_divisor(uint64_t tick, uint16_t divisor) {
    renderer_.speaker_divisor(stamp(tick), divisor);
}

void WebAudio::speaker_gate(uint64_t tick, bool on) {
    renderer_.speaker_gate(stamp(tick), on);
}

void WebAudio::fm_write(uint64_t tick, uint8_t reg, uint8_t value) {
    renderer_.fm_write(stamp(tick), reg, value);
}

void WebAudio::advance(uint64_t tick) {
    renderer_.advance(stamp(tick));
    push();
}

void WebAudio::close(uint64_t tick) {
    renderer_.finish(stamp(tick));
    push();
}

void WebAudio::push() {
    if (pending_.empty()) return;
    quelm_audio_push(pending_.data(), static_cast<int>(pending_.size()));
    pending_.clear();
}

} // namespace quelm
