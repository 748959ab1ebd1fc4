// Scripted input for the headless machine: the player's keys, mouse and
// window close box, each stamped with the clock interrupt at which it happens.
//
// One event per line, "TICK VERB ARGS"; blank lines and lines starting with
// '#' are ignored:
//   TICK down KEY / TICK up KEY     a key goes down / up
//   TICK key KEY                    down at TICK, up 20 interrupts later
//   TICK type TEXT                  each character of TEXT (to the end of the
//                                   line) as a key press, one every 40
//                                   interrupts, with Shift where it needs it
//   TICK mouse DX DY                mouse motion in mickeys
//   TICK press BUTTON / release BUTTON / click BUTTON (press, release 20 later)
//                                   BUTTON is left or right
//   TICK close                      the window's close box
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/pc/pckeyboard.h"

namespace quelm {

namespace script {

// What a script plays into: a machine's keyboard, mouse and close box.
class Target {
public:
    virtual ~Target() = default;
    virtual void key_down(pckeyboard::Key k) = 0;
    virtual void key_up(pckeyboard::Key k) = 0;
    virtual void move_mouse(int dx, int dy) = 0;
    virtual void set_buttons(uint16_t b) = 0;
    virtual void request_close() = 0;
};

// One thing that happens to the machine; the verbs that span time (key, type,
// click) are spread into these.
struct Event {
    enum Kind : uint8_t { KeyDown, KeyUp, Mouse, Press, Release, Close };
    uint64_t tick = 0;
    Kind kind = Close;
    pckeyboard::Key key = pckeyboard::Key::None;
    int16_t dx = 0, dy = 0;
    uint16_t button = 0; // 1 left, 2 right, as the mouse driver reports them
    bool operator==(const Event&) const = default;
};

struct Script {
    std::vector<Event> events; // in the order they happen
    unsigned error_line = 0;   // 0: the script is good
    std::string error;         // what is wrong with that line
    bool ok() const { return error_line == 0; }
};

// The most events a script may spread into: a script is held whole in memory.
inline constexpr size_t MAX_EVENTS = 10'000'000;

// A script of more than `max_events` events is refused at the line that
// passes the bound, before that line's events are made.
Script parse(std::string_view text, size_t max_events = MAX_EVENTS);

// The words of a line, as scripts and replays split them: blanks and tabs
// between them.
bool is_space(char c);
std::string_view word(std::string_view& rest); // splits off the next word of `rest`
bool only_space(std::string_view s);
std::string quoted(std::string_view w); // "w", for messages
// The line of `text` that starts at `pos`, without its '\n' (or "\r\n");
// moves `pos` to the next line.
std::string_view next_line(std::string_view text, size_t& pos);

// Reads one event line (no blank or comment) into `out`; returns what is
// wrong with it, or "". The replay reader shares it for the lines it has in
// common with a script.
std::string parse_event(std::string_view line, std::vector<Event>& out,
                        size_t max_events = MAX_EVENTS);

// Plays a script into a machine as its clock advances.
class Player {
public:
    explicit Player(std::vector<Event> events) : events_(std::move(events)) {}

    // Delivers every event due at or before machine time `now`.
    void play(Target& m, uint64_t now);
    bool done() const { return next_ == events_.size(); }

private:
    std::vector<Event> events_;
    size_t next_ = 0;
    uint16_t buttons_ = 0;
};

} // namespace script
} // namespace quelm
