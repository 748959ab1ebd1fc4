// libFuzzer: a replay as a stranger might send it, whatever its bytes. It is
// either refused with one printable line that names what is wrong, or read
// within its bounds and played back; the playback is stopped after a few
// seconds of machine time, which is where nearly every answer the game asks
// for is given (the date, the seed, the mouse driver, the score file).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game.h"
#include "machine/headless/headless.h"
#include "machine/headless/verify.h"
#include "machine/host/host.h"
#include "machine/replay/replay.h"
#include "machine/replay/replay_machine.h"

using namespace quelm;

namespace {

constexpr uint64_t PLAYED = 4096; // interrupts of machine time an input is played for

bool printable(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

bool in_order(const std::vector<replay::Input>& v) {
    return std::is_sorted(v.begin(), v.end(), [](const replay::Input& a, const replay::Input& b) {
        return a.tick < b.tick;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    replay::Parsed p = replay::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!p.ok()) {
        if (p.error.empty() || !printable(host::printable(p.message("f")))) std::abort();
        return 0;
    }
    const replay::Replay& r = p.replay;
    // Within its bounds, and in the order the reader promises.
    if (r.last_tick > replay::MAX_TICKS || r.play_until() > replay::MAX_TICKS) std::abort();
    if (r.ended && r.end_tick != r.last_tick) std::abort();
    if (!in_order(r.events) || !in_order(r.chars) || !in_order(r.motions) || !in_order(r.buttons))
        std::abort();
    if (p.cut_line != 0 && p.cut_message("f").empty()) std::abort();

    HeadlessMachine m;
    m.tick_limit = std::min(r.play_until(), PLAYED);
    PlaybackMachine pb(
        m, [&m] { return m.now(); }, std::move(p.replay));
    std::vector<const char*> argv{"quelm"};
    for (const std::string& a : pb.replay().args) argv.push_back(a.c_str());
    Game g(pb);
    try {
        g.prog.main(static_cast<int>(argv.size()), argv.data());
    } catch (const ProcessExit&) {
    } catch (const RunStopped&) {
    }
    if (m.now() > m.tick_limit) std::abort();
    const verify::NameCheck n = verify::check_name(pb, "20261222-083233-100-AB.replay");
    if (!n.claimed || n.malformed || n.named.score != 100) std::abort();
    for (const std::string& w : pb.check())
        if (w.empty() || !printable(w)) std::abort();
    return 0;
}
