#include "machine/audio_queue.h"

#include <algorithm>

namespace quelm {

QueuePacer::Plan QueuePacer::plan(size_t queued, size_t block) {
    Plan p;
    auto start = [&] {
        started_ = true;
        p.silence = block < kStart ? kStart - block : 0;
        p.fade_in = true;
        zeros_ = 0;
        blocks_ = 0;
        low_ = std::numeric_limits<size_t>::max();
        window_ = 0;
    };
    if (!started_) {
        start();
        return p;
    }
    if (block > kCatchUp) {
        // The machine caught up on a stall at once: what it rendered for the
        // past is too late to play.
        p.drop_front = block - kKeep;
        p.fade_in = true;
        block = kKeep;
    }
    // An empty queue is no alarm by itself: a device may have taken it all
    // into its own buffer. Empty twice running, the device is starving.
    zeros_ = queued == 0 ? zeros_ + 1 : 0;
    if (zeros_ >= 2) {
        underruns_++;
        zeros_ = 0;
        p.silence = kStart / 2;
        p.fade_in = true;
        blocks_ = 0; // the backlog is new: learn its average again
        return p;
    }
    if (queued < low_) low_ = queued;
    if (++window_ >= kWindow) {
        const size_t low = low_;
        low_ = std::numeric_limits<size_t>::max();
        window_ = 0;
        if (low > kMaxSlack) {
            p.clear = true;
            start();
            p.drop_front = block > kCatchUp ? block - kKeep : 0;
            return p;
        }
    }
    const auto q = static_cast<double>(queued);
    blocks_++;
    if (blocks_ == 1) {
        avg_ = q;
    } else if (blocks_ <= kWarmUp) {
        avg_ += (q - avg_) / 32;
        if (blocks_ == kWarmUp) ref_ = avg_;
    } else {
        avg_ += (q - avg_) / 256;
        // Corrections come every few blocks when the average strays out of
        // its band, every block when it strays far.
        const double off = avg_ - ref_;
        const double far = off > 0 ? off : -off;
        const unsigned every = far > 2 * kBand ? 1 : kEvery;
        if (++since_ >= every && block >= 3 && far > kBand) {
            // A sample a block near the band; a device far off (one whose
            // clock runs a per cent apart) gets up to kMaxAdjust a block.
            const int n = far > 2 * kBand
                              ? std::min(kMaxAdjust, 1 + static_cast<int>((far - 2 * kBand) / 64))
                              : 1;
            p.adjust = off > 0 ? -n : n;
            since_ = 0;
            corrections_++;
        }
    }
    return p;
}

} // namespace quelm
