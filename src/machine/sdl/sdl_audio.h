// The real machine's loudspeaker: the game's speaker and FM writes, rendered
// as machine time advances and queued to an SDL audio device.
//
// Rendering happens on the main thread, in the machine's own time; the device
// plays from a short queue. The queue is held near a small target so that a
// sound reaches the loudspeaker some 40 ms after the game asked for it,
// without running dry between the machine's wake-ups. The device's clock and
// the machine's drift apart slowly; single samples are dropped or repeated
// where the wave is flattest to hold the queue in bounds without a click.
// Without an audio device the game runs silent, and says so once when it
// first means to make a sound.
//
// The device is open only while there is sound to play: it is opened at the
// first write that makes a sound and closed once everything has been silent
// for a while (the game's sound turned off, a quiet title), so a game with
// no sound (-SN) never opens one. Opening and closing happen on a helper
// thread, so neither holds up the picture; a sound that starts while the
// device opens is kept for it.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "machine/audio/audio_queue.h"
#include "machine/audio/audio_render.h"
#include "machine/audio/sound_sink.h"

namespace quelm {

class SdlAudio : public SoundSink {
public:
    SdlAudio();
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    void speaker_divisor(uint64_t tick, uint16_t divisor) override;
    void speaker_gate(uint64_t tick, bool on) override;
    void fm_write(uint64_t tick, uint8_t reg, uint8_t value) override;

    // Machine time has reached `tick`: render up to it and queue.
    void advance(uint64_t tick);
    // Machine time stops (the window lost its focus) or goes on again: the
    // sound fades out and back in instead of breaking off.
    void set_frozen(bool frozen);
    // Sound is being played, or about to be: the machine must render it
    // every game tick to keep the device's queue filled.
    bool queueing() const { return state_ == Device::Open || state_ == Device::Opening; }
    // No device was found: the game plays silent.
    bool missing() const { return state_ == Device::Missing; }
    // The program ends at `tick`: the last samples are played out.
    void close(uint64_t tick);
    // Loudness in percent of the full loudness (which never clips).
    void set_volume(int percent) { volume_ = percent; }

    // The device's own buffer, in samples.
    static constexpr int kDeviceSamples = 480;

private:
    using Clock = std::chrono::steady_clock;

    enum class Device {
        Closed,  // none open; opened at the next sound
        Opening, // the helper thread opens it
        Open,
        Closing, // the helper thread closes it
        Missing, // the computer has none: the game runs silent
    };

    bool rendering() const { return state_ != Device::Missing; }
    uint64_t stamp(uint64_t tick);
    void note_write(uint64_t tick);
    void sound_starts();
    void look_after_device();
    void start_helper(bool opening);
    void push();
    void fade(int16_t from, bool out, std::vector<int16_t>& into) const;

    AudioRenderer renderer_;
    QueuePacer pacer_;
    SDL_AudioDeviceID dev_ = 0;
    Device state_ = Device::Closed;
    bool wanted_ = false;                  // a sound came while the device was closing
    std::thread helper_;                   // opens or closes the device
    std::atomic<bool> helper_done_{false}; // its result is in helper_dev_
    SDL_AudioDeviceID helper_dev_ = 0;     // written by the helper before helper_done_
    uint64_t quiet_since_ = 0;             // the tick since which nothing has sounded
    bool frozen_ = false;
    bool fade_in_ = true;          // the next queued block starts from silence
    std::vector<int16_t> pending_; // rendered, not yet queued
    int16_t last_ = 0;             // the last sample queued
    int volume_ = 100;
    uint64_t base_ = 0, last_tick_ = 0;

    // Trigger-to-queue latency, reported on exit when QUELM_AUDIO_STATS is set.
    struct Write {
        Clock::time_point when;
        uint64_t sample;
    };
    std::vector<Write> writes_;
    bool stats_ = false;
    Clock::time_point opened_{};
    double lat_sum_ = 0, lat_max_ = 0, lat_min_ = 1e9;
    uint64_t lat_count_ = 0;
    uint64_t queued_samples_ = 0; // the game's, after the pacer's corrections
};

} // namespace quelm
