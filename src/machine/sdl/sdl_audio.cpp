#include "machine/sdl/sdl_audio.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "machine/audio/opl.h"

namespace quelm {

namespace {

constexpr int kRate = static_cast<int>(AudioRenderer::kRate);
constexpr size_t kFade = QueuePacer::kFade;
// Silent this long (machine time), the device is closed.
constexpr uint64_t kQuietTicks = 3 * AudioRenderer::kTicksPerSecond;

} // namespace

SdlAudio::SdlAudio()
    : renderer_([this](const int16_t* s, size_t n) { pending_.insert(pending_.end(), s, s + n); }),
      stats_(std::getenv("QUELM_AUDIO_STATS") != nullptr) {
    pending_.reserve(16 * QueuePacer::kCatchUp);
}

SdlAudio::~SdlAudio() {
    if (helper_.joinable()) helper_.join();
    if (state_ == Device::Opening) dev_ = helper_dev_;
    if (dev_ && SDL_WasInit(SDL_INIT_AUDIO)) SDL_CloseAudioDevice(dev_);
}

// Opens (or closes) the device away from the game's thread: audio back ends
// can take a tenth of a second to find that there is no device.
void SdlAudio::start_helper(bool opening) {
    if (helper_.joinable()) helper_.join();
    helper_done_ = false;
    if (!opening) {
        const SDL_AudioDeviceID dev = dev_;
        dev_ = 0;
        state_ = Device::Closing;
        helper_ = std::thread([this, dev] {
            SDL_CloseAudioDevice(dev);
            SDL_TLSCleanup(); // SDL's own per-thread data (its error text)
            helper_done_ = true;
        });
        return;
    }
    state_ = Device::Opening;
    helper_ = std::thread([this] {
        SDL_AudioDeviceID dev = 0;
        // Audio back ends report a missing device on the standard error; a
        // machine without one simply plays no sound.
        std::fflush(stderr);
        const int saved = dup(2);
        const int null = ::open("/dev/null", O_WRONLY);
        if (saved >= 0 && null >= 0) dup2(null, 2);
        if (SDL_WasInit(SDL_INIT_AUDIO) || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            SDL_AudioSpec want{};
            want.freq = kRate;
            want.format = AUDIO_S16SYS;
            want.channels = 1;
            want.samples = kDeviceSamples;
            dev = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
            if (!dev) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        std::fflush(stderr);
        if (saved >= 0) {
            dup2(saved, 2);
            ::close(saved);
        }
        if (null >= 0) ::close(null);
        if (dev) SDL_PauseAudioDevice(dev, 0);
        SDL_TLSCleanup(); // SDL's own per-thread data (its error text)
        helper_dev_ = dev;
        helper_done_ = true;
    });
}

// A write that makes a sound: the device is wanted.
void SdlAudio::sound_starts() {
    quiet_since_ = last_tick_;
    if (state_ == Device::Closed) {
        start_helper(true);
    } else if (state_ == Device::Closing) {
        wanted_ = true;
    }
}

// Takes the helper's result, and closes the device after a long silence.
void SdlAudio::look_after_device() {
    if ((state_ == Device::Opening || state_ == Device::Closing) && helper_done_) {
        if (helper_.joinable()) helper_.join(); // close() may have waited for it already
        if (state_ == Device::Opening) {
            dev_ = helper_dev_;
            state_ = dev_ ? Device::Open : Device::Missing;
            opened_ = Clock::now();
            fade_in_ = true;
            pacer_.restart();
            if (!dev_) {
                pending_.clear();
                // Said once: the device is never looked for again.
                std::fprintf(stderr, "quelm: there is no audio device: the game plays silent\n");
            }
        } else {
            state_ = Device::Closed;
            if (wanted_) start_helper(true);
        }
        wanted_ = false;
    }
    if (!renderer_.silent()) {
        quiet_since_ = last_tick_;
    } else if (state_ == Device::Open && last_tick_ - quiet_since_ >= kQuietTicks) {
        if (!pending_.empty()) push();
        writes_.clear();
        start_helper(false);
    }
}

uint64_t SdlAudio::stamp(uint64_t tick) {
    // The machine's count may start again from 0 when its clock is started;
    // the sound's time runs on.
    if (tick + base_ < last_tick_) base_ = last_tick_ - tick;
    last_tick_ = tick + base_;
    return last_tick_;
}

void SdlAudio::note_write(uint64_t tick) {
    if (!stats_) return;
    const auto sample = static_cast<uint64_t>(std::ceil(AudioRenderer::sample_of(tick)));
    if (writes_.empty() || writes_.back().sample != sample)
        writes_.push_back({Clock::now(), sample});
}

void SdlAudio::speaker_divisor(uint64_t tick, uint16_t divisor) {
    if (!rendering()) return;
    const uint64_t t = stamp(tick);
    note_write(t);
    renderer_.speaker_divisor(t, divisor);
}

void SdlAudio::speaker_gate(uint64_t tick, bool on) {
    if (!rendering()) return;
    const uint64_t t = stamp(tick);
    note_write(t);
    renderer_.speaker_gate(t, on);
    if (on) sound_starts();
}

void SdlAudio::fm_write(uint64_t tick, uint8_t reg, uint8_t value) {
    if (!rendering()) return;
    const uint64_t t = stamp(tick);
    note_write(t);
    renderer_.fm_write(t, reg, value);
    if (Opl2::keys_on(reg, value)) sound_starts();
}

void SdlAudio::advance(uint64_t tick) {
    if (!rendering() || frozen_) return;
    renderer_.advance(stamp(tick));
    look_after_device();
    if (state_ == Device::Open) {
        if (!pending_.empty()) push();
    } else if (pending_.size() > QueuePacer::kStart) {
        // No device yet: only the newest samples are kept for it.
        pending_.erase(pending_.begin(),
                       pending_.end() - static_cast<std::ptrdiff_t>(QueuePacer::kStart));
    }
}

void SdlAudio::fade(int16_t from, bool out, std::vector<int16_t>& into) const {
    for (size_t i = 0; i < kFade; i++) {
        const double k = static_cast<double>(out ? kFade - 1 - i : i) / kFade;
        into.push_back(static_cast<int16_t>(std::lrint(from * k)));
    }
}

void SdlAudio::push() {
    const auto now = Clock::now();
    const uint64_t first = renderer_.samples() - pending_.size(); // rendered index of pending_[0]
    const size_t queued = SDL_GetQueuedAudioSize(dev_) / sizeof(int16_t);
    const QueuePacer::Plan plan = pacer_.plan(queued, pending_.size());
    if (plan.clear) SDL_ClearQueuedAudio(dev_);
    if (plan.silence) {
        static constexpr int16_t silence[QueuePacer::kStart] = {};
        SDL_QueueAudio(
            dev_, silence,
            static_cast<Uint32>(std::min(plan.silence, QueuePacer::kStart) * sizeof(int16_t)));
    }
    QueuePacer::shape(plan, fade_in_, pending_);
    fade_in_ = false;
    if (volume_ < 100)
        for (int16_t& v : pending_) v = static_cast<int16_t>(v * volume_ / 100);
    if (stats_) {
        const uint64_t end = renderer_.samples();
        size_t kept = 0;
        for (const Write& w : writes_) {
            if (w.sample >= end) {
                writes_[kept++] = w;
                continue;
            }
            // The first seconds belong to the device's start.
            if (w.when - opened_ < std::chrono::seconds(5)) continue;
            // Until the write's first sample leaves the queue.
            const double ahead = static_cast<double>((plan.clear ? 0 : queued) + plan.silence) +
                                 static_cast<double>(w.sample > first ? w.sample - first : 0);
            const double lat = std::chrono::duration<double>(now - w.when).count() + ahead / kRate;
            lat_sum_ += lat;
            lat_max_ = std::max(lat_max_, lat);
            lat_min_ = std::min(lat_min_, lat);
            lat_count_++;
        }
        writes_.resize(kept);
    }
    if (!pending_.empty()) {
        queued_samples_ += pending_.size();
        SDL_QueueAudio(dev_, pending_.data(),
                       static_cast<Uint32>(pending_.size() * sizeof(int16_t)));
        last_ = pending_.back();
    }
    pending_.clear();
}

void SdlAudio::set_frozen(bool frozen) {
    if (state_ != Device::Open || frozen == frozen_) {
        frozen_ = frozen;
        return;
    }
    if (frozen) {
        if (!pending_.empty()) push();
        std::vector<int16_t> out;
        fade(last_, true, out);
        SDL_QueueAudio(dev_, out.data(), static_cast<Uint32>(out.size() * sizeof(int16_t)));
        last_ = 0;
        fade_in_ = true;
        pacer_.restart();
    }
    frozen_ = frozen;
}

void SdlAudio::close(uint64_t tick) {
    if (helper_.joinable()) {
        // The helper's open or close is seen through; a device wanted back
        // while it closed is not opened again for the end.
        wanted_ = false;
        helper_.join();
        look_after_device();
    }
    if (state_ == Device::Open) {
        frozen_ = false;
        renderer_.finish(stamp(tick));
        if (!pending_.empty()) push();
        std::vector<int16_t> out;
        fade(last_, true, out);
        SDL_QueueAudio(dev_, out.data(), static_cast<Uint32>(out.size() * sizeof(int16_t)));
        // Let what is queued play out, then the device's own buffer.
        const auto until = Clock::now() + std::chrono::milliseconds(300);
        while (SDL_GetQueuedAudioSize(dev_) > 0 && Clock::now() < until) SDL_Delay(2);
        SDL_Delay(2 * 1000 * kDeviceSamples / kRate + 1);
        SDL_CloseAudioDevice(dev_);
        dev_ = 0;
        state_ = Device::Closed;
    }
    // Over every time the device was open.
    if (stats_ && lat_count_ > 0)
        std::fprintf(
            stderr,
            "quelm audio: trigger to leaving the queue %.1f ms mean, %.1f min, %.1f max over %llu "
            "writes, then the device's buffer of %.1f ms; %llu underruns; %llu drift corrections "
            "dropping or repeating %llu of %llu samples queued (%.4f%%)\n",
            1000 * lat_sum_ / static_cast<double>(lat_count_), 1000 * lat_min_, 1000 * lat_max_,
            static_cast<unsigned long long>(lat_count_), 1000.0 * kDeviceSamples / kRate,
            static_cast<unsigned long long>(pacer_.underruns()),
            static_cast<unsigned long long>(pacer_.corrections()),
            static_cast<unsigned long long>(pacer_.corrected_samples()),
            static_cast<unsigned long long>(queued_samples_),
            queued_samples_ ? 100.0 * static_cast<double>(pacer_.corrected_samples()) /
                                  static_cast<double>(queued_samples_)
                            : 0.0);
}

} // namespace quelm
