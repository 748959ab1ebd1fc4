// Proving a replay: the run played again on a fresh headless machine, and
// what the game did held against what the replay and its file name claim.
// quelm-sim --verify and the board both judge a replay here, in the same
// steps and the same words: the reader's, then before_play(), then the play,
// then judge(). prove() takes them all; quelm-sim, which plays with its own
// captures, takes the two checks around its play.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game.h"
#include "machine/headless/headless.h"
#include "machine/replay/replay.h"
#include "machine/replay/replay_machine.h"

namespace quelm::verify {

// Runs the game's program until it ends itself or the machine's tick limit
// stops it; the trace says which. True when it ended itself, with its code.
bool run(Game& game, HeadlessMachine& m, const std::vector<const char*>& argv, int& code);

// The file name's claim ("...-SCORE-INITIALS.replay") held against the best
// hall-of-fame entry the played-back run made.
struct NameCheck {
    bool claimed = false; // the name claims an entry
    // ... with something that is no score where the score goes (a sign, a
    // blank, more than 32 bits): refused as it stands, before any play.
    bool malformed = false;
    HallOfFameClaim named;
    bool entered = false; // a game of the run entered the hall of fame
    HallOfFameClaim best;
    bool holds() const;
};
// What the name claims, before anything is played.
NameCheck read_name(const std::string& file);
NameCheck check_name(const PlaybackMachine& pb, const std::string& file);
// Why a malformed claim is refused.
inline constexpr const char* NOT_A_SCORE = "the file name's claim is not a score";

// What proving a replay may cost. Machine time is bounded by the replay
// itself (it is played to where the recorded run got), which the reader holds
// within replay::MAX_TICKS; a prover may bound it lower. The wall time
// bounds a replay that is slow to compute.
struct Bounds {
    uint64_t max_ticks = replay::MAX_TICKS;
    std::chrono::milliseconds wall{10000};
};

// A hall-of-fame entry of a proven run.
struct Entry {
    HallOfFameClaim claim;
    unsigned game = 0; // 1 for the run's first game
    uint64_t over = 0; // the tick of its game's game over, before any initials
};

struct Verdict {
    enum Status { Proven, Unreadable, TooLong, TooSlow, Wrong };
    Status status = Unreadable;
    // Why it is refused: "FILE:LINE: reason", or "FILE: reason".
    std::string reason;
    replay::Replay replay; // the header's answers, for what a board keeps
    std::vector<uint32_t> scores;
    std::vector<Entry> entries;
    uint64_t ticks = 0; // machine time played
    bool ok() const { return status == Proven; }
};

// A replay refused before any of it is played.
struct Refusal {
    Verdict::Status status = Verdict::Wrong; // Wrong or TooLong
    std::string reason;                      // without the file's name
};
// What is wrong with a replay the reader took, before it is played, in the
// order it is looked for: a claim in the file name that is no score, a daily
// challenge not of its day, a run longer than the bound. nullopt when
// nothing is.
std::optional<Refusal> before_play(const replay::Replay& r, const std::string& file,
                                   const Bounds& bounds = {});
// What is wrong with a run played back to its end: where the game went
// another way than the recorded run, how it ended, then the file name's claim
// held against its entries. Empty when nothing is; no reason holds the file's
// name.
std::vector<std::string> judge(const PlaybackMachine& pb, const std::string& file);

// Reads the replay, plays it and judges it; `file` names it in the reasons
// and holds the claim of its name.
Verdict prove(std::string_view text, const std::string& file, const Bounds& bounds = {});

// 5230 as "5,230", as the reasons show scores.
using replay::grouped;

} // namespace quelm::verify
