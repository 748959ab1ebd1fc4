// The 320x200 picture as a VGA monitor showed it: stretched to 4:3, centred in
// an output of any size with black bars where the shapes differ.
//
// Crisp pixels at any size: the picture is blown up by a whole number first
// (every pixel the same size) and only the rest of the way is a smooth
// stretch, so no row or column comes out thicker than its neighbours and the
// edges blur by at most one output pixel.
//
// Two other ways for players who want them: `Integer`, the largest whole
// multiple of 320x240 that fits (every column the same width, black bars
// all round), and `Nearest`, the whole output at 4:3 with every output pixel
// a copy of the nearest picture pixel (hard edges, uneven widths).
//
// Works on 32-bit pixels whose four channels are whole bytes, in any order
// (the blend treats the bytes alike).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quelm {

enum class Scaling { Sharp, Integer, Nearest };

class PictureScaler {
public:
    static constexpr int kWidth = 320, kHeight = 200;
    static constexpr int kAspectHeight = 240; // the height 320x200 filled on a 4:3 monitor

    struct Rect {
        int x = 0, y = 0, w = 0, h = 0;
    };

    // Lays the picture out in an output of out_w x out_h pixels.
    void layout(int out_w, int out_h);
    // How later layouts scale (Sharp until set).
    void set_mode(Scaling mode) { mode_ = mode; }
    Scaling mode() const { return mode_; }
    int out_width() const { return out_w_; }
    int out_height() const { return out_h_; }
    // Where the picture lies in the output.
    Rect picture() const { return pic_; }
    // The whole-number blow-up before the smooth stretch.
    int prescale() const { return k_; }

    // Scales one picture row (320 pixels) across; keeps it for write_rows().
    void scale_row(int row, const uint32_t* pixels) { scale_row(row, pixels, 0, pic_.w); }
    // Only output columns x0 <= x < x1 of it (counted from the picture's left edge).
    void scale_row(int row, const uint32_t* pixels, int x0, int x1);
    // The output columns [x0, x1) that picture columns from <= c < to reach.
    void columns(int from, int to, int& x0, int& x1) const;
    // Whether output row y (inside the picture) is made from picture row `row`.
    bool uses_row(int y, int row) const;
    // The picture rows output row y is made from.
    int first_source(int y) const { return rows_[static_cast<size_t>(y - pic_.y)].s0; }
    int second_source(int y) const { return rows_[static_cast<size_t>(y - pic_.y)].s1; }
    // Writes output rows y0 <= y < y1 (inside the picture) from the rows kept
    // by scale_row: pixels x .. x + w - 1 of each row, at `out` (the output's
    // top-left pixel) with `pitch` bytes per row.
    void write_rows(int y0, int y1, uint8_t* out, int pitch) const {
        write_rows(y0, y1, out, pitch, 0, pic_.w);
    }
    // Only output columns x0 <= x < x1 of them (from the picture's left edge).
    void write_rows(int y0, int y1, uint8_t* out, int pitch, int x0, int x1) const;

    // The changed columns x0 <= x < x1 of a picture row (none when x0 >= x1).
    struct Span {
        int x0 = 0, x1 = 0;
    };
    // Where a row now differs from the row as shown (`n` pixels each, of any
    // one type: palette indices or 32-bit colours): from its first differing
    // pixel to just past its last. Most rows of a frame are alike, so memcmp
    // settles those before any pixel is looked at alone.
    template <class Pixel> static Span changed_span(const Pixel* now, const Pixel* shown, int n) {
        if (std::memcmp(now, shown, static_cast<size_t>(n) * sizeof(Pixel)) == 0) return {};
        int a = 0, b = n;
        while (now[a] == shown[a]) a++;
        while (now[b - 1] == shown[b - 1]) b--;
        return {a, b};
    }
    // The least span holding both (either may be empty).
    static Span joined(Span a, Span b) {
        if (a.x0 >= a.x1) return b;
        if (b.x0 >= b.x1) return a;
        return {a.x0 < b.x0 ? a.x0 : b.x0, a.x1 > b.x1 ? a.x1 : b.x1};
    }
    // After a picture changed, what a machine sends its screen: calls
    // f(y0, y1, x0, x1) for each run of output rows y0 <= y < y1 whose
    // changed output columns (from the picture's left edge) are alike,
    // x0 <= x < x1, given each picture row's change in `rows`. An output row
    // changed where either of the picture rows it is made from did.
    template <class F> void changed_runs(const Span* rows, F&& f) const {
        auto changed = [&](int y) { return joined(rows[first_source(y)], rows[second_source(y)]); };
        for (int y = pic_.y; y < pic_.y + pic_.h;) {
            const Span s = changed(y);
            int end = y + 1;
            while (end < pic_.y + pic_.h) {
                const Span t = changed(end);
                if (t.x0 != s.x0 || t.x1 != s.x1) break;
                end++;
            }
            if (s.x0 < s.x1) {
                int x0 = 0, x1 = 0;
                columns(s.x0, s.x1, x0, x1);
                f(y, end, x0, x1);
            }
            y = end;
        }
    }

    // a * (256 - t) / 256 + b * t / 256, per byte.
    static uint32_t blend(uint32_t a, uint32_t b, unsigned t) {
        const uint32_t rb =
            (((a & 0x00ff00ffu) * (256 - t) + (b & 0x00ff00ffu) * t) >> 8) & 0x00ff00ffu;
        const uint32_t ag =
            (((a >> 8) & 0x00ff00ffu) * (256 - t) + ((b >> 8) & 0x00ff00ffu) * t) & 0xff00ff00u;
        return rb | ag;
    }

private:
    // One output position: made from source s0, or from s0 and s1 with the
    // weight t/256 of s1.
    struct Tap {
        uint16_t s0, s1;
        uint16_t t;
    };
    static std::vector<Tap> taps(int out, int source, int k, bool nearest);

    Scaling mode_ = Scaling::Sharp;
    int out_w_ = 0, out_h_ = 0, k_ = 1;
    Rect pic_;
    std::vector<Tap> cols_, rows_;
    std::vector<uint32_t> lines_; // kHeight rows of pic_.w pixels, scaled across
};

} // namespace quelm
