#include "machine/pc/scale.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace quelm {

void PictureScaler::layout(int out_w, int out_h) {
    out_w_ = std::max(out_w, 1);
    out_h_ = std::max(out_h, 1);
    // 320x200 filled a 4:3 monitor: the largest 4:3 area that fits.
    int w = out_w_, h = out_w_ * 3 / 4;
    if (h > out_h_) {
        h = out_h_;
        w = out_h_ * 4 / 3;
    }
    // A whole multiple of 320x240, where one fits.
    const int whole = std::min(out_w_ / kWidth, out_h_ / kAspectHeight);
    if (mode_ == Scaling::Integer && whole >= 1) {
        w = kWidth * whole;
        h = kAspectHeight * whole;
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    pic_ = {(out_w_ - w) / 2, (out_h_ - h) / 2, w, h};
    const bool nearest = mode_ == Scaling::Nearest;
    k_ = nearest ? 1 : std::max(1, std::min(w / kWidth, h / kHeight));
    cols_ = taps(w, kWidth, k_, nearest);
    rows_ = taps(h, kHeight, k_, nearest);
    lines_.assign(static_cast<size_t>(kHeight) * static_cast<size_t>(w), 0);
}

// Linear sampling, centre to centre, of the source blown up k times: output
// position i sits at (i + 1/2) * size / out - 1/2 in the blown-up source.
// Nearest: the source pixel under the output position's centre.
std::vector<PictureScaler::Tap> PictureScaler::taps(int out, int source, int k, bool nearest) {
    std::vector<Tap> v(static_cast<size_t>(out));
    if (nearest) {
        for (int i = 0; i < out; i++) {
            const auto s = static_cast<uint16_t>(
                std::min<long long>((2LL * i + 1) * source / (2LL * out), source - 1));
            v[static_cast<size_t>(i)] = {s, s, 0};
        }
        return v;
    }
    const long long big = static_cast<long long>(source) * k;
    const long long den = 2LL * out;
    for (int i = 0; i < out; i++) {
        const long long num = (2LL * i + 1) * big - out;
        long long i0 = 0, t = 0;
        if (num > 0) {
            i0 = num / den;
            t = ((num % den) * 256 + den / 2) / den;
        }
        if (t == 256) {
            i0++;
            t = 0;
        }
        i0 = std::min(i0, big - 1);
        const long long i1 = std::min(i0 + 1, big - 1);
        Tap tap{static_cast<uint16_t>(i0 / k), static_cast<uint16_t>(i1 / k),
                static_cast<uint16_t>(t)};
        if (tap.s0 == tap.s1 || tap.t == 0) {
            tap.s1 = tap.s0;
            tap.t = 0;
        }
        v[static_cast<size_t>(i)] = tap;
    }
    return v;
}

void PictureScaler::scale_row(int row, const uint32_t* pixels, int x0, int x1) {
    uint32_t* line = &lines_[static_cast<size_t>(row) * static_cast<size_t>(pic_.w)];
    for (int x = x0; x < x1; x++) {
        const Tap& c = cols_[static_cast<size_t>(x)];
        line[x] = c.t == 0 ? pixels[c.s0] : blend(pixels[c.s0], pixels[c.s1], c.t);
    }
}

void PictureScaler::columns(int from, int to, int& x0, int& x1) const {
    // The taps run left to right: the first column whose right tap reaches
    // `from`, up to the last whose left tap lies before `to`.
    const auto first =
        std::partition_point(cols_.begin(), cols_.end(), [&](const Tap& t) { return t.s1 < from; });
    const auto end =
        std::partition_point(first, cols_.end(), [&](const Tap& t) { return t.s0 < to; });
    x0 = static_cast<int>(first - cols_.begin());
    x1 = static_cast<int>(end - cols_.begin());
}

bool PictureScaler::uses_row(int y, int row) const {
    const Tap& r = rows_[static_cast<size_t>(y - pic_.y)];
    return r.s0 == row || r.s1 == row;
}

void PictureScaler::write_rows(int y0, int y1, uint8_t* out, int pitch, int x0, int x1) const {
    const size_t w = static_cast<size_t>(pic_.w);
    const auto from = static_cast<size_t>(x0), n = static_cast<size_t>(x1 - x0);
    for (int y = y0; y < y1; y++) {
        auto* dst =
            reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(y) * pitch) + pic_.x + from;
        const Tap& r = rows_[static_cast<size_t>(y - pic_.y)];
        const uint32_t* a = &lines_[r.s0 * w + from];
        if (r.t == 0) {
            std::memcpy(dst, a, n * sizeof(uint32_t));
        } else {
            const uint32_t* b = &lines_[r.s1 * w + from];
            for (size_t x = 0; x < n; x++) dst[x] = blend(a[x], b[x], r.t);
        }
    }
}

} // namespace quelm
