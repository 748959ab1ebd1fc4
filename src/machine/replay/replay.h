// A replay: everything a run of the game read that changes what it computes,
// as text, so that the run can be played again exactly on either machine.
//
//   QUELM replay 1                  the format, always the first line
//   version 1.12                    the program that wrote it
//   arg -K                          each of the game's arguments, in order
//   date 2026-12-22 08:32:33        the answers the game got before its clock
//   seed 1766392353                   started, each as it came (see Answer)
//   ...
//   input                           the header ends here
//   TICK VERB ARGS                  what came later, stamped with the clock
//                                   interrupt before which it reached the game
//
// Text values (arguments, paths) have '%', blanks and control bytes written
// as %XX. HACKING.md lists every line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"

namespace quelm::replay {

constexpr const char* MAGIC = "QUELM replay 1";

// The most machine time a replay is played to: 24 hours of the game's clock,
// far above any real run (a five-minute game is 307,200 interrupts), and
// still only seconds of a computer's time to play back, so that proving a
// replay costs at most the replay's own length. The reader holds every replay
// to it, so that whoever plays one (the runner, the viewer, the page, the
// board) goes no further: no line is stamped past it, and an end no later
// than END_MARGIN before it, as its run is played on that far.
constexpr uint64_t MAX_TICKS = uint64_t{24} * 3600 * 1024;
// How far past its recorded end a run is played, to see that a game which
// goes on does not end there: a second of machine time. The game's own end
// sequence is far shorter: from the key that quits to the exit it takes at
// most a frame of the title (72 interrupts), and none from the pause or the
// close box.
constexpr uint64_t END_MARGIN = 1024;
// Why a replay played to `until` is refused under `bound` (MAX_TICKS, or a
// prover's own lower one): "the replay runs to interrupt N, past the bound of
// ..."; "" when it stays within.
std::string past_bound(uint64_t until, uint64_t bound = MAX_TICKS);
// "the bound of 88,473,600 (24 hours of machine time)"
std::string bound_text(uint64_t bound = MAX_TICKS);

// 5230 as "5,230", as messages show scores and interrupts.
std::string grouped(uint64_t n);

// The version of the program, which a replay must match to be played.
const char* program_version();

// What a file read or write of the game came to.
struct FileRead {
    long result = Machine::FILE_MISSING; // bytes, or FILE_MISSING / FILE_UNREADABLE
    std::vector<uint8_t> data;
};
struct FileWrite {
    uint64_t tick = 0;
    bool ok = false;
    std::vector<uint8_t> data;
};

// Input stamped with the clock interrupt at which the game got it.
struct Input {
    enum Kind : uint8_t { Scan, Char, Motion, Buttons, Close };
    uint64_t tick = 0;
    Kind kind = Close;
    uint8_t byte = 0;       // Scan: int9's byte; Char: what the BIOS buffer gave
    int16_t dx = 0, dy = 0; // Motion: what one poll of the driver returned
    uint16_t buttons = 0;   // Buttons: the state polls read from then on
};

// A whole replay as read from its file.
struct Replay {
    std::string version;
    std::vector<std::string> args;
    std::string daily; // the day of a daily challenge's run, "YYYY-MM-DD"; empty for others
    // The answers to the game's questions, each kind in the order asked.
    std::deque<LocalTime> dates;
    std::deque<uint32_t> seeds;
    std::deque<bool> drivers; // mouse driver present
    std::deque<std::string> programs;
    std::deque<bool> keeps; // may the score file be kept where asked
    std::deque<std::string> user_files;
    std::deque<FileRead> reads;
    std::deque<FileWrite> writes;
    // The input, each kind in the order of its ticks.
    std::vector<Input> events; // Scan and Close: delivered before an interrupt
    std::vector<Input> chars;  // answers of the BIOS buffer
    std::vector<Input> motions;
    std::vector<Input> buttons;
    bool ended = false; // the run ended itself, at end_tick with end_code
    uint64_t end_tick = 0;
    int end_code = 0;
    uint64_t last_tick = 0; // of the last line

