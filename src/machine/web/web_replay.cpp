// The recorder's file on the page, and the page's import of replay files
// (web_files.js), which reads each with the game's own reader before it keeps
// any.
#include "machine/web/web_replay.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "machine/replay/replay.h"
#include "machine/replay/replay_name.h"

namespace quelm {

replay::LineSink page_replay_sink(std::FILE* file) {
    return [file](std::string_view lines) {
        return std::fwrite(lines.data(), 1, lines.size(), file) == lines.size() &&
               std::fflush(file) == 0;
    };
}

} // namespace quelm

using namespace quelm;

namespace {

// A stored replay's name is a storage item's, a download's and part of the
// page's address (?replay=stored:NAME): letters, digits, '.', '_' and '-',
// so that it can be no path and needs no escaping anywhere.
bool storable_name(std::string_view base) {
    return base.ends_with(".replay") && std::all_of(base.begin(), base.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-';
           });
}

} // namespace

// Plain functions of the module, called by the page while the game's main
// may be asleep in idle(): neither sleeps.
extern "C" {

// Why the replay file `name` (as the import names it, a zip's folders and
// all), `size` bytes at `data`, is not one the page can keep: "NAME:LINE:
// why" as the game's reader says it, a cut file too; "" when it is good.
const char* quelm_replay_check(const char* name, const uint8_t* data, size_t size) {
    static std::string said;
    const std::string file = name;
    const std::string base = replay::neutral_name(file);
    if (!storable_name(base)) {
        said = file + ": not a replay's name";
        return said.c_str();
    }
    const replay::Parsed p =
        replay::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    said = !p.ok() ? p.message(file) : p.cut_message(file);
    return said.c_str();
}

// Whether a replay's name shows a hall-of-fame entry (-SCORE-INITIALS): such
// a run is kept for good.
int quelm_replay_claimed(const char* name) {
    replay::FileName f;
    return replay::parse_file_name(name, f) && f.claimed && !f.bad_claim ? 1 : 0;
}
}
