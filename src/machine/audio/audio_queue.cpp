#include "machine/audio/audio_queue.h"

#include <algorithm>
#include <cstdlib>

namespace quelm {

namespace {

// Where one sample can go or be repeated unheard: where the wave is flattest.
size_t flattest(const std::vector<int16_t>& s) {
    size_t best = s.size() / 2;
    int best_slope = 1 << 30;
    for (size_t i = 1; i + 1 < s.size(); i++) {
        const int slope = std::abs(s[i + 1] - s[i - 1]) + std::abs(static_cast<int>(s[i]) / 64);
        if (slope < best_slope) {
            best_slope = slope;
            best = i;
        }
    }
    return best;
}

} // namespace

void QueuePacer::shape(const Plan& plan, bool fade_in, std::vector<int16_t>& block) {
    if (plan.drop_front)
        block.erase(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(
                                                       std::min(plan.drop_front, block.size())));
    if (block.empty()) return;
    // Each at the flattest place left, where it is not heard.
    for (int i = plan.adjust; i < 0 && block.size() > 2; i++)
        block.erase(block.begin() + static_cast<std::ptrdiff_t>(flattest(block)));
    for (int i = 0; i < plan.adjust; i++) {
        const size_t at = flattest(block);
        block.insert(block.begin() + static_cast<std::ptrdiff_t>(at), block[at]);
    }
    if (plan.fade_in || fade_in) {
        const size_t n = std::min(kFade, block.size());
        for (size_t i = 0; i < n; i++)
            block[i] = static_cast<int16_t>(block[i] * static_cast<double>(i) / kFade);
    }
}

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
            corrected_samples_ += static_cast<uint64_t>(n);
        }
    }
    return p;
}

} // namespace quelm
