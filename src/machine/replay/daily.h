// The daily challenge: a game seeded from the local date instead of the time
// of day, so that everyone who plays it that day meets the same attack
// waves. Its seed is the date read as a number (20261225); a replay of one
// says so in its header ("daily YYYY-MM-DD"), and is proven only with its
// day's seed, played on its day. The window's --daily, the page's &daily=1,
// quelm-sim --daily and the board all take it from here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "machine/machine.h"
#include "machine/replay/replay.h"
#include "machine/replay/replay_machine.h"

namespace quelm::replay {

uint32_t daily_seed(const LocalTime& day);
std::string day_text(const LocalTime& day); // "YYYY-MM-DD"

// What is wrong with a daily challenge's replay before it is played: a seed
// not its day's, or a day it was not played on; "" when nothing is (or it is
// no daily challenge).
std::string daily_wrong(const Replay& r);

} // namespace quelm::replay

namespace quelm {

// The daily challenge's machine: the game's random generator seeded from the
// day given instead of the time of day; everything else passes through.
class DailyMachine : public PassThroughMachine {
public:
    DailyMachine(Machine& inner, std::function<uint64_t()> now, const LocalTime& day)
        : PassThroughMachine(inner, std::move(now)), day_(day) {}
    uint32_t seed_time() override { return replay::daily_seed(day_); }
    // The day as a replay's header names it.
    std::string day() const { return replay::day_text(day_); }

private:
    LocalTime day_;
};

} // namespace quelm
