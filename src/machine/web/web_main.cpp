// QUELM in a web browser: the game on the browser machine.
//
// The page's address sets up the run, for players who share one and for the
// tests: ?seed=N&clock=YYYY-MM-DDTHH:MM:SS gives the run quelm-sim gives with
// --seed N --clock, &args=-SA the game's own options, &input=FILE a script
// in quelm-sim --input's form, &ticks=N the machine time to halt at (the
// picture then kept for a look), &trace=1 the game's events on the console,
// &fast=1 machine time as fast as the page goes (for tests of long runs),
// &fed=1 every input the game was fed on the console as input script lines,
// &replay=FILE a replay of this site to play, &record=0 no replay recorded,
// &live=URL a board's stream of a live run to watch.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game.h"
#include "machine/pc/civil_time.h"
#include "machine/replay/daily.h"
#include "machine/replay/replay.h"
#include "machine/replay/replay_machine.h"
#include "machine/replay/replay_name.h"
#include "machine/replay/viewer.h"
#include "machine/web/web_js.h"
#include "machine/web/web_machine.h"
#include "machine/web/web_replay.h"

using namespace quelm;

int main() {
    quelm_init();
    // The menu's "show my games live on the board", and whether it is on.
    const bool show_live = quelm_live_wanted() != 0;
    // The machine and the game are far larger than the stack; both live for
    // the whole page.
    auto machine = std::make_unique<WebMachine>();
    WebMachine& m = *machine;
    const double seed = quelm_param_number("seed", -1);
    if (seed >= 0 && seed <= 4294967295.0) {
        m.have_seed = true;
        m.seed = static_cast<uint32_t>(seed);
    }
    // The date and time quelm-sim --clock takes, read by the same code; a bad
    // one leaves the page on the real time.
    if (char* clock = quelm_param_text("clock")) {
        if (const std::optional<LocalTime> t = parse_pc_clock(clock))
            quelm_set_clock(static_cast<double>(civil_to_seconds(*t)));
        else
            quelm_warn((std::string("quelm: clock=") + clock +
                        " is not a date and time YYYY-MM-DDTHH:MM:SS from 1980 to 2099")
                           .c_str());
        std::free(clock);
    }
    const auto now = [&m] { return m.machine_time(); };
    // &daily=1: the day's challenge, as the desktop's --daily: seeded from
    // the date (the page's clock, or &clock=) instead of the time.
    std::unique_ptr<DailyMachine> daily;
    if (quelm_param_number("daily", 0) != 0)
        daily = std::make_unique<DailyMachine>(m, now, m.local_time());
    Machine& plays_on = daily ? static_cast<Machine&>(*daily) : m;
    const double ticks = quelm_param_number("ticks", 0);
    if (ticks > 0) m.stop_tick = static_cast<uint64_t>(ticks);
    m.tracing = quelm_param_number("trace", 0) != 0;
    m.set_fast(quelm_param_number("fast", 0) != 0);
    if (char* text = quelm_script()) {
        script::Script sc = script::parse(text);
        std::free(text);
        if (!sc.ok()) {
            std::fprintf(stderr, "quelm: the input script, line %u: %s\n", sc.error_line,
                         sc.error.c_str());
            quelm_ended(2, 0);
            return 2;
        }
        m.player = std::make_unique<script::Player>(std::move(sc.events));
    }

    std::vector<std::string> words;
    char* given = quelm_args();
    for (char* a = given; a && *a; a += std::strlen(a) + 1) words.emplace_back(a);
    std::free(given);

    // A replay given (&replay=URL) plays instead of the player; otherwise the
    // run is recorded, as the desktop records every run.
    std::unique_ptr<PlaybackMachine> playback;
    std::unique_ptr<RecordingMachine> recorder;
    static std::FILE* replay_file = nullptr; // open until the page ends
    char* replay_name = nullptr;
    if (char* text = quelm_replay_given(&replay_name)) {
        replay::Parsed p = replay::parse(text);
        std::free(text);
        const std::string name = replay_name ? replay_name : "replay";
        std::free(replay_name);
        if (!p.ok()) {
            std::fprintf(stderr, "quelm: %s\n", p.message(name).c_str());
            quelm_ended(2, 0);
            return 2;
        }
        words = p.replay.args;
        m.become_viewer(name, p.replay.length());
        playback = std::make_unique<PlaybackMachine>(m, now, std::move(p.replay));
        // The viewer's keys, as quelm-replay's, never reach the game. Esc
        // ends no viewing here: the page stays until it is left.
        playback->on_viewer_scan = [&m, keys = replay::ViewerKeys()](uint8_t scan) mutable {
            switch (keys.scan(scan)) {
            case replay::ViewerKeys::Pause:
                m.hold_clock(keys.paused());
                break;
            case replay::ViewerKeys::Speed:
                m.set_speed(keys.speed());
                break;
            default:
                break;
            }
        };
    } else if (char* live = quelm_param_text("live")) {
        // A live run: its header first, then the lines as the board relays
        // them, played as a replay that grows, a little behind the player.
        quelm_live_open(live);
        std::free(live);
        char* header = nullptr;
        while (!(header = quelm_live_header())) {
            if (char* end = quelm_live_end()) {
                std::fprintf(stderr, "quelm: %s\n", end);
                std::free(end);
                quelm_ended(2, 0);
                return 2;
            }
            quelm_sleep(50);
        }
        replay::Parsed p = replay::parse(header);
        std::free(header);
        if (!p.ok()) {
            std::fprintf(stderr, "quelm: %s\n", p.message("live").c_str());
            quelm_ended(2, 0);
            return 2;
        }
        words = p.replay.args;
        m.become_viewer("live", 0);
        playback = std::make_unique<PlaybackMachine>(m, now, std::move(p.replay));
        m.live_through = 0;
        m.live_feed = [&m, pb = playback.get(), said = false]() mutable {
            if (char* text = quelm_live_take()) {
                const std::string_view t(text);
                for (size_t pos = 0; pos < t.size();) {
                    const size_t nl = t.find('\n', pos);
                    // The board played every line it relays: one the reader
                    // refuses here is no stream of that board's.
                    if (const std::string why = pb->add_line(t.substr(pos, nl - pos));
                        !why.empty()) {
                        m.viewer_says("the stream is not a run: " + why);
                        m.live_feed = nullptr;
                        break;
                    }
                    pos = nl + 1;
                }
                std::free(text);
                if (!m.live_feed) return;
            }
            const replay::Replay& r = pb->replay();
            const uint64_t through =
                r.ended ? r.play_until() : static_cast<uint64_t>(quelm_live_through());
            m.live_through = std::max(m.live_through, through);
            m.set_viewer_length(r.ended ? r.end_tick : m.live_through);
            // How it ended is said once the viewer got there; a run that
            // stopped short stops here at once.
            if (char* end = said ? nullptr : quelm_live_end()) {
                if (!r.ended || m.machine_time() + 1 >= r.end_tick) {
                    m.viewer_says(end);
                    said = true;
                }
                std::free(end);
            }
        };
    } else if (quelm_param_number("record", 1) != 0) {
        // Named as the desktop names its runs' files, by when the run
        // started; a run of the same second takes the next number.
        const LocalTime t = m.local_time();
        unsigned n = 1;
        m.replay_stem = replay::run_stem(t, n);
        while (n < 99 && quelm_replay_taken(m.replay_stem.c_str()))
            m.replay_stem = replay::run_stem(t, ++n);
        m.replay_name = m.replay_stem + ".replay";
        m.replay_path = "/" + m.replay_name;
        replay_file = std::fopen(m.replay_path.c_str(), "wb");
        if (replay_file) {
            recorder = std::make_unique<RecordingMachine>(
                plays_on, now, page_replay_sink(replay_file), words, daily ? daily->day() : "");
            recorder->on_hall_of_fame = [&m](const HallOfFameClaim& c) { m.claim_replay(c); };
            // Shown live on the board, when the player turned that on.
            if (show_live) {
                recorder->tee([](std::string_view lines) {
                    quelm_live_lines(lines.data(), static_cast<long>(lines.size()));
                    return true;
                });
                m.send_live();
            }
        }
    }
    std::vector<const char*> args{"quelm"};
    for (const std::string& w : words) args.push_back(w.c_str());

    Machine& runs_on = playback   ? static_cast<Machine&>(*playback)
                       : recorder ? static_cast<Machine&>(*recorder)
                                  : plays_on;
    auto game = std::make_unique<Game>(runs_on);
    m.aim = {&game->base.aim_x, &game->base.aim_y, &game->key.mouse_speed};
    m.log_fed = quelm_param_number("fed", 0) != 0;
    game->prog.main(static_cast<int>(args.size()), args.data());
    return 0;
}