    // How long the recorded run went: to its end, or as far as its file goes.
    uint64_t length() const { return ended ? end_tick : last_tick; }
    // How far to play it: a run that ended a little past its end, so that a
    // game that goes on is seen to; one cut short to its last line. Never
    // past MAX_TICKS for a replay the reader took.
    uint64_t play_until() const { return ended ? end_tick + END_MARGIN : last_tick; }
};

struct Parsed {
    Replay replay;
    unsigned error_line = 0; // the first line that is wrong (0: the file as a whole)
    std::string error;       // empty: the replay is good
    // The file ends inside this line (a disk that filled, a kill during a
    // write): the run is read up to the line before it. 0: it ends whole.
    unsigned cut_line = 0;
    bool ok() const { return error.empty(); }
    // "FILE:LINE: what is wrong"
    std::string message(const std::string& file) const;
    // For a cut replay, "FILE:LINE: the replay ends in the middle of a line;
    // played up to tick N"; "" for a whole one.
    std::string cut_message(const std::string& file) const;
};

// Reads a replay; a damaged one, one of another version or a file that is no
// replay gives the first line that is wrong and why. A last line without its
// newline is a run cut short there, not a damaged file: every whole line
// before it is read.
Parsed parse(std::string_view text);
// One more line of a replay's input read onto `r`, as parse() reads it
// there, for a replay that grows while it is played (a live run); the
// reason it is wrong, or "". `line` is without its newline.
std::string read_input_line(std::string_view line, Replay& r);
// The most a replay's file may hold, for those that read one whole (a day of
// play is a few megabytes).
constexpr size_t MAX_BYTES = size_t{64} << 20;

// Where a Writer sends what it kept: whole lines, each ending in '\n', to go
// on the end of the replay together; false when they did not all go. The
// host's file (replay_host/) and the page's storage (web/) each give one.
using LineSink = std::function<bool(std::string_view whole_lines)>;

// Writes a replay as the run goes. Everything is kept in memory until
// flush(), which the recording machine calls at each round's end and at exit,
// so a run cut short keeps what it had flushed, and the sink only ever gets
// whole lines.
class Writer {
public:
    // Sends to `sink` at each flush(); without one the text is kept for take().
    explicit Writer(LineSink sink = {}) : sink_(std::move(sink)) {}
    // `daily`: the day of a daily challenge's run, or empty.
    void begin(const std::vector<std::string>& args, const std::string& daily = "");
    // An answer: in the header before the input begins, stamped after.
    void answer(uint64_t tick, const std::string& line);
    // The header ends; stamped lines follow.
    void input_begins();
    void event(uint64_t tick, const std::string& line);
    uint64_t last_tick() const { return last_tick_; }
    // Each line also goes to `tee` as it is written (a live run's sender),
    // whole, before any flush; what is kept and not flushed yet goes to it
    // at once, so a tee given before the first flush gets every line.
    void tee(LineSink tee);
    // Sends what is kept to the sink; false when the sink took it not. What
    // was kept is gone either way.
    bool flush();
    // The text written since the last take() (without a sink).
    std::string take();

private:
    void teed(size_t from); // the text from `from` on, to the tee
    LineSink sink_, tee_;
    std::string text_;
    bool input_ = false;
    uint64_t last_tick_ = 0;
};

// Every line of the format but the header's own, as the recorder writes it
// and parse() reads it, without the tick that Writer puts before those of the
// input. The answers:
std::string date_line(const LocalTime& t); // date 2026-12-22 08:32:33
std::string seed_line(uint32_t seed);      // seed 1766392353
std::string mouse_driver_line(bool present);
// The game's own path and the score file's place, by their names alone (see
// neutral_name): "program quelm", "user-file quelm.SCR".
std::string program_line(std::string_view path);
std::string user_file_line(std::string_view path);
std::string keep_line(bool keep);
std::string read_line(long result, const void* data); // scores HEX, missing, unreadable, empty
std::string write_line(bool ok, const void* data, size_t size); // wrote ok|failed HEX|empty
// The input and the run's course:
std::string scan_line(uint8_t byte); // scan 1E: a byte int9 got
std::string char_line(uint8_t byte); // char 61: a byte the BIOS buffer gave
std::string mouse_line(int16_t dx, int16_t dy);
// press left, release right: `button` is the driver's bit, 1 or 2.
std::string button_line(bool pressed, uint16_t button);
std::string close_line();
std::string reached_line();
std::string end_line(int code);

std::string text_value(std::string_view s); // %XX for '%', blanks, control bytes
// What a replay keeps of a path on the player's machine: its last part, the
// name the game derives its own from ("quelm", "quelm.SCR"), and never the
// folders (the player's home, their name) it lies in.
std::string neutral_name(std::string_view path);

} // namespace quelm::replay
