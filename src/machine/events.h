// What the game tells its machine has happened.
//
// The DOS game told nobody: it drew, played and saved. A machine here acts on
// a few of its moments: the recorder writes down how far a run got and which
// hall-of-fame entry it made, the verifier counts the games and their claims,
// the page keeps its replay and knows when initials may be asked for, and the
// bands say how the sound was switched. Each moment is a type of its own, so
// a machine that acts on one is checked by the compiler against what the
// game sends; the trace (capture/trace.h) writes every one of them down as a
// JSON line, and only it knows their names there.
#pragma once

#include <cstdint>
#include <variant>

namespace quelm::event {

// The program read its command line and is about to start.
struct Start {
    uint8_t use_mouse;
    uint16_t mouse_speed;
    uint8_t pc_sound;
    uint8_t sound_on; // 0: the run starts silent (-SN)
    const char* score_file;
};

// A round was set up (round 0: the title's attack).
struct Round {
    uint16_t round, level, level2, bonus_rate;
    uint8_t three_base_mode;
};

// A round ended with the round loop's result (ROUND_OVER, ROUND_ABANDON, ...).
struct RoundEnd {
    uint16_t round;
    uint8_t result;
};

// One pass of the round loop, after it drew: what tests watch the game by.
struct Frame {
    uint16_t round, count1;
    unsigned active;
    uint8_t icbmnum, abmnum, burstnum, bmbrnum, smartnum;
    uint32_t score, hi_score;
    uint8_t citynum, basenum, stick, keystat, keydata;
};

// The round's tally is done.
struct Tally {
    uint16_t round;
    uint32_t score;
    uint8_t citynum, bonus_city;
};

// The score file was read: found, or not (and then whether it was there but
// could not be read, so that it is never written over).
struct HofLoad {
    bool found;
    uint8_t unreadable;
};

// The game is over with its score; a hall-of-fame entry may follow.
struct GameOver {
    uint16_t round;
    uint32_t score;
};

// A game took a place in the hall of fame, and its table was written (saved)
// or not.
struct HofEntry {
    uint8_t place;
    uint32_t score;
    uint8_t saved;
};

// The machine's own: a speaker or FM card write (for sound traces), and how
// a run ended: by the game's exit with its code, or stopped from outside.
struct Speaker {
    uint16_t divisor;
    bool on;
};
struct Fm {
    uint8_t reg, val;
};
struct Exit {
    int code;
};
struct Stop {};

} // namespace quelm::event

namespace quelm {

using GameEvent = std::variant<event::Start, event::Round, event::RoundEnd, event::Frame,
                               event::Tally, event::HofLoad, event::GameOver, event::HofEntry,
                               event::Speaker, event::Fm, event::Exit, event::Stop>;

} // namespace quelm
