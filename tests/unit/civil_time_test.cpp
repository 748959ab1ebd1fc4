// Dates and times read from text (a run's start, a replay's dates) and
// counted in seconds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "machine/pc/civil_time.h"

using namespace quelm;

namespace {

std::string shown(const std::optional<LocalTime>& t) {
    if (!t) return "refused";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t->year, t->month, t->day,
                  t->hour, t->minute, t->second);
    return buf;
}

TEST(CivilTime, ReadsOnlyDatesTheCalendarHasAndTheStartTimesThePcCanHold) {
    struct Case {
        std::string_view text;
        const char* civil; // what parse_civil_time reads, or "refused"
        bool pc;           // whether a run may start at it
    };
    const Case cases[] = {
        // The calendar: February 29 in leap years only, every month its length.
        {"2024-02-29 12:00:00", "2024-02-29 12:00:00", true},
        {"2023-02-29 12:00:00", "refused", false},
        {"2000-02-29 00:00:00", "2000-02-29 00:00:00", true}, // divisible by 400
        {"2100-02-29 00:00:00", "refused", false},            // by 100 only
        {"2024-02-31 12:00:00", "refused", false},
        {"2024-04-31 12:00:00", "refused", false},
        {"2024-04-30 12:00:00", "2024-04-30 12:00:00", true},
        {"2024-12-31 23:59:59", "2024-12-31 23:59:59", true},
        {"2024-00-10 12:00:00", "refused", false},
        {"2024-13-01 12:00:00", "refused", false},
        {"2024-01-00 12:00:00", "refused", false},
        {"2024-01-01 24:00:00", "refused", false},
        {"2024-01-01 12:60:00", "refused", false},
        {"2024-01-01 12:00:61", "refused", false},
        // A leap second is a civil time, but no PC clock's.
        {"2016-12-31 23:59:60", "2016-12-31 23:59:60", false},
        // The PC's years: 1980 to 2099.
        {"1979-12-31 23:59:59", "1979-12-31 23:59:59", false},
        {"1980-01-01 00:00:00", "1980-01-01 00:00:00", true},
        {"2099-12-31 23:59:59", "2099-12-31 23:59:59", true},
        {"2100-01-01 00:00:00", "2100-01-01 00:00:00", false},
        {"0000-01-01 00:00:00", "0000-01-01 00:00:00", false},
        // The page's address's form, a T between date and time.
        {"2024-03-01T12:34:56", "2024-03-01 12:34:56", true},
        // Anything but the form, every field its digits.
        {"", "refused", false},
        {"2024-3-1 12:00:00", "refused", false},
        {"2024-03-01 1:02:03", "refused", false},
        {" 2024-03-01 12:00:00", "refused", false},
        {"2024-03-01 12:00:00 ", "refused", false},
        {"2024-03-01  12:00:00", "refused", false},
        {"2024-03-0112:00:00", "refused", false},
        {"2024-03-01t12:00:00", "refused", false},
        {"2024-03-01 12:00:00Z", "refused", false},
        {"2024/03/01 12:00:00", "refused", false},
        {"+024-03-01 12:00:00", "refused", false},
        {"-024-03-01 12:00:00", "refused", false},
        {"20240-03-01 12:00:0", "refused", false},
        {"2024-03-01 12:00:0x", "refused", false},
        {std::string_view("2024-03-01\0"
                          "12:00:00",
                          19),
         "refused", false},
        {"yyyy-mm-dd hh:mm:ss", "refused", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown(parse_civil_time(c.text)), c.civil) << '"' << c.text << '"';
        const std::optional<LocalTime> pc = parse_pc_clock(c.text);
        EXPECT_EQ(pc.has_value(), c.pc) << '"' << c.text << '"';
        if (pc) {
            EXPECT_EQ(shown(pc), c.civil) << '"' << c.text << '"';
        }
    }
}

TEST(CivilTime, SecondsSince1970BothWays) {
    struct Case {
        LocalTime t;
        int64_t seconds;
    };
    const Case cases[] = {
        {{1970, 1, 1, 0, 0, 0}, 0},
        {{1969, 12, 31, 23, 59, 59}, -1},
        {{1980, 1, 1, 0, 0, 0}, 315532800},
        {{2024, 2, 29, 23, 59, 59}, 1709251199},
        {{2024, 3, 1, 12, 0, 0}, 1709294400},
        {{2099, 12, 31, 23, 59, 59}, 4102444799}, // past 32 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(civil_to_seconds(c.t), c.seconds) << shown(c.t);
        EXPECT_EQ(shown(seconds_to_civil(c.seconds)), shown(c.t)) << c.seconds;
    }
}

} // namespace
