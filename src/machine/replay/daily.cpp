/*
 * Turns a day into the daily challenge's seed and its text, and holds a replay's first seed and
 * first date against the day it names.
 */
#include "machine/replay/daily.h"

#include <cstdio>

#include "machine/pc/civil_time.h"

namespace quelm::replay {

uint32_t daily_seed(const LocalTime& day) {
    return static_cast<uint32_t>(day.year * 10000 + day.month * 100 + day.day);
}

std::string day_text(const LocalTime& day) {
    char buf[16];
    // The remainders keep the year to four digits and month and day to two, so a calendar date is
    // ten characters and fits buf.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", day.year % 10000, day.month % 100,
                  day.day % 100);
    return buf;
}

std::string daily_wrong(const Replay& r) {
    if (r.daily.empty()) return "";
    // The reader has held the day to a date of the calendar.
    const LocalTime day = *parse_civil_time(r.daily + " 00:00:00");
    const uint32_t seed = daily_seed(day);
    if (r.seeds.empty() || r.seeds.front() != seed)
        return "the daily challenge of " + r.daily + " is seeded " + std::to_string(seed) +
               ", this run " + (r.seeds.empty() ? "never" : std::to_string(r.seeds.front()));
    // Only the first date is compared, so a run that passes midnight still counts for its day.
    if (r.dates.empty() || day_text(r.dates.front()) != r.daily)
        return "the daily challenge of " + r.daily + " was played on " +
               (r.dates.empty() ? "no day" : day_text(r.dates.front()));
    return "";
}

} // namespace quelm::replay
