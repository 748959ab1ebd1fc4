/*
 * Takes replay file names apart and builds them: the start time, a run number where several share
 * a second, and for a claimed file its score and initials. A name of the wrong shape is refused,
 * while odd digits or a malformed claim are reported in flags.
 */
#include "machine/replay/replay_name.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace quelm::replay {

namespace {

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool parse_file_name(const std::string& path, FileName& name) {
    std::string_view n = path;
    n.remove_prefix(n.find_last_of('/') + 1); // none: npos + 1 is 0
    const std::string_view ext = ".replay";
    if (!n.ends_with(ext)) return false;
    n.remove_suffix(ext.size());
    // Eight digits, a dash and six digits make 15, which keeps the fixed positions below inside
    // the name.
    if (n.size() < 15 || n[8] != '-') return false;
    FileName f;
    f.start = n.substr(0, 15);
    bool digits = all_digits(n.substr(0, 8)) && all_digits(n.substr(9, 6));
    size_t at = 15;
    if (at < n.size() && n[at] == '_') {
        // For "_2-5000-AB_" after the start, run is "2" and at moves to the dash before 5000.
        // Without a dash the run takes the rest.
        const size_t end = std::min(n.find('-', at), n.size());
        const std::string run(n.substr(at + 1, end - at - 1));
        digits = digits && all_digits(run);
        f.run = std::strtoul(run.c_str(), nullptr, 10);
        at = end;
    }
    if (at < n.size()) {
        if (n[at] != '-') return false;
        // A claim: -SCORE-INITIALS. Anything else after the start is a claim
        // that is no score, which --verify refuses rather than passes over.
        f.claimed = true;
        const size_t dash = n.find('-', at + 1);
        const std::string_view score = n.substr(
            at + 1, dash == std::string_view::npos ? std::string_view::npos : dash - at - 1);
        uint32_t value = 0;
        const auto [end, err] = std::from_chars(score.data(), score.data() + score.size(), value);
        // from_chars would accept "12x" as 12, hence all_digits; err catches a score too large for
        // 32 bits.
        if (dash != std::string_view::npos && all_digits(score) && err == std::errc()) {
            f.claim.score = value;
            f.claim.initials = n.substr(dash + 1);
        } else {
            f.bad_claim = true;
        }
    }
    f.as_written = digits;
    // Assigned last, so a refused name leaves the caller's value alone.
    name = std::move(f);
    return true;
}

std::string file_name_initials(const std::string& initials) {
    // One character for one: a slash or a lowercase letter becomes an underscore and the length
    // stays.
    std::string s;
    for (const char c : initials)
        s.push_back((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_');
    return s;
}

std::string run_stem(const LocalTime& start, unsigned n) {
    char stem[48];
    std::snprintf(stem, sizeof stem, "%04d%02d%02d-%02d%02d%02d", start.year, start.month,
                  start.day, start.hour, start.minute, start.second);
    return n <= 1 ? stem : std::string(stem) + "_" + std::to_string(n);
}

std::string claimed_file_name(const std::string& stem, const HallOfFameClaim& c) {
    return stem + "-" + std::to_string(c.score) + "-" + file_name_initials(c.initials) + ".replay";
}

} // namespace quelm::replay
