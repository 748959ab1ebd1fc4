#include "machine/web/web_machine.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "machine/capture/trace.h"
#include "machine/pc/osd.h"
#include "machine/pc/vga_dac.h"
#include "machine/replay/replay_name.h"
#include "machine/replay/viewer.h"
#include "machine/web/web_js.h"

namespace quelm {

namespace {
constexpr int kWidth = PictureScaler::kWidth;
constexpr int kHeight = PictureScaler::kHeight;
constexpr uint32_t kBlack = 0xff000000u; // opaque black in the canvas's RGBA bytes

// Longer than this behind performance.now(), the page has been stalled (a
// tab in the background, a suspended computer): the clock starts again from
// now rather than replaying every interrupt it missed.
constexpr double kStallMs = 200;
// While machine time stands still the page looks for the player this often.
constexpr double kFrozenPollMs = 50;
// The page is never held longer than this without a look at the browser.
constexpr double kSliceMs = 100;
// How far a live run's viewer stays behind what the stream has: a second,
// the sender's batch, so that the next batch comes before it is needed.
constexpr uint64_t kLiveBehind = 1024;

using osd::Lines;

// Whether two stretches of the picture's bytes (a multiple of 8 long) are
// the same, eight bytes at a time: the WebAssembly C library's memcmp goes
// byte by byte, and the page looks over the picture at every game tick.
bool same_bytes(const uint8_t* a, const uint8_t* b, size_t n) {
    for (size_t i = 0; i < n; i += 8) {
        uint64_t x = 0, y = 0;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return false;
    }
    return true;
}
static_assert(kWidth % 8 == 0);
} // namespace

// ---- display ------------------------------------------------------------------

int WebMachine::enter_graphics() {
    graphics_ = true;
    changed_ = true;
    canvas_w_ = 0; // drawn whole when shown again
    quelm_show_graphics(1);
    return 3; // the colour text mode a DOS prompt runs in
}

void WebMachine::leave_graphics(int) {
    graphics_ = false;
    quelm_show_graphics(0);
}

void WebMachine::put_pixel(unsigned x, unsigned y, uint8_t color) {
    if (x < kWidth && y < kHeight) vram_[kWidth * y + x] = color;
}

void WebMachine::set_palette(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t rgba = kBlack | (uint32_t{dac8(b)} << 16) | (uint32_t{dac8(g)} << 8) | dac8(r);
    if (colour_[index] != rgba) {
        colour_[index] = rgba;
        changed_ = true;
        recoloured_[index / 64] |= uint64_t{1} << (index % 64);
        palette_touched_ = true;
    }
}

// Only what changed reaches the canvas: each picture row that changed is
// taken through the palette and held against the row as shown, and only the
// changed stretch of each run of output rows is scaled and put on the canvas
// at once (web_canvas.js), and a page whose picture stands still draws
// nothing. A row whose colour numbers are as shown, none of them a colour
// changed since, is as shown: a picture changes in a few rows of its 200 (a
// title's creatures, a round's missiles, the colours the game cycles), and
// that look is all the rest cost.
void WebMachine::present() {
    if (!graphics_) return;
    int w = 0, h = 0;
    quelm_canvas_size(&w, &h);
    if (w <= 0 || h <= 0) return;
    const bool relayout = w != canvas_w_ || h != canvas_h_;
    if (relayout) {
        canvas_w_ = w;
        canvas_h_ = h;
        scaler_.layout(w, h);
        out_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), kBlack);
        input_.forget_motion_rest();
    }
    const auto as_shown = [this](int r) {
        const int at = kWidth * r;
        if (!same_bytes(&vram_[at], &shown_vram_[at], kWidth)) return false;
        if (!changed_) return true;
        for (int i = 0; i < 4; i++)
            if (row_colours_[r][i] & recoloured_[i]) return false;
        return true;
    };
    bool any = false;
    for (int r = 0; r < kHeight; r++) {
        const int at = kWidth * r;
        Span& span = spans_[r];
        if (!relayout && as_shown(r)) {
            span = Span{};
            continue;
        }
        std::memcpy(&shown_vram_[at], &vram_[at], kWidth);
        uint64_t* used = row_colours_[r];
        std::fill(used, used + 4, 0);
        uint32_t row[kWidth];
        for (int x = 0; x < kWidth; x++) {
            const uint8_t c = vram_[at + x];
            used[c / 64] |= uint64_t{1} << (c % 64);
            row[x] = colour_[c];
        }
        uint32_t* shown = &shown_rgba_[at];
        span = relayout ? Span{0, kWidth} : PictureScaler::changed_span(row, shown, kWidth);
        if (span.x0 >= span.x1) continue;
        any = true;
        std::memcpy(shown, row, sizeof row);
        int x0 = 0, x1 = 0;
        scaler_.columns(span.x0, span.x1, x0, x1);
        scaler_.scale_row(r, shown, x0, x1);
    }
    std::fill(std::begin(recoloured_), std::end(recoloured_), 0);
    changed_ = false;
    if (any && !shown_once_) first_picture_seen();
    if (relayout) {
        const PictureScaler::Rect pic = scaler_.picture();
        scaler_.write_rows(pic.y, pic.y + pic.h, reinterpret_cast<uint8_t*>(out_.data()), w * 4);
        quelm_blit(out_.data(), w, h, 0, 0, w, h);
        quelm_blitted();
        return;
    }
    if (any) send_changed_rows();
}

