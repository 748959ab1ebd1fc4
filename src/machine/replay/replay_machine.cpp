/*
 * Stands between the game and the machine it runs on, either to record a run or to play one back.
 * The recorder passes each question to the inner machine, writes down the answer and returns it;
 * the player takes most answers from the replay instead, in their recorded order, and notes where
 * the game departs from it. Both read time from now(), the count of clock interrupts that stamps
 * the input on the way in and releases it on the way out. Both also keep the last table the game
 * wrote, since claims take their initials from it.
 */
#include "machine/replay/replay_machine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "score/hiscore.h"

namespace quelm {

namespace {

// The initials at a place of a written table, when that place holds the score.
std::string initials_in(const std::vector<uint8_t>& table, long long place, uint32_t score) {
    // With no table written yet the size differs, so the claim simply goes without initials.
    if (table.size() != HOF_BYTES || place < 0 || place >= static_cast<long long>(HOF_PLACES))
        return "";
    uint8_t bytes[HOF_BYTES];
    std::memcpy(bytes, table.data(), HOF_BYTES);
    HOFREC t[HOF_PLACES];
    unpack_hof(bytes, t);
    const HOFREC& e = t[place];
    if (e.score != score) return "";
    std::string s;
    for (const uint8_t c : e.name) {
        if (c == 0) break;
        s.push_back(static_cast<char>(c));
    }
    return s;
}

// What a hall-of-fame entry claims, with the initials from the table the
// game wrote for it.
HallOfFameClaim claim_of(const event::HofEntry& e, const std::vector<uint8_t>& written) {
    HallOfFameClaim c;
    c.score = e.score;
    if (e.saved) c.initials = initials_in(written, e.place, c.score);
    return c;
}

} // namespace

PassThroughMachine::PassThroughMachine(Machine& inner, std::function<uint64_t()> now)
    : inner_(inner), now_(std::move(now)) {
    relay_.m = this;
    // The inner machine's close box is this machine's.
    inner_.on_close_request([this] { close_requested(); });
}

void PassThroughMachine::hook_interrupts(InterruptHandlers& handlers) {
    game_ = &handlers;
    // The inner machine gets the relay and not the game's handlers, so that interrupts come
    // through this object first; game_ remembers where they are to go.
    inner_.hook_interrupts(relay_);
}

void PassThroughMachine::unhook_interrupts() {
    // The inner machine lets go before game_ is cleared, so the relay is not left hooked with no
    // game behind it.
    inner_.unhook_interrupts();
    game_ = nullptr;
}

// ---- recording ------------------------------------------------------------------

RecordingMachine::RecordingMachine(Machine& inner, std::function<uint64_t()> now,
                                   replay::LineSink sink, const std::vector<std::string>& args,
                                   const std::string& daily)
    : PassThroughMachine(inner, std::move(now)), writer_(std::move(sink)) {
    writer_.begin(args, daily);
    // The close box, as it reaches the game.
    inner.on_close_request([this] {
        // Written before the game hears of it, so that whatever the game does in answer, ending
        // included, comes later in the replay.
        writer_.event(arrival(), replay::close_line());
        close_requested();
    });
}

uint64_t RecordingMachine::arrival() const {
    // Once the game has begun to wait at an interrupt, new input can only be played back before
    // the next one. With idle() entered at 500, a key that comes while now() is still 500 is
    // stamped 501; had the game not waited at 500, it would be stamped 500.
    return now() == looked_ ? now() + 1 : now();
}

void RecordingMachine::on_int9(uint8_t scan) {
    writer_.event(arrival(), replay::scan_line(scan));
    PassThroughMachine::on_int9(scan);
}

uint8_t RecordingMachine::read_key() {
    const uint8_t c = PassThroughMachine::read_key();
    // Stamped with now() and not arrival(): this is the moment the game asked, and playback offers
    // the byte from that same interrupt on.
    writer_.event(now(), replay::char_line(c));
    return c;
}

bool RecordingMachine::mouse_reset() {
    const bool present = PassThroughMachine::mouse_reset();
    answer(replay::mouse_driver_line(present));
    return present;
}

void RecordingMachine::mouse_motion(int16_t& dx, int16_t& dy) {
    PassThroughMachine::mouse_motion(dx, dy);
    // Polls without motion are left out; playback answers zero when no motion is due.
    if (dx != 0 || dy != 0) writer_.event(now(), replay::mouse_line(dx, dy));
}

uint16_t RecordingMachine::mouse_buttons() {
    const uint16_t b = PassThroughMachine::mouse_buttons();
    for (const uint16_t bit : {uint16_t{1}, uint16_t{2}}) {
        // One line for each button that changed: going from left (1) to right (2) writes a release
        // of left and then a press of right.
        if ((b & bit) == (buttons_ & bit)) continue;
        writer_.event(now(), replay::button_line((b & bit) != 0, bit));
    }
    buttons_ = b & 3;
    return b;
}

void RecordingMachine::idle() {
    writer_.input_begins();
    // Set before the wait starts, because arrival() compares against it for input that comes
    // during the wait.
    looked_ = now();
    PassThroughMachine::idle();
}

LocalTime RecordingMachine::local_time() {
    const LocalTime t = PassThroughMachine::local_time();
    answer(replay::date_line(t));
    return t;
}

uint32_t RecordingMachine::seed_time() {
    const uint32_t s = PassThroughMachine::seed_time();
    answer(replay::seed_line(s));
    return s;
}

// The game gets the real paths; the replay, which is shared, only their
// names: the game derives the same names from them when it plays back.
std::string RecordingMachine::program_path() {
    const std::string p = PassThroughMachine::program_path();
    answer(replay::program_line(p));
    return p;
}

bool RecordingMachine::can_keep_file(const std::string& path) {
    const bool keep = PassThroughMachine::can_keep_file(path);
    answer(replay::keep_line(keep));
    return keep;
}

std::string RecordingMachine::user_file(const std::string& name) {
    const std::string p = PassThroughMachine::user_file(name);
    answer(replay::user_file_line(p));
    return p;
}

long RecordingMachine::read_file(const std::string& path, void* data, size_t size) {
    const long n = PassThroughMachine::read_file(path, data, size);
    answer(replay::read_line(n, data));
    return n;
}

bool RecordingMachine::write_file(const std::string& path, const void* data, size_t size) {
    const bool ok = PassThroughMachine::write_file(path, data, size);
    answer(replay::write_line(ok, data, size));
    const auto* b = static_cast<const uint8_t*>(data);
    // Kept for tell(): a hall-of-fame event carries a place and a score, and the initials are
    // looked up in this table.
    last_table_.assign(b, b + size);
    return ok;
}

void RecordingMachine::tell(const GameEvent& e) {
    PassThroughMachine::tell(e);
    if (std::holds_alternative<event::RoundEnd>(e)) {
        // A run cut short later plays back as far as this.
        writer_.event(now(), replay::reached_line());
        flush();
    } else if (const auto* entry = std::get_if<event::HofEntry>(&e)) {
        const HallOfFameClaim c = claim_of(*entry, last_table_);
        // Flushed before the callback, so that the lines up to this entry have gone to the sink by
        // the time the claim is announced.
        flush();
        if (on_hall_of_fame) on_hall_of_fame(c);
    }
}

void RecordingMachine::flush() {
    // A failed flush loses its lines, so anything sent later would follow a gap. From then on the
    // text is dropped, which also keeps it from piling up in memory.
    if (write_error_) {
        writer_.take();
        return;
    }
    // Cleared so that an older error is not reported as the cause; a failure that sets none counts
    // as EIO.
    errno = 0;
    if (!writer_.flush()) {
        write_error_ = errno ? errno : EIO;
        std::fprintf(stderr, "%s: the replay could not be written any further (%s); playing on\n",
                     program_invocation_short_name, std::strerror(write_error_));
    }
}

void RecordingMachine::terminate(int code) {
    // After a close box that came while the game waited, the end is where
    // the close is played back: before the next interrupt.
    writer_.event(std::max(now(), writer_.last_tick()), replay::end_line(code));
    flush();
    PassThroughMachine::terminate(code);
}

// ---- playing back -------------------------------------------------------------------

PlaybackMachine::PlaybackMachine(Machine& inner, std::function<uint64_t()> now,
                                 replay::Replay replay)
    : PassThroughMachine(inner, std::move(now)), r_(std::move(replay)) {}

void PlaybackMachine::mismatch(const std::string& what) {
    // The first few tell where the run went its own way; the rest follow from it.
    if (mismatches_.size() < 8)
        mismatches_.push_back("at interrupt " + std::to_string(now()) + ": " + what);
}

void PlaybackMachine::on_int9(uint8_t scan) {
    // Live keys go to the viewer's callback alone; the game gets its scan codes from the replay,
    // in on_int70().
    if (on_viewer_scan) on_viewer_scan(scan);
}

void PlaybackMachine::on_int70() {
    const uint64_t t = now();
    // Everything due is delivered before the interrupt itself is passed on, as in the recorded
    // run. At 501, events stamped 500 and 501 go out in order and one stamped 502 waits. The index
    // moves on before the handler is called, so an event is delivered once.
    while (event_ < r_.events.size() && r_.events[event_].tick <= t) {
        const replay::Input& e = r_.events[event_++];
        if (e.kind == replay::Input::Close)
            close_requested();
        else if (game_)
            game_->int9(e.byte);
    }
    PassThroughMachine::on_int70();
}

bool PlaybackMachine::key_waiting() {
    return char_ < r_.chars.size() && r_.chars[char_].tick <= now();
}

uint8_t PlaybackMachine::read_key() {
    if (!key_waiting()) {
        mismatch("the game read a key the recorded run did not read");
        return 0;
    }
    return r_.chars[char_++].byte;
}

// The next answer of a kind, in the order the recorded run got them.
template <typename T> bool PlaybackMachine::next(std::deque<T>& answers, const char* what, T& out) {
    // When the answers have run out, `out` is left alone, so the value the caller set beforehand
    // becomes the answer.
    if (answers.empty()) {
        mismatch(std::string("the game asked for ") + what + " once more than recorded");
        return false;
    }
    out = std::move(answers.front());
    answers.pop_front();
    return true;
}

bool PlaybackMachine::mouse_reset() {
    bool present = false;
    next(r_.drivers, "the mouse driver", present);
    return present;
}

void PlaybackMachine::mouse_motion(int16_t& dx, int16_t& dy) {
    dx = dy = 0;
    // One poll takes one recorded motion, even when several are due, because each line holds what
    // a single poll returned.
    if (motion_ < r_.motions.size() && r_.motions[motion_].tick <= now()) {
        dx = r_.motions[motion_].dx;
        dy = r_.motions[motion_].dy;
        motion_++;
    }
}

uint16_t PlaybackMachine::mouse_buttons() {
    // Buttons are a state, not a queue: all changes due are worked through and the last one
    // counts.
    while (button_ < r_.buttons.size() && r_.buttons[button_].tick <= now())
        buttons_ = r_.buttons[button_++].buttons;
    return buttons_;
}

LocalTime PlaybackMachine::local_time() {
    LocalTime t;
    if (!next(r_.dates, "the date", t)) return PassThroughMachine::local_time();
    return t;
}

uint32_t PlaybackMachine::seed_time() {
    uint32_t s = 0;
    next(r_.seeds, "the time of day", s);
    return s;
}

std::string PlaybackMachine::program_path() {
    std::string p = "quelm";
    next(r_.programs, "its own path", p);
    return p;
}

bool PlaybackMachine::can_keep_file(const std::string&) {
    bool keep = false;
    next(r_.keeps, "where to keep a file", keep);
    return keep;
}

std::string PlaybackMachine::user_file(const std::string&) {
    std::string p;
    next(r_.user_files, "a file in the data folder", p);
    return p;
}

long PlaybackMachine::read_file(const std::string&, void* data, size_t size) {
    replay::FileRead f;
    if (!next(r_.reads, "a file's bytes", f)) return Machine::FILE_MISSING;
    // A negative result is a recorded failure, returned as it came with the game's buffer
    // untouched.
    if (f.result < 0) return f.result;
    const size_t n = std::min(size, f.data.size());
    // An empty file has no bytes to copy, and no buffer to copy them from.
    if (n > 0) std::memcpy(data, f.data.data(), n);
    return static_cast<long>(n);
}

// Nothing is written: the recorded run wrote it already. The game gets the
// answer it got then, and what it writes now must be what it wrote then.
bool PlaybackMachine::write_file(const std::string&, const void* data, size_t size) {
    const auto* b = static_cast<const uint8_t*>(data);
    last_table_.assign(b, b + size);
    if (write_ >= r_.writes.size()) {
        mismatch("the game wrote a file once more than recorded");
        return false;
    }
    const replay::FileWrite& w = r_.writes[write_++];
    // A difference is only noted; the game still gets the recorded answer, so that it can play on.
    if (w.data != last_table_) mismatch("the game wrote another score table than recorded");
    return w.ok;
}

void PlaybackMachine::tell(const GameEvent& e) {
    PassThroughMachine::tell(e);
    // Scores and claims are gathered from what the game played back computes, not read from the
    // replay.
    if (const auto* over = std::get_if<event::GameOver>(&e))
        scores_.push_back(over->score);
    else if (const auto* entry = std::get_if<event::HofEntry>(&e))
        claims_.push_back(claim_of(*entry, last_table_));
}

void PlaybackMachine::terminate(int code) {
    exited_ = true;
    exit_code_ = code;
    exit_tick_ = now();
    PassThroughMachine::terminate(code);
}

std::vector<std::string> PlaybackMachine::check() const {
    std::vector<std::string> out = mismatches_;
    if (r_.ended && !exited_)
        out.push_back("the recorded run ended at interrupt " + std::to_string(r_.end_tick) +
                      "; the game played back did not end");
    // Both the code and the interrupt must agree: an end recorded at 5000 and reached at 5001 is
    // reported. A replay that was cut short has no recorded end, so neither test on the end
    // applies to it.
    if (r_.ended && exited_ && (exit_code_ != r_.end_code || exit_tick_ != r_.end_tick))
        out.push_back("the recorded run ended at interrupt " + std::to_string(r_.end_tick) +
                      " with code " + std::to_string(r_.end_code) +
                      "; the game played back ended at " + std::to_string(exit_tick_) +
                      " with code " + std::to_string(exit_code_));
    // Only missing writes are found here; one too many was noted by write_file() as it happened.
    if (write_ < r_.writes.size())
        out.push_back("the recorded run wrote its score table " + std::to_string(r_.writes.size()) +
                      " times; the game played back " + std::to_string(write_));
    return out;
}

} // namespace quelm
