/*
 * Turns one game event into one line of JSON on an open stdio stream. write_trace_line() visits
 * the event's variant with a Writer, whose overload for that type picks the keys and values;
 * line() prints the object around them, and json_string() escapes the text values. Nothing is kept
 * between calls, so the lines stand in the order of the calls.
 */
#include "machine/capture/trace.h"

#include <initializer_list>

namespace quelm {

namespace {

// One named value of a line: a number, or a string when `text` is set.
struct Field {
    // Printed between quotes without escaping, so a key has to be plain text.
    const char* key;
    // Wide enough for the events' unsigned 32-bit scores: a narrower signed type would make the
    // braced lists below narrowing errors.
    long long value;
    const char* text = nullptr;
};

void json_string(std::FILE* f, const char* s) {
    std::fputc('"', f);
    for (; *s; s++) {
        const auto c = static_cast<unsigned char>(*s);
        if (c == '"' || c == '\\')
            std::fprintf(f, "\\%c", c);
        else if (c < 0x20)
            std::fprintf(f, "\\u%04x", c);
        else
            std::fputc(c, f);
    }
    std::fputc('"', f);
}

// Each field brings its own leading comma, so an empty list still closes properly:
// {"ev":"stop","tick":5}.
void line(std::FILE* f, uint64_t tick, const char* name, std::initializer_list<Field> fields) {
    std::fprintf(f, "{\"ev\":\"%s\",\"tick\":%llu", name, static_cast<unsigned long long>(tick));
    for (const Field& field : fields) {
        std::fprintf(f, ",\"%s\":", field.key);
        if (field.text)
            json_string(f, field.text);
        else
            std::fprintf(f, "%lld", field.value);
    }
    std::fputs("}\n", f);
}

// Each event's name and fields, in the order the trace has always had them:
// tools and tests read these lines.
struct Writer {
    std::FILE* f;
    uint64_t t;

    void operator()(const event::Start& e) const {
        // A null score_file leaves the field's text null, so the number 0 is written in its place.
        line(f, t, "start",
             {{"use_mouse", e.use_mouse},
              {"mouse_speed", e.mouse_speed},
              {"pc_sound", e.pc_sound},
              {"sound_on", e.sound_on},
              {"score_file", 0, e.score_file}});
    }
    void operator()(const event::Round& e) const {
        line(f, t, "round",
             {{"round", e.round},
              {"level", e.level},
              {"level2", e.level2},
              {"bonus_rate", e.bonus_rate},
              {"three_base_mode", e.three_base_mode}});
    }
    void operator()(const event::RoundEnd& e) const {
        line(f, t, "round_end", {{"round", e.round}, {"result", e.result}});
    }
    void operator()(const event::Frame& e) const {
        line(f, t, "frame",
             {{"round", e.round},
              {"count1", e.count1},
              {"active", e.active},
              {"icbmnum", e.icbmnum},
              {"abmnum", e.abmnum},
              {"burstnum", e.burstnum},
              {"bmbrnum", e.bmbrnum},
              {"smartnum", e.smartnum},
              {"score", e.score},
              {"hi_score", e.hi_score},
              {"citynum", e.citynum},
              {"basenum", e.basenum},
              {"stick", e.stick},
              {"keystat", e.keystat},
              {"keydata", e.keydata}});
    }
    void operator()(const event::Tally& e) const {
        line(f, t, "tally",
             {{"round", e.round},
              {"score", e.score},
              {"citynum", e.citynum},
              {"bonus_city", e.bonus_city}});
    }
    void operator()(const event::HofLoad& e) const {
        // The line has two shapes: "unreadable" appears only when "found" is 0, so a reader cannot
        // count on the key.
        if (e.found)
            line(f, t, "hof_load", {{"found", 1}});
        else
            line(f, t, "hof_load", {{"found", 0}, {"unreadable", e.unreadable}});
    }
    void operator()(const event::GameOver& e) const {
        line(f, t, "game_over", {{"round", e.round}, {"score", e.score}});
    }
    void operator()(const event::HofEntry& e) const {
        line(f, t, "hof_entry", {{"place", e.place}, {"score", e.score}, {"saved", e.saved}});
    }
    void operator()(const event::Speaker& e) const {
        line(f, t, "speaker", {{"divisor", e.divisor}, {"on", e.on}});
    }
    void operator()(const event::Fm& e) const {
        line(f, t, "fm", {{"reg", e.reg}, {"val", e.val}});
    }
    void operator()(const event::Exit& e) const { line(f, t, "exit", {{"code", e.code}}); }
    void operator()(const event::Stop&) const { line(f, t, "stop", {}); }
};

} // namespace

void write_trace_line(std::FILE* f, uint64_t tick, const GameEvent& e) {
    // std::visit needs an overload for every type in GameEvent, so an event added there does not
    // compile until Writer has one.
    std::visit(Writer{f, tick}, e);
}

} // namespace quelm