// The changed columns of each output row are those of the picture rows it
// is made from; a run of output rows changed alike is one rectangle. (One
// rectangle round them all was tried: it copies far more of the canvas, a
// round's missiles being scattered over it, and cost more.)
void WebMachine::send_changed_rows() {
    const PictureScaler::Rect pic = scaler_.picture();
    auto* out = reinterpret_cast<uint8_t*>(out_.data());
    scaler_.changed_runs(spans_, [&](int y0, int y1, int x0, int x1) {
        scaler_.write_rows(y0, y1, out, canvas_w_ * 4, x0, x1);
        quelm_blit(out_.data(), canvas_w_, canvas_h_, pic.x + x0, y0, x1 - x0, y1 - y0);
    });
    quelm_blitted();
}

// A page opened without the focus (behind another tab, in another site's
// frame, shot once by a headless browser) still shows the title: the clock
// runs until the first picture that is not all black, and only then stands
// still with "click to play" over it.
void WebMachine::first_picture_seen() {
    for (const uint8_t c : vram_) {
        if (colour_[c] != kBlack) {
            shown_once_ = true;
            if (!active_) freeze_clock(true);
            return;
        }
    }
}

// The bands over the picture, each on a canvas of its own above the game's,
// as the window lays them: in the middle "click to play" while frozen or the
// pause and its keys; at the foot a notice for two seconds, a viewer's line,
// or the title's hint until the first key. Each is rendered again only when
// what it says or where changes.
void WebMachine::show_osd() {
    if (viewer_)
        bands_.viewer_line(
            !viewer_says_.empty()
                ? viewer_says_
                : replay::viewer_line(viewer_name_, time_, viewer_length_, held_, speed_ > 1));
    const Lines& state = bands_.middle(frozen_, held_);
    const Lines& foot = bands_.foot(quelm_now());
    const PictureScaler::Rect pic = scaler_.picture();
    const bool moved =
        pic.x != osd_pic_.x || pic.y != osd_pic_.y || pic.w != osd_pic_.w || pic.h != osd_pic_.h;
    osd_pic_ = pic;
    say(0, state, osd::Place::Middle, moved);
    say(1, foot, osd::Place::Bottom, moved);
}

