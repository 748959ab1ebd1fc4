// The browser machine's loudspeaker: the game's speaker and FM writes,
// rendered by the shared renderers as machine time advances and handed to
// the page's Web Audio output (web_sound.js), which plays them from a short
// queue, held near its target by the desktop's own pacing (QueuePacer).
//
// Browsers start sound only after the player has pressed a key or clicked;
// until then the samples are rendered and let go, so that the FM card's
// registers and the speaker are in their right state when sound starts.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/audio/audio_queue.h"
#include "machine/audio/audio_render.h"
#include "machine/audio/sound_sink.h"

namespace quelm {

class WebAudio : public SoundSink {
public:
    WebAudio();

    // A fast run's sound could not keep pace with it: nothing is rendered.
    bool muted = false;

    void speaker_divisor(uint64_t tick, uint16_t divisor) override;
    void speaker_gate(uint64_t tick, bool on) override;
    void fm_write(uint64_t tick, uint8_t reg, uint8_t value) override;

    // Machine time has reached `tick`: render up to it and queue.
    void advance(uint64_t tick);
    // Machine time stops (the page is hidden) or goes on: the queue starts
    // afresh, from silence.
    void set_frozen(bool frozen);
    // The program ends at `tick`: the last samples are played out.
    void close(uint64_t tick);
    // Sound is being played: its queue wants topping up every game tick.
    bool playing() const;

private:
    void push();

    AudioRenderer renderer_;
    QueuePacer pacer_;
    std::vector<int16_t> pending_; // rendered, not yet queued
    bool fade_in_ = true;          // the next queued block starts from silence
};

} // namespace quelm
