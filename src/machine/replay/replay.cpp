/*
 * Reads the text of a recorded run into a Replay and writes such text line by line. parse() takes
 * a header (version, arguments, the day, answers given before input) and, after the line "input",
 * lines stamped with a tick, which parse_input() sorts into the Replay's lists. The parsing
 * helpers return what is wrong as text, "" when nothing is, and parse() adds the line number. The
 * small *_line functions give the words of one line; Writer stamps them, gathers them and hands
 * them to its sinks. The two halves share one format, so a changed line needs both changed.
 */
#include "machine/replay/replay.h"

#include <charconv>
#include <optional>

#include "machine/pc/civil_time.h"
#include "machine/replay/script.h"

#ifndef QUELM_VERSION
// Builds without a version all call themselves "unknown" and so accept each other's replays, as
// parse() compares just this text.
#define QUELM_VERSION "unknown"
#endif

namespace quelm::replay {

const char* program_version() {
    return QUELM_VERSION;
}

namespace {

using script::only_space;
using script::quoted;
using script::word;

// The whole word must be the number: "12x" leaves text over and fails, and so does a value too
// large for T. A minus sign passes only for a signed T, so an exit code may be negative while a
// seed or tick may not.
template <typename T> bool number(std::string_view w, T& out) {
    if (w.empty() || w[0] == '+') return false;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
    return ec == std::errc() && end == w.data() + w.size();
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// An empty word succeeds with no bytes, so callers that need some check for that themselves. After
// a failure `out` may hold the bytes before the bad digit.
bool hex_bytes(std::string_view w, std::vector<uint8_t>& out) {
    if (w.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < w.size(); i += 2) {
        const int hi = hex_digit(w[i]), lo = hex_digit(w[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
}

std::string hex(const void* data, size_t size) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(size * 2);
    for (size_t i = 0; i < size; i++) {
        const uint8_t b = static_cast<const uint8_t*>(data)[i];
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

// Undoes text_value(): "a%20b" becomes "a b". The result may hold any byte, 0 included.
bool decode_text(std::string_view w, std::string& out) {
    out.clear();
    for (size_t i = 0; i < w.size(); i++) {
        if (w[i] != '%') {
            out.push_back(w[i]);
            continue;
        }
        // Both digits must lie within the word, so "%4" at its end is refused before w[i + 2] is
        // read.
        if (i + 2 >= w.size()) return false;
        const int hi = hex_digit(w[i + 1]), lo = hex_digit(w[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return true;
}

// Leaves `out` as it was when the word is neither.
bool yes_no(std::string_view w, bool& out) {
    if (w == "yes") return out = true, true;
    if (w == "no") return out = false, true;
    return false;
}

// One answer to the game, in the header or stamped; returns what is wrong, or "".
std::string parse_answer(std::string_view key, std::string_view rest, Replay& r) {
    // word() takes the word off the front of `rest`, so each call gives the next one and
    // only_space(rest) then tells whether anything is left over.
    const std::string_view value = word(rest);
    if (key == "date") {
        // What the player's clock said, in whatever year it had: the PC's
        // years bound only a run's start time.
        const std::string_view time = word(rest);
        const std::optional<LocalTime> t =
            only_space(rest) ? parse_civil_time(std::string(value) + " " + std::string(time))
                             : std::nullopt;
        if (!t) return "date needs YYYY-MM-DD HH:MM:SS";
        r.dates.push_back(*t);
        return "";
    }
    if (!only_space(rest))
        return "unexpected " + quoted(word(rest)) + " after the " + std::string(key);
    if (key == "seed") {
        uint32_t s = 0;
        if (!number(value, s)) return "the seed " + quoted(value) + " is not a 32-bit number";
        r.seeds.push_back(s);
    } else if (key == "mouse-driver" || key == "keep") {
        bool b = false;
        if (!yes_no(value, b)) return std::string(key) + " is yes or no, not " + quoted(value);
        (key == "keep" ? r.keeps : r.drivers).push_back(b);
    } else if (key == "program" || key == "user-file") {
        std::string s;
        if (!decode_text(value, s)) return "a broken %XX in " + quoted(value);
        (key == "program" ? r.programs : r.user_files).push_back(s);
    } else if (key == "scores") {
        // `result` carries the outcome as the machine's file read gave it: a FILE_ code for a
        // failure, otherwise the number of bytes. "scores 0A1B" gives two bytes and a result of 2.
        FileRead f;
        if (value == "missing") {
            f.result = Machine::FILE_MISSING;
        } else if (value == "unreadable") {
            f.result = Machine::FILE_UNREADABLE;
        } else if (value == "empty") {
            f.result = 0;
        } else {
            // A line with no word after "scores" also decodes to no bytes; it is refused here,
            // since an empty file has to be spelled "empty".
            if (!hex_bytes(value, f.data) || f.data.empty())
                return "scores are missing, unreadable, empty or the bytes read in hex";
            f.result = static_cast<long>(f.data.size());
        }
        r.reads.push_back(std::move(f));
    } else {
        return "unknown line " + quoted(key);
    }
    return "";
}

// `tick` is when the write happened; parse() passes 0 for one in the header, where lines have no
// stamp.
std::string parse_wrote(std::string_view rest, uint64_t tick, Replay& r) {
    const std::string_view how = word(rest), bytes = word(rest);
    FileWrite w;
    w.tick = tick;
    if (how != "ok" && how != "failed") return "wrote is ok or failed, not " + quoted(how);
    w.ok = how == "ok";
    // A failed write keeps its bytes too, so they are required after either word.
    if (bytes != "empty" && (!hex_bytes(bytes, w.data) || w.data.empty()))
        return "wrote needs the bytes written in hex (or empty)";
    if (!only_space(rest)) return "unexpected " + quoted(word(rest)) + " after the bytes";
    r.writes.push_back(std::move(w));
    return "";
}

// "wrote" is listed here but parse_answer() does not know it: both callers must test for it first
// and send it to parse_wrote(), or it would be reported as an unknown line.
bool is_answer(std::string_view key) {
    return key == "date" || key == "seed" || key == "mouse-driver" || key == "keep" ||
           key == "program" || key == "user-file" || key == "scores" || key == "wrote";
}

// One stamped line after "input". Each kind goes to its own list in file order, and since ticks
// may repeat but not fall, every list is ordered by tick.
std::string parse_input(std::string_view line, Replay& r) {
    std::string_view rest = line;
    const std::string_view tick_word = word(rest);
    uint64_t tick = 0;
    if (!number(tick_word, tick)) return "the tick " + quoted(tick_word) + " is not a whole number";
    if (tick > MAX_TICKS) return "the tick " + quoted(tick_word) + " is past " + bound_text();
    if (tick < r.last_tick) return "the tick goes back in time";
    if (r.ended) return "a line after the end";
    // Moved on before the verb is looked at, so every kind of line counts towards how far the
    // recording goes.
    r.last_tick = tick;
    const std::string_view verb = word(rest);
    if (verb.empty()) return "a line needs a verb after its tick";
    if (verb == "wrote") return parse_wrote(rest, tick, r);
    if (is_answer(verb)) return parse_answer(verb, rest, r);
    if (verb == "scan" || verb == "char") {
        const std::string_view b = word(rest);
        std::vector<uint8_t> v;
        if (!hex_bytes(b, v) || v.size() != 1) return std::string(verb) + " needs one byte in hex";
        if (!only_space(rest)) return "unexpected " + quoted(word(rest)) + " after the byte";
        Input in{tick, verb == "scan" ? Input::Scan : Input::Char, v[0]};
        (verb == "scan" ? r.events : r.chars).push_back(in);
        return "";
    }
    // Stores nothing of its own: its tick, already in last_tick, is all it has to say.
    if (verb == "reached") {
        if (!only_space(rest)) return "unexpected " + quoted(word(rest)) + " after reached";
        return "";
    }
    if (verb == "end") {
        const std::string_view c = word(rest);
        int code = 0;
        if (!number(c, code)) return "end needs the exit code";
        if (!only_space(rest)) return "unexpected " + quoted(word(rest)) + " after the exit code";
        // Its run is played on past the end: that too within the bound.
        if (const std::string past = past_bound(tick + END_MARGIN); !past.empty()) return past;
        // From here on the check of `ended` above refuses any further line, so the end is the last
        // one.
        r.ended = true;
        r.end_tick = tick;
        r.end_code = code;
        return "";
    }
    if (verb == "mouse" || verb == "press" || verb == "release" || verb == "close") {
        // The same lines as a script's: read by its reader.
        std::vector<script::Event> ev;
        // The whole line goes in, tick included, because the script's reader expects the stamp as
        // well; `rest` has already lost it.
        const std::string what = script::parse_event(line, ev);
        if (!what.empty()) return what;
        const script::Event& e = ev.at(0);
        Input in{tick};
        switch (e.kind) {
        case script::Event::Mouse:
            in.kind = Input::Motion;
            in.dx = e.dx;
            in.dy = e.dy;
            r.motions.push_back(in);
            break;
        case script::Event::Press:
        case script::Event::Release: {
            // A line names one button, but the list holds the state of all of them after it, so
            // each entry builds on the one before. With 1 held, a press of 2 gives 3, and a
            // release of 1 then leaves 2.
            const uint16_t was = r.buttons.empty() ? 0 : r.buttons.back().buttons;
            in.kind = Input::Buttons;
            in.buttons = e.kind == script::Event::Press ? static_cast<uint16_t>(was | e.button)
                                                        : static_cast<uint16_t>(was & ~e.button);
            r.buttons.push_back(in);
            break;
        }
        // Of the four verbs let in above, only "close" is left.
        default:
            in.kind = Input::Close;
            r.events.push_back(in);
            break;
        }
        return "";
    }
    return "unknown line " + quoted(verb);
}

} // namespace

std::string read_input_line(std::string_view line, Replay& r) {
    // The blank test comes first, so line[0] is not read from an empty line.
    if (only_space(line) || line[0] == '#') return "";
    return parse_input(line, r);
}

// Makes one word of any text, since the reader splits lines at blanks: "a b%" becomes "a%20b%25".
// An empty text stays empty and is read back as an empty argument.
std::string text_value(std::string_view s) {
    std::string out;
    for (const char ch : s) {
        // A plain char may be negative, which would count bytes from 80h as control characters and
        // print them with more than two digits.
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7f || c == '%') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

// A comma goes before each digit that has a multiple of three digits from it to the end: 1234567
// has seven, so at i = 1 (six left) and i = 4 (three left), giving 1,234,567.
std::string grouped(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string bound_text(uint64_t bound) {
    // Ticks run at 1024 a second, so 7372800 reads "2 hours". A bound that is not whole hours is
    // told in seconds, rounded down.
    constexpr uint64_t hour = 3600 * 1024;
    const std::string time = bound % hour == 0 ? std::to_string(bound / hour) + " hours"
                                               : std::to_string(bound / 1024) + " seconds";
    return "the bound of " + grouped(bound) + " (" + time + " of machine time)";
}

// The bound itself is still allowed; only a run beyond it gets a message.
std::string past_bound(uint64_t until, uint64_t bound) {
    if (until <= bound) return "";
    return "the replay runs to interrupt " + grouped(until) + ", past " + bound_text(bound);
}

// Drops the directories, so a recording does not tell where the player keeps the files. Only '/'
// separates, and a path ending in one gives "".
std::string neutral_name(std::string_view path) {
    return std::string(path.substr(path.find_last_of('/') + 1)); // none: npos + 1 is 0
}

std::string date_line(const LocalTime& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "date %04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return buf;
}

// `data` is read only for a positive result, as that many bytes. FILE_MISSING is tested ahead of
// the other failures because it has a word of its own.
std::string read_line(long result, const void* data) {
    if (result == Machine::FILE_MISSING) return "scores missing";
    if (result < 0) return "scores unreadable";
    if (result == 0) return "scores empty";
    return "scores " + hex(data, static_cast<size_t>(result));
}

std::string write_line(bool ok, const void* data, size_t size) {
    // A write of no bytes needs the word "empty", since parse_wrote() refuses a line without one.
    return std::string("wrote ") + (ok ? "ok " : "failed ") + (size ? hex(data, size) : "empty");
}

std::string seed_line(uint32_t seed) {
    return "seed " + std::to_string(seed);
}

std::string mouse_driver_line(bool present) {
    return std::string("mouse-driver ") + (present ? "yes" : "no");
}

std::string program_line(std::string_view path) {
    return "program " + text_value(neutral_name(path));
}

std::string user_file_line(std::string_view path) {
    return "user-file " + text_value(neutral_name(path));
}

std::string keep_line(bool keep) {
    return std::string("keep ") + (keep ? "yes" : "no");
}

std::string scan_line(uint8_t byte) {
    return "scan " + hex(&byte, 1);
}

std::string char_line(uint8_t byte) {
    return "char " + hex(&byte, 1);
}

// The same words as an input script's, which its reader reads for both.
std::string mouse_line(int16_t dx, int16_t dy) {
    return "mouse " + std::to_string(dx) + " " + std::to_string(dy);
}

std::string button_line(bool pressed, uint16_t button) {
    // Button 1 is the left one; any other value is written as the right.
    return std::string(pressed ? "press " : "release ") + (button == 1 ? "left" : "right");
}

std::string close_line() {
    return "close";
}

std::string reached_line() {
    return "reached";
}

std::string end_line(int code) {
    return "end " + std::to_string(code);
}

// The first line must be the format's own, then the version, then the rest of the header up to
// "input". Blank lines and those starting with '#' are skipped after the first line, but still
// counted for messages.
Parsed parse(std::string_view text) {
    Parsed p;
    Replay& r = p.replay;
    unsigned n = 0;
    bool header = true, versioned = false;
    // Takes the line from `n` and empties the replay, so a caller never gets half of a refused
    // one.
    auto fail = [&](std::string why) {
        p.error_line = n;
        p.error = std::move(why);
        p.replay = Replay{};
        return p;
    };
    for (size_t pos = 0; pos < text.size();) {
        n++;
        std::string_view line = script::next_line(text, pos);
        // No newline after it: the writer never leaves a line so, the file
        // was cut there. The run goes as far as its whole lines.
        if (!header && pos > text.size() && !only_space(line)) {
            p.cut_line = n;
            break;
        }
        if (n == 1) {
            // Told apart so that a replay of another format is named as such, and any other file
            // is not taken for a replay.
            if (line.substr(0, 13) != "QUELM replay ") return fail("this is not a QUELM replay");
            if (line != MAGIC)
                return fail("a replay of another format (" + std::string(line.substr(13)) +
                            "); this program reads format 1");
            continue;
        }
        if (only_space(line) || line[0] == '#') continue;
        if (!header) {
            const std::string what = parse_input(line, r);
            if (!what.empty()) return fail(what);
            continue;
        }
        std::string_view rest = line;
        const std::string_view key = word(rest);
        if (key == "version") {
            const std::string_view v = word(rest);
            // Only the program's own version is accepted, compared as text.
            if (v != program_version() || !only_space(rest))
                return fail("recorded by version " + std::string(v) + std::string(rest) +
                            " of the game; this is version " + program_version());
            r.version = v;
            versioned = true;
        } else if (!versioned) {
            return fail("the header needs the version first");
        } else if (key == "arg") {
            std::string a;
            const std::string_view v = word(rest);
            if (!only_space(rest) || !decode_text(v, a))
                return fail("arg needs one argument, with %XX for blanks and '%'");
            r.args.push_back(a);
        } else if (key == "daily") {
            const std::string_view day = word(rest);
            // daily_wrong() dereferences the parsed day unchecked and compares this text with
            // day_text(), so a real date in the full ten characters has to be ensured here.
            if (!only_space(rest) || day.size() != 10 ||
                !parse_civil_time(std::string(day) + " 00:00:00"))
                return fail("daily needs the day YYYY-MM-DD");
            r.daily = day;
        } else if (key == "input") {
            if (!only_space(rest)) return fail("unexpected text after input");
            // From the next line on, everything is stamped and goes to parse_input().
            header = false;
        } else if (key == "wrote") {
            const std::string what = parse_wrote(rest, 0, r);
            if (!what.empty()) return fail(what);
        } else if (is_answer(key)) {
            const std::string what = parse_answer(key, rest, r);
            if (!what.empty()) return fail(what);
        } else {
            return fail("unknown header line " + quoted(key));
        }
    }
    if (n == 0) return n = 1, fail("the file is empty, not a replay");
    // Points one past the last line read, where the input line would have stood.
    if (header) return n++, fail("the replay ends in its header (no input line)");
    return p;
}

std::string Parsed::message(const std::string& file) const {
    if (error_line == 0) return file + ": " + error;
    return file + ":" + std::to_string(error_line) + ": " + error;
}

std::string Parsed::cut_message(const std::string& file) const {
    if (cut_line == 0) return "";
    return file + ":" + std::to_string(cut_line) +
           ": the replay ends in the middle of a line; played up to tick " +
           std::to_string(replay.play_until());
}

// Does not call the tee itself; one set afterwards by tee() gets these lines then.
void Writer::begin(const std::vector<std::string>& args, const std::string& daily) {
    text_ += MAGIC;
    text_ += "\nversion ";
    text_ += program_version();
    text_ += '\n';
    for (const std::string& a : args) text_ += "arg " + text_value(a) + "\n";
    if (!daily.empty()) text_ += "daily " + daily + "\n";
}

void Writer::tee(LineSink tee) {
    tee_ = std::move(tee);
    // A tee that joins late first gets the text still held here, which is only what came since the
    // last flush() or take().
    if (tee_ && !text_.empty()) tee_(text_);
}

// Hands on what was added since offset `from`. It is a view into text_, good only until text_ next
// changes.
void Writer::teed(size_t from) {
    if (tee_) tee_(std::string_view(text_).substr(from));
}

void Writer::answer(uint64_t tick, const std::string& line) {
    // Before the input the tick is dropped and the line goes into the header; afterwards the same
    // answer is stamped like any event.
    if (input_) return event(tick, line);
    const size_t from = text_.size();
    text_ += line + "\n";
    teed(from);
}

void Writer::input_begins() {
    // Called ahead of every event, but the line may appear only once.
    if (input_) return;
    input_ = true;
    const size_t from = text_.size();
    text_ += "input\n";
    teed(from);
}

void Writer::event(uint64_t tick, const std::string& line) {
    // Has to come before `from` is taken: it may add and tee the "input" line itself, which would
    // otherwise be teed twice. Ticks are not checked here, so callers must pass them in order for
    // parse() to accept the text.
    input_begins();
    last_tick_ = tick;
    const size_t from = text_.size();
    text_ += std::to_string(tick);
    text_ += ' ';
    text_ += line;
    text_ += '\n';
    teed(from);
}

bool Writer::flush() {
    // Without a sink the text stays and grows until take() fetches it.
    if (!sink_) return true;
    const bool ok = sink_(text_);
    // The text goes whether or not the sink took it; the caller learns of a failure only from the
    // result.
    text_.clear();
    return ok;
}

std::string Writer::take() {
    std::string t = std::move(text_);
    // A moved-from string may hold anything, so it is emptied explicitly. input_ stays set, and
    // later lines carry on stamped.
    text_.clear();
    return t;
}

} // namespace quelm::replay