void WebMachine::say(int band, const Lines& lines, osd::Place place, bool moved) {
    if (!moved && lines == osd_said_[band]) return;
    osd_said_[band] = lines;
    if (lines.empty() || !graphics_) {
        quelm_osd(band, "", nullptr, canvas_w_, canvas_h_, 0, 0, 0, 0);
        return;
    }
    const osd::Band b = osd::render(lines, osd_pic_, place, osd::Align::Centre,
                                    osd::page_font_scale(osd_pic_.h, quelm_pixel_ratio()));
    // 0xAARRGGBB to the canvas's R, G, B, A bytes; its alpha is straight too.
    osd_rgba_.resize(b.argb.size());
    for (size_t i = 0; i < b.argb.size(); i++) {
        const uint32_t c = b.argb[i];
        osd_rgba_[i] = (c & 0xff00ff00u) | ((c >> 16) & 0xffu) | ((c & 0xffu) << 16);
    }
    std::string text;
    for (const std::string& l : lines) text += (text.empty() ? "" : "\n") + l;
    quelm_osd(band, text.c_str(), osd_rgba_.data(), canvas_w_, canvas_h_, b.x, b.y, b.w, b.h);
}

void WebMachine::take_shot() {
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    for (size_t i = 0; i < sizeof vram_; i++) {
        const uint32_t c = colour_[vram_[i]];
        rgb[3 * i] = static_cast<uint8_t>(c);
        rgb[3 * i + 1] = static_cast<uint8_t>(c >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(c >> 16);
    }
    quelm_shot(rgb.data());
}

// ---- the clock ------------------------------------------------------------------

void WebMachine::resync_clock(double now_ms) {
    t0_ms_ = now_ms - static_cast<double>(time_) * (1000.0 / 1024) / speed_;
}

void WebMachine::hold_clock(bool held) {
    if (held_ == held) return;
    held_ = held;
    if (!held_) resync_clock(quelm_now());
}

void WebMachine::set_speed(unsigned speed) {
    speed_ = speed;
    resync_clock(quelm_now());
}

void WebMachine::start_clock() {
    // The periodic interrupt starts now: its first comes 1/1024 s later.
    clock_ = true;
    resync_clock(quelm_now());
}

void WebMachine::freeze_clock(bool frozen) {
    if (frozen && !shown_once_) return; // not before the first picture
    if (frozen_ == frozen) return;
    frozen_ = frozen;
    audio_.set_frozen(frozen);
    if (!frozen_) resync_clock(quelm_now());
}

// One interrupt of machine time, as the headless machine delivers it: the
// script's input due then, then the clock handler. A run with a script
// therefore sees exactly what quelm-sim's does, only paced by the wall clock.
void WebMachine::deliver_interrupt() {
    const bool ticking = clock_ && handlers_ && handlers_->interrupts_to_next_tick() <= 1;
    if (ticking) note_drawing();
    time_++;
    if (player) player->play(*this, time_);
    if (clock_ && handlers_) handlers_->int70();
    if (ticking) last_tick_ = time_;
    if (stop_tick && time_ == stop_tick) take_shot();
}

// At each game tick: whether the game drew since the last one (it draws
// after a tick, in its own loop), and so how many interrupts lie between
// its pictures: four ticks in a round, three on the title.
void WebMachine::note_drawing() {
    if (!palette_touched_ && same_bytes(vram_, tick_vram_, sizeof vram_)) return;
    draw_period_ = last_tick_ > drew_at_ ? last_tick_ - drew_at_ : 0;
    drew_at_ = last_tick_;
    palette_touched_ = false;
    std::memcpy(tick_vram_, vram_, sizeof vram_);
}

// How an event handed to the game now met machine time: how long it waited
// for the machine (asleep, the page's input wakes it), and how far it was
// from its place between two interrupts: after the one now delivered (the
// machine ran past it) or before the next (it came after that was due).
void WebMachine::note_input_timing(double at) {
    const double waited = quelm_now() - at;
    const double off = std::max(due_ms(time_) - at, at - due_ms(time_ + 1));
    if (waited <= input_waited_ms_ && off <= input_off_ms_) return;
    input_waited_ms_ = std::max(input_waited_ms_, waited);
    input_off_ms_ = std::max(input_off_ms_, off);
    quelm_input_timing(input_waited_ms_, input_off_ms_);
}

// When a caught-up machine next wakes: at the next game tick while sound
// plays (its queue is topped up every tick) or the player's input is fresh
// (what the game does with it shows at once); else at the tick the game's
// next picture is due, by the spacing of its last two, and never more than
// kMaxSleepTicks later, for a picture standing still. Input coming meanwhile
// wakes the machine at once; missed interrupts are delivered on waking,
// before the input, so the game sees what it would have seen.
uint64_t WebMachine::next_wake(uint64_t next_tick) const {
    if (!clock_ || !handlers_ || audio_.playing() || time_ < eager_until_) return next_tick;
    const uint64_t latest = next_tick + (kMaxSleepTicks - 1) * kTickInterrupts;
    if (draw_period_ == 0 || draw_period_ > kMaxSleepTicks * kTickInterrupts) return latest;
    uint64_t at = drew_at_ + draw_period_;
    if (at < next_tick) at += (next_tick - at + draw_period_ - 1) / draw_period_ * draw_period_;
    return std::min(at, latest);
}

void WebMachine::idle() {
    if (stop_tick && time_ >= stop_tick) halt();
    for (;;) {
        // The player's input first: a key reaches the game at the machine
        // time the page saw it, before the interrupt that comes next.
        pump_events();
        // An interrupt due by the clock as last read is due still: a wake's
        // interrupts are delivered on one reading of the clock (read again
        // now and then, for the look at the browser below).
        if (!fast_ && !frozen_ && !held_ && unread_ > 0 && due_ms(time_ + 1) <= read_ms_) {
            unread_--;
            deliver_interrupt();
            return;
        }
        const double now = read_ms_ = quelm_now();
        unread_ = kUnread;
        // However far behind the clock is (or in a fast run), the page goes
        // back to the browser now and then, to draw and to take input.
        if (now - yielded_ms_ > kSliceMs) {
            give_back(0);
            continue;
        }
        if (live_feed) live_feed();
        if (live_through != UINT64_MAX) {
            if (time_ + 1 >= live_through) {
                give_back(kFrozenPollMs);
                continue;
            }
            if (time_ + 1 + kLiveBehind < live_through) {
                deliver_interrupt();
                return;
            }
        }
        if (fast_) {
            deliver_interrupt();
            return;
        }
        double wait = kFrozenPollMs;
        if (!frozen_ && !held_) {
            if (now - due_ms(time_ + 1) > kStallMs) resync_clock(now);
            if (due_ms(time_ + 1) <= now) {
                deliver_interrupt();
                return;
            }
            // Caught up with the wall clock: asleep until the game's next
            // tick. The interrupts before it only step the sound, whose
            // writes carry their machine time.
            const unsigned ahead =
                (clock_ && handlers_) ? std::max(1u, handlers_->interrupts_to_next_tick()) : 1u;
            wait = due_ms(next_wake(time_ + ahead)) - now;
        }
        give_back(std::clamp(std::ceil(wait), 1.0, 1000.0));
    }
}

// Shows the picture, queues the sound and gives the page back to the
// browser for `ms` milliseconds (0: only for what waits).
void WebMachine::give_back(double ms) {
    if (keep_replay_soon_) keep_replay();
    // Every line stamped before now is written: the sender may say so.
    if (live_sending_) {
        quelm_live_clock(static_cast<double>(time_));
        if (!quelm_live_going()) {
            live_sending_ = false;
            bands_.live(false);
            bands_.notice(osd::kLiveStopped, quelm_now());
        }
    }
    present();
    show_osd();
    audio_.advance(time_);
    quelm_sleep(ms);
    yielded_ms_ = quelm_now();
}

// The run stops at the tick the page was asked to stop at, as quelm-sim's
// --ticks does: the picture stays as it is.
void WebMachine::halt() {
    // A round that ended since the last look is kept before the page stops.
    if (keep_replay_soon_) keep_replay();
    present();
    audio_.close(time_);
    tell(event::Stop{});
    std::fflush(stdout);
    quelm_ended(0, 1);
    emscripten_force_exit(0);
    std::abort();
}

// ---- system -----------------------------------------------------------------------

LocalTime WebMachine::local_time() {
    int f[6] = {};
    quelm_local_time(f, static_cast<double>(time_ / 1024));
    return {f[0], f[1], f[2], f[3], f[4], f[5]};
}

uint32_t WebMachine::seed_time() {
    if (have_seed) return seed;
    return static_cast<uint32_t>(
        static_cast<int64_t>(quelm_seed_seconds(static_cast<double>(time_ / 1024))));
}

void WebMachine::console(const char* text) {
    quelm_console(text);
}

void* WebMachine::allocate(size_t size) {
    return std::malloc(size);
}

long WebMachine::read_file(const std::string& path, void* data, size_t size) {
    const long n = quelm_store_read(path.c_str(), data, static_cast<long>(size));
    if (n == -1) return FILE_MISSING;
    return n < 0 ? FILE_UNREADABLE : n;
}

bool WebMachine::write_file(const std::string& path, const void* data, size_t size) {
    // One storage item is replaced as a whole: never half a table.
    const int r = quelm_store_write(path.c_str(), data, static_cast<long>(size));
    if (r == 1) return true;
    // The player hears of it once, however many entries go unsaved after.
    if (!said_unsaved_)
        quelm_note(r == 2 ? "The hall of fame is not saved: the table this browser keeps for it "
                            "cannot be read, and is left as it is."
                          : "The hall of fame is not saved: this browser's storage refused it "
                            "(full, or turned off).");
    said_unsaved_ = true;
    return false;
}

void WebMachine::tell(const GameEvent& e) {
    bands_.tell(e);
    // The game over and the hall of fame's entry bound the prompt for initials.
    const bool over = std::holds_alternative<event::GameOver>(e);
    if (over || std::holds_alternative<event::HofEntry>(e)) {
        prompt_ = over;
        tell_page_state();
    }
    // The recorder writes the round's end down after this: kept at the next look.
    if (std::holds_alternative<event::RoundEnd>(e)) keep_replay_soon_ = true;
    // Each line goes to the browser's console as it is finished.
    if (tracing) write_trace_line(stdout, time_, e);
}

void WebMachine::keep_replay() {
    keep_replay_soon_ = false;
    if (replay_path.empty()) return;
    std::FILE* f = std::fopen(replay_path.c_str(), "rb");
    if (!f) return;
    std::vector<uint8_t> text;
    uint8_t chunk[16384];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        text.insert(text.end(), chunk, chunk + n);
    std::fclose(f);
    quelm_replay_keep(replay_name.c_str(), text.data(), static_cast<long>(text.size()),
                      replay_claimed ? 1 : 0);
}

void WebMachine::claim_replay(const HallOfFameClaim& c) {
    // Of several entries in one run, the name shows the best.
    if (!replay_name.empty() && (!replay_claimed || c.score > best_claim_)) {
        const std::string to = replay::claimed_file_name(replay_stem, c);
        quelm_replay_rename(replay_name.c_str(), to.c_str());
        replay_name = to;
        best_claim_ = c.score;
    }
    replay_claimed = true;
    keep_replay();
}

void WebMachine::terminate(int code) {
    keep_replay(); // the recorder has written the end
    audio_.close(time_);
    tell(event::Exit{code});
    std::fflush(stdout);
    quelm_ended(code, 0);
    emscripten_force_exit(code);
    std::abort();
}

} // namespace quelm
