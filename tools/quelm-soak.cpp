// quelm-soak: many seeded games with random input, one after another in one
// process, sharing one score file (gone again before every fourth run). Built
// in every build; it is meant for the sanitizer build, where any memory or
// undefined-behaviour fault ends it:
//
//   build/asan/quelm-soak --games 200 [--seed S] [--minutes M] [--folder DIR]
//
// After every game the score file must be one whole table (140 bytes) with
// nothing left beside it. Exit status 0 when every game held, 1 when one did
// not, 2 for a bad command line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "game.h"
#include "machine/headless/headless.h"
#include "machine/pc/pckeyboard.h"

using namespace quelm;
using pckeyboard::Key;
namespace fs = std::filesystem;

namespace {

// Counts what the game did, from what it tells its machine.
class SoakMachine : public HeadlessMachine {
public:
    unsigned rounds = 0, overs = 0, entries = 0, saved = 0;
    void tell(const GameEvent& e) override {
        if (const auto* round = std::get_if<event::Round>(&e); round && round->round > 0) rounds++;
        if (std::holds_alternative<event::GameOver>(e)) overs++;
        if (const auto* entry = std::get_if<event::HofEntry>(&e)) {
            entries++;
            if (entry->saved) saved++;
        }
    }
};

// The keys a player presses, most often those of play; the pause's keys come
// seldom (Esc on the title ends the program; with the control key, R, D,
// N, U and S abandon, quit, cheat).
const Key PLAY_KEYS[] = {Key::S,    Key::D,     Key::F,        Key::Up,     Key::Down,
                         Key::Left, Key::Right, Key::Space,    Key::LShift, Key::Enter,
                         Key::A,    Key::B,     Key::Backspace};
const Key RARE_KEYS[] = {Key::Esc, Key::LCtrl, Key::R, Key::Tab};
// A cheat bars the hall of fame for the rest of the run: only every fourth
// seed plays them.
const Key CHEAT_KEYS[] = {Key::Esc, Key::LCtrl, Key::N, Key::U, Key::D0, Key::D5};

struct Outcome {
    bool exited = false;
    uint64_t ticks = 0;
    unsigned rounds = 0, overs = 0, entries = 0, saved = 0;
};

// One run of the program on a fresh machine, until it ends or `ticks` pass.
Outcome play_one(const std::string& program, uint32_t seed, uint64_t ticks) {
    SoakMachine m;
    m.program = program;
    m.console_out = nullptr; // the game's console text is kept, not shown
    std::mt19937 rng(seed);
    const bool cheats = seed % 4 == 3;
    m.have_seed = true;
    m.seed = seed;
    m.start_time =
        LocalTime{2026, 1 + static_cast<int>(seed % 12), 1 + static_cast<int>(seed % 28), 12, 0, 0};
    m.tick_limit = ticks;
    std::vector<Key> held;
    uint16_t buttons = 0;
    m.on_tick = [&](uint64_t) {
        const unsigned roll = rng() % 1000;
        if (roll < 25) {
            const bool rare = rng() % 400 == 0;
            const Key k = !rare    ? PLAY_KEYS[rng() % std::size(PLAY_KEYS)]
                          : cheats ? CHEAT_KEYS[rng() % std::size(CHEAT_KEYS)]
                                   : RARE_KEYS[rng() % std::size(RARE_KEYS)];
            m.key_down(k);
            held.push_back(k);
        } else if (roll < 50 && !held.empty()) {
            const size_t i = rng() % held.size();
            m.key_up(held[i]);
            held.erase(held.begin() + static_cast<long>(i));
        } else if (roll < 70) {
            m.move_mouse(static_cast<int>(rng() % 81) - 40, static_cast<int>(rng() % 81) - 40);
        } else if (roll < 75) {
            buttons = static_cast<uint16_t>(rng() % 4);
            m.set_buttons(buttons);
        }
    };
    Outcome o;
    {
        Game g(m);
        std::vector<const char*> argv{"quelm"};
        if (seed % 3 == 1) argv.push_back("-SA");
        if (seed % 5 == 2) argv.push_back("-K");
        try {
            g.prog.main(static_cast<int>(argv.size()), argv.data());
        } catch (const ProcessExit&) {
            o.exited = true;
        } catch (const RunStopped&) {
        }
    }
    o.ticks = m.now();
    o.rounds = m.rounds;
    o.overs = m.overs;
    o.entries = m.entries;
    o.saved = m.saved;
    return o;
}

[[noreturn]] void usage(const char* what) {
    std::fprintf(stderr,
                 "quelm-soak: %s\nUsage: quelm-soak --games N [--seed S] [--minutes M] "
                 "[--folder DIR]\n",
                 what);
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    unsigned long games = 0, first_seed = 1, minutes = 10;
    std::string folder;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (i + 1 >= argc) usage(("unknown option or missing value: " + a).c_str());
        char* end = nullptr;
        const char* v = argv[++i];
        if (a == "--folder") {
            folder = v;
            continue;
        }
        const unsigned long n = std::strtoul(v, &end, 10);
        if (!*v || *end) usage(("not a number: " + std::string(v)).c_str());
        if (a == "--games")
            games = n;
        else if (a == "--seed")
            first_seed = n;
        else if (a == "--minutes")
            minutes = n;
        else
            usage(("unknown option " + a).c_str());
    }
    if (games == 0) usage("--games N is needed");
    const bool own_folder = folder.empty();
    if (own_folder) folder = fs::temp_directory_path() / ("quelm-soak-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string score_file = folder + "/quelm.SCR";

    const auto start = std::chrono::steady_clock::now();
    unsigned long exits = 0, faults = 0;
    uint64_t machine_ticks = 0;
    unsigned long rounds = 0, overs = 0, entries = 0, saved = 0;
    for (unsigned long k = 0; k < games; k++) {
        const auto seed = static_cast<uint32_t>(first_seed + k);
        // The table fills with the best games and then takes few more: every
        // fourth run starts without one, so that saves keep coming.
        if (seed % 4 == 0) fs::remove(score_file);
        const Outcome o = play_one(folder + "/quelm", seed, 1024ull * 60 * minutes);
        machine_ticks += o.ticks;
        rounds += o.rounds;
        overs += o.overs;
        entries += o.entries;
        saved += o.saved;
        exits += o.exited ? 1 : 0;
        std::error_code ec;
        const bool file_ok =
            !fs::exists(score_file, ec) || fs::file_size(score_file, ec) == HOF_BYTES;
        bool left = false;
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.path().extension() == ".tmp") left = true;
        if (!file_ok || left) {
            std::fprintf(stderr, "quelm-soak: seed %u: %s\n", seed,
                         !file_ok ? "the score file is not a whole table"
                                  : "a temporary file was left beside the score file");
            faults++;
        }
    }
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("quelm-soak: %lu games (seeds %lu to %lu), %.1f minutes of machine time in %.1f s; "
                "%lu rounds, %lu games over, %lu hall-of-fame entries (%lu saved), %lu ended by "
                "the player; "
                "%lu faults\n",
                games, first_seed, first_seed + games - 1,
                static_cast<double>(machine_ticks) / 1024 / 60, secs, rounds, overs, entries, saved,
                exits, faults);
    if (own_folder) fs::remove_all(folder);
    return faults == 0 ? 0 : 1;
}
