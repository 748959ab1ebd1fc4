/*
 * Checks a date text against a fixed form before reading its digits, and converts between calendar
 * fields and a signed count of seconds. Both conversions count in years that begin in March and in
 * eras of 400 years, so the leap day falls at the end of a year and needs no case of its own.
 */
#include "machine/pc/civil_time.h"

namespace quelm {

namespace {

bool leap_year(int y) {
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

int days_in_month(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap_year(y) ? 29 : kDays[m - 1];
}

// The number the digits text[at, at + n) write.
int digits(std::string_view text, size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; i++) v = v * 10 + (text[i] - '0');
    return v;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is shifted first to round down: year -1
    // gives era -1 and year 399 of that era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The last number is the day count of 1970-01-01 itself: era 4, year 369 and day 306 make
    // 584388 + 135080 = 719468, so that date gives 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

} // namespace

std::optional<LocalTime> parse_civil_time(std::string_view text) {
    // '9' stands for any digit; the blank for a blank or a T.
    static constexpr std::string_view kForm = "9999-99-99 99:99:99";
    // The equal length keeps every index below inside the text.
    if (text.size() != kForm.size()) return std::nullopt;
    for (size_t i = 0; i < kForm.size(); i++) {
        const char c = text[i];
        const bool fits = kForm[i] == '9'   ? c >= '0' && c <= '9'
                          : kForm[i] == ' ' ? c == ' ' || c == 'T'
                                            : c == kForm[i];
        if (!fits) return std::nullopt;
    }
    LocalTime t;
    t.year = digits(text, 0, 4);
    t.month = digits(text, 5, 2);
    t.day = digits(text, 8, 2);
    t.hour = digits(text, 11, 2);
    t.minute = digits(text, 14, 2);
    t.second = digits(text, 17, 2);
    // The month is tested before the day, because days_in_month indexes its table with it.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in_month(t.year, t.month) ||
        t.hour > 23 || t.minute > 59 || t.second > 60)
        return std::nullopt;
    return t;
}

std::optional<LocalTime> parse_pc_clock(std::string_view text) {
    const std::optional<LocalTime> t = parse_civil_time(text);
    if (!t || t->year < kFirstPcYear || t->year > kLastPcYear || t->second > 59)
        return std::nullopt;
    return t;
}

int64_t civil_to_seconds(const LocalTime& t) {
    // Second 60 simply counts on: 23:59:60 gives the same number as the next midnight.
    return days_from_civil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) *
               86400 +
           t.hour * 3600 + t.minute * 60 + t.second;
}

LocalTime seconds_to_civil(int64_t s) {
    // Rounds down, so that secs is never negative: -1 becomes day -1 and second 86399, which is
    // 1969-12-31 23:59:59.
    int64_t z = (s >= 0 ? s : s - 86399) / 86400;
    const int64_t secs = s - z * 86400;
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 is exact. The last term
    // matters only on the era's final day, 146096, which would otherwise land in year 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    LocalTime t;
    t.year = static_cast<int>(y + (m <= 2));
    t.month = static_cast<int>(m);
    t.day = static_cast<int>(d);
    t.hour = static_cast<int>(secs / 3600);
    t.minute = static_cast<int>(secs / 60 % 60);
    t.second = static_cast<int>(secs % 60);
    return t;
}

} // namespace quelm
