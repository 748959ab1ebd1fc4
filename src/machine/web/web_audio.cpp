/*
 * Sound writes go to the renderer with their machine tick, and advance() or close() then has it
 * render up to a given tick. The finished samples come back through the constructor's callback
 * into pending_, which push() fits to the page's queue and leaves empty on every path.
 */
#include "machine/web/web_audio.h"

#include "machine/web/web_js.h"

namespace quelm {

// The callback holds this object's address, and pending_ is constructed after renderer_, so it may
// run only once construction is over.
WebAudio::WebAudio()
    : renderer_([this](const int16_t* s, size_t n) { pending_.insert(pending_.end(), s, s + n); }) {
}

// The page's machine time only ever counts up, so its ticks are the sound's
// time as they are.
void WebAudio::speaker_divisor(uint64_t tick, uint16_t divisor) {
    if (!muted) renderer_.speaker_divisor(tick, divisor);
}

void WebAudio::speaker_gate(uint64_t tick, bool on) {
    if (!muted) renderer_.speaker_gate(tick, on);
}

void WebAudio::fm_write(uint64_t tick, uint8_t reg, uint8_t value) {
    if (!muted) renderer_.fm_write(tick, reg, value);
}

void WebAudio::advance(uint64_t tick) {
    if (muted) return;
    renderer_.advance(tick);
    push();
}

void WebAudio::close(uint64_t tick) {
    if (muted) return;
    renderer_.finish(tick);
    push();
}

bool WebAudio::playing() const {
    return !muted && quelm_audio_queued() >= 0;
}

void WebAudio::set_frozen(bool frozen) {
    // Going on needs nothing: the restart and fade were already set when time stopped.
    if (!frozen) return;
    pacer_.restart();
    fade_in_ = true;
}

void WebAudio::push() {
    if (pending_.empty()) return;
    const int n = static_cast<int>(pending_.size());
    quelm_audio_rendered(pending_.data(), n);
    const int queued = quelm_audio_queued();
    if (queued < 0) {
        // No sound yet: the samples go, and the queue will start afresh.
        pending_.clear();
        pacer_.restart();
        return;
    }
    const QueuePacer::Plan plan = pacer_.plan(static_cast<size_t>(queued), pending_.size());
    if (plan.clear) quelm_audio_clear();
    if (plan.silence) {
        const std::vector<int16_t> silence(plan.silence, 0);
        quelm_audio_queue(silence.data(), static_cast<int>(silence.size()));
    }
    QueuePacer::shape(plan, fade_in_, pending_);
    // Cleared only once a block is queued, so blocks dropped before sound starts don't use up the
    // fade.
    fade_in_ = false;
    quelm_audio_queue(pending_.data(), static_cast<int>(pending_.size()));
    pending_.clear();
}

} // namespace quelm
