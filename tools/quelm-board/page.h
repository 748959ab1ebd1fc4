// The board as web pages (page.cpp): the front page, with the best of all
// time and today's challenge, and a day's challenge of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store.h"

namespace quelm::board {

// A board's best as a page shows it: its entries, how many it holds, and
// its day ("YYYY-MM-DD"; empty: all of time).
struct Listing {
    std::string date;
    std::vector<Entry> entries;
    int64_t total = 0;
};

std::string escaped(std::string_view s);
// `before`: the days to link before today's, latest first; `live_now`: the
// runs being played now, as the live runs make it (live.h).
std::string page(const Listing& all, const Listing& today, const std::vector<std::string>& before,
                 bool watch, const std::string& live_now = "");
// `previous` and `next` (empty: none yet) the days beside it.
std::string day_page(const Listing& day, const std::string& previous, const std::string& next,
                     bool watch);

} // namespace quelm::board
