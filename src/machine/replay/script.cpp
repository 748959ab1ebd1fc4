/*
 * Turns script text into a list of timed input events and plays that list into a machine as its
 * clock advances. parse() cuts the text into lines and hands each one that is neither blank nor a
 * comment to parse_event(), which splits off words and appends one or more events, or returns a
 * message that ends the parse. The finished list is sorted by tick, and Player relies on that
 * order: it walks the list once, front to back, and carries the mouse button state from one call
 * to the next.
 */
#include "machine/replay/script.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

namespace quelm::script {

bool is_space(char c) {
    return c == ' ' || c == '\t';
}

// Leaves the blank that ended the word at the front of `rest`; the type verb counts on finding it
// there. With nothing but blanks left, the word is empty and so is `rest`.
std::string_view word(std::string_view& rest) {
    size_t i = 0;
    while (i < rest.size() && is_space(rest[i])) i++;
    size_t j = i;
    while (j < rest.size() && !is_space(rest[j])) j++;
    const std::string_view w = rest.substr(i, j - i);
    rest.remove_prefix(j);
    return w;
}

std::string_view next_line(std::string_view text, size_t& pos) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // After a last line without '\n' this is one past the end of the text, so callers must test
    // pos < text.size() before the next call: substr() throws on such a start.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool only_space(std::string_view s) {
    return std::all_of(s.begin(), s.end(), is_space);
}

// A word of the script for a message; a long one is cut short.
std::string quoted(std::string_view w) {
    constexpr size_t MOST = 40;
    std::string q = "\"";
    q.append(w.substr(0, MOST));
    if (w.size() > MOST) q.append("...");
    q.push_back('"');
    return q;
}

namespace {

using pckeyboard::Key;

constexpr uint64_t HOLD = 20;       // interrupts a key or button of key/type/click is held
constexpr uint64_t TYPE_EVERY = 40; // interrupts from one typed character to the next

// The whole word must be a number that fits T: "12x" fails, and so does 40000 for an int16_t.
// from_chars takes no leading '+', so it is removed first.
template <typename T> bool number(std::string_view w, T& out) {
    if (w.empty()) return false;
    if (w[0] == '+') w.remove_prefix(1);
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
    return ec == std::errc() && end == w.data() + w.size();
}

std::string too_many(size_t max_events) {
    return "more than " + std::to_string(max_events) + " events";
}

} // namespace

