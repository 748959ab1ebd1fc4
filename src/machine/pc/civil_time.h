// Dates and times of the calendar: read from text, and counted in seconds.
//
// A run's start time comes from outside (quelm-sim --clock, the page's
// &clock=) and a replay's dates from a file, so each is read by the one
// parser here, in whatever machine runs: a date the calendar does not have
// (2024-02-31) is refused, never rolled over into the next month.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "machine/machine.h"

namespace quelm {

// "YYYY-MM-DD HH:MM:SS", every field its full count of digits; a T may stand
// for the blank (ISO 8601's form, which a page's address carries). The date
// must be one the calendar has (February 29 only in a leap year) and the time
// one of the day; second 60 is a leap second, which a clock that knows them
// shows.
std::optional<LocalTime> parse_civil_time(std::string_view text);

// The years the PC's clock keeps: DOS dates run from 1980 to 2099.
constexpr int kFirstPcYear = 1980, kLastPcYear = 2099;

// A date and time a run may start at: parse_civil_time's, within the PC's
// years and without a leap second (the PC's clock has none).
std::optional<LocalTime> parse_pc_clock(std::string_view text);

// Seconds since 1970 of a civil date and time, taken as it stands (no zone),
// and back.
int64_t civil_to_seconds(const LocalTime& t);
LocalTime seconds_to_civil(int64_t s);

} // namespace quelm
