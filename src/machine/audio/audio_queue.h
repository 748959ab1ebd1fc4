// How much to queue to an audio device that plays from a queue: the policy
// of the real machine's loudspeaker, kept apart from SDL so that it can be
// tried against simulated devices.
//
// The machine renders a block every time it wakes (about every 17.6 ms) and
// queues it. The first block goes in behind a short run of silence, which
// sets the backlog, and so the delay from a trigger to the loudspeaker. The
// device and the machine keep slightly different time; over seconds the
// backlog wanders, and a single sample is dropped or repeated now and then to
// bring it back. Devices that take their data in large gulps make the queue
// saw up and down; only its long average counts, measured against the
// average it settled at. A device that sits on far more than it needs (one
// that was slow to start) gets its queue cleared and the backlog set anew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace quelm {

class QueuePacer {
public:
    // At 48 kHz.
    static constexpr size_t kStart = 1560;    // 32.5 ms of silence before the first block
    static constexpr size_t kCatchUp = 4800;  // a block this long follows a stall
    static constexpr size_t kKeep = 960;      // ... of which only the newest 20 ms is kept
    static constexpr double kBand = 240;      // the average may wander 5 ms either way
    static constexpr unsigned kWarmUp = 128;  // blocks before the average is trusted
    static constexpr unsigned kEvery = 4;     // blocks between two corrections
    static constexpr size_t kMaxSlack = 2400; // never used for a window: 50 ms
    static constexpr unsigned kWindow = 32;   // blocks, about half a second
    static constexpr int kMaxAdjust = 8;      // samples dropped or repeated in one block

    struct Plan {
        size_t silence = 0;    // queue this much silence first
        size_t drop_front = 0; // drop the oldest samples of the block
        int adjust = 0;        // < 0: drop that many samples, > 0: repeat that many
        bool fade_in = false;  // the block starts from silence
        bool clear = false;    // empty the device's queue first
    };

    // Before queueing a block of `block` samples with `queued` still waiting.
    Plan plan(size_t queued, size_t block);
    // The samples' side of a plan, on the block about to be queued: its oldest
    // samples dropped, one sample dropped or repeated where the wave is
    // flattest (unheard there), and a fade from silence when the plan or the
    // caller (`fade_in`) says the block starts from it.
    static void shape(const Plan& p, bool fade_in, std::vector<int16_t>& block);
    static constexpr size_t kFade = 240; // 5 ms
    // The machine stopped; the next block starts afresh.
    void restart() { started_ = false; }

    uint64_t underruns() const { return underruns_; }
    // Drift corrections, and the samples they dropped or repeated (each
    // correction one, up to kMaxAdjust for a device far off): everything
    // else queued is the rendered samples as they are.
    uint64_t corrections() const { return corrections_; }
    uint64_t corrected_samples() const { return corrected_samples_; }
    double average() const { return avg_; }

private:
    bool started_ = false;
    unsigned zeros_ = 0;  // blocks in a row that found the queue empty
    unsigned blocks_ = 0; // since the average was (re)started
    unsigned since_ = 0;  // blocks since the last correction
    double avg_ = 0, ref_ = 0;
    size_t low_ = std::numeric_limits<size_t>::max(); // least queued in this window
    unsigned window_ = 0;
    uint64_t underruns_ = 0, corrections_ = 0, corrected_samples_ = 0;
};

} // namespace quelm