// Appends to `out` and never clears it. A message can come back with part of the line's events
// already appended (see type), so the caller must discard them, as parse() does.
std::string parse_event(std::string_view line, std::vector<Event>& out, size_t max_events) {
    std::string_view rest = line;
    const std::string_view tick_word = word(rest);
    uint64_t tick = 0;
    // number() lets a '+' through, which a tick may not have. It also refuses an empty word, so
    // tick_word[0] is read only when there is a first character.
    if (!number(tick_word, tick) || tick_word[0] == '+')
        return "the tick " + quoted(tick_word) + " is not a whole number";
    const std::string_view verb = word(rest);
    if (verb.empty()) return "an event needs a verb after its tick";
    // Events of key, type and click end a little later; the tick must leave room.
    auto later = [&](uint64_t d) { return tick <= std::numeric_limits<uint64_t>::max() - d; };

    if (verb == "down" || verb == "up" || verb == "key") {
        const std::string_view name = word(rest);
        if (name.empty()) return std::string(verb) + " needs a key name";
        const Key k = pckeyboard::key_from_name(name);
        if (k == Key::None) return "unknown key " + quoted(name);
        if (!only_space(rest)) return "unexpected " + quoted(word(rest)) + " after the key name";
        if (verb == "down") {
            out.push_back({tick, Event::KeyDown, k});
        } else if (verb == "up") {
            out.push_back({tick, Event::KeyUp, k});
        } else {
            // Tested before either event is appended, as tick + HOLD would wrap round to an early
            // tick.
            if (!later(HOLD)) return "the tick is too large";
            out.push_back({tick, Event::KeyDown, k});
            out.push_back({tick + HOLD, Event::KeyUp, k});
        }
        return "";
    }
    if (verb == "type") {
        // The text is everything after the one blank that ends the verb.
        if (rest.empty() || rest.size() == 1) return "type needs the text to type";
        // Only the separating blank is dropped; further blanks are typed as spaces. The text has
        // at least one character here, so size() - 1 below cannot wrap.
        const std::string_view text = rest.substr(1);
        // The bound is the last key's release: three characters at tick 100 start at 100, 140 and
        // 180, and the last goes up at 200.
        if (!later(TYPE_EVERY * (text.size() - 1) + HOLD)) return "the tick is too large";
        // Counted before they are made: a long line must not fill the memory.
        size_t count = 0;
        for (const char c : text) {
            const auto chord = pckeyboard::chord_for(c);
            // A shifted character makes four events, Shift and key each down and up; "Hi" counts 4
            // + 2 = 6. One that cannot be typed counts as two here and is reported by the loop
            // below.
            count += chord && chord->shift ? 4 : 2;
        }
        if (out.size() + count > max_events) return too_many(max_events);
        for (size_t i = 0; i < text.size(); i++) {
            const auto chord = pckeyboard::chord_for(text[i]);
            if (!chord) {
                const auto c = static_cast<unsigned char>(text[i]);
                char hex[8];
                std::snprintf(hex, sizeof hex, "%02Xh", c);
                return std::string("cannot type the character ") +
                       (c >= 0x20 && c < 0x7f ? quoted(std::string_view(&text[i], 1)) : hex) +
                       " (printable ASCII only)";
            }
            const uint64_t t = tick + TYPE_EVERY * i;
            // Shift and key share a tick, so their order here is the order they are played in:
            // Shift goes down before the key and up after it. It is up again 20 interrupts before
            // the next character starts.
            if (chord->shift) out.push_back({t, Event::KeyDown, Key::LShift});
            out.push_back({t, Event::KeyDown, chord->key});
            out.push_back({t + HOLD, Event::KeyUp, chord->key});
            if (chord->shift) out.push_back({t + HOLD, Event::KeyUp, Key::LShift});
        }
        return "";
    }
    if (verb == "mouse") {
        const std::string_view xs = word(rest), ys = word(rest);
        int16_t dx = 0, dy = 0;
        if (xs.empty() || ys.empty()) return "mouse needs DX and DY, in mickeys";
        // Reading into int16_t enforces the range. The message reads DX a second time to tell
        // which of the two words is wrong.
        if (!number(xs, dx) || !number(ys, dy))
            return "mouse motion " + quoted(number(xs, dx) ? ys : xs) +
                   " is not a whole number from -32768 to 32767";
        if (!only_space(rest)) return "unexpected " + quoted(word(rest)) + " after the motion";
        Event e{tick, Event::Mouse};
        e.dx = dx;
        e.dy = dy;
        out.push_back(e);
        return "";
    }
    if (verb == "press" || verb == "release" || verb == "click") {
        const std::string_view b = word(rest);
        if (b.empty()) return std::string(verb) + " needs a button, left or right";
        uint16_t mask = 0;
        if (b == "left")
            mask = 1;
        else if (b == "right")
            mask = 2;
        else
            return "unknown button " + quoted(b) + " (left or right)";
        if (!only_space(rest)) return "unexpected " + quoted(word(rest)) + " after the button";
        auto ev = [&](uint64_t t, Event::Kind k) {
            Event e{t, k};
            e.button = mask;
            return e;
        };
        if (verb == "press") {
            out.push_back(ev(tick, Event::Press));
        } else if (verb == "release") {
            out.push_back(ev(tick, Event::Release));
        } else {
            if (!later(HOLD)) return "the tick is too large";
            out.push_back(ev(tick, Event::Press));
            out.push_back(ev(tick + HOLD, Event::Release));
        }
        return "";
    }
    if (verb == "close") {
        if (!only_space(rest)) return "unexpected " + quoted(word(rest)) + " after close";
        out.push_back({tick, Event::Close});
        return "";
    }
    return "unknown verb " + quoted(verb) +
           " (down, up, key, type, mouse, press, release, click or close)";
}

// Stops at the first bad line and returns no events with it. Sorting is needed even when the lines
// are in order: a key at tick 100 goes up at 120, after an event that the next line sets at 110.
Script parse(std::string_view text, size_t max_events) {
    Script s;
    unsigned line_number = 0;
    for (size_t pos = 0; pos < text.size();) {
        line_number++;
        const std::string_view line = next_line(text, pos);
        size_t first = 0;
        while (first < line.size() && is_space(line[first])) first++;
        if (first == line.size() || line[first] == '#') continue;
        std::string what = parse_event(line, s.events, max_events);
        // Verbs other than type add at most two events, so counting after the line is enough for
        // them; type counts ahead for itself.
        if (what.empty() && s.events.size() > max_events) what = too_many(max_events);
        if (!what.empty()) {
            s.events.clear();
            s.error_line = line_number;
            s.error = what;
            return s;
        }
    }
    // Events are played in the order of their ticks; those of one tick in the
    // order the script gives them.
    std::stable_sort(s.events.begin(), s.events.end(),
                     [](const Event& a, const Event& b) { return a.tick < b.tick; });
    return s;
}

// Stops at the first event still to come, so the events must be sorted by tick. If the clock
// jumped, all that fell due are delivered in one call, and next_ keeps any from being delivered
// twice.
void Player::play(Target& m, uint64_t now) {
    while (next_ < events_.size() && events_[next_].tick <= now) {
        const Event& e = events_[next_++];
        switch (e.kind) {
        case Event::KeyDown:
            m.key_down(e.key);
            break;
        case Event::KeyUp:
            m.key_up(e.key);
            break;
        case Event::Mouse:
            m.move_mouse(e.dx, e.dy);
            break;
        case Event::Press:
            // The target is given the state of both buttons, not the change: right pressed while
            // left is held sends 3, and releasing left then sends 2.
            buttons_ |= e.button;
            m.set_buttons(buttons_);
            break;
        case Event::Release:
            buttons_ &= static_cast<uint16_t>(~e.button);
            m.set_buttons(buttons_);
            break;
        case Event::Close:
            m.request_close();
            break;
        }
    }
}

} // namespace quelm::script
