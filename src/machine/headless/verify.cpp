/*
 * Plays a recorded run again on a headless machine and decides whether it bears out what the
 * replay and its file name claim. prove() parses the text, lets before_play() turn down what can
 * be refused without playing, runs the game through a Witness, then hands the finished playback to
 * judge(). The checks return reasons without the file's name, and prove() puts it in front.
 */
#include "machine/headless/verify.h"

#include <cstring>
#include <functional>
#include <memory>

#include "machine/replay/daily.h"
#include "machine/replay/replay_name.h"

namespace quelm::verify {

// Only the two exceptions that end a run are caught here; any other, such as prove()'s OutOfTime,
// passes to the caller. code is written only when the program exits, so after a stop it keeps the
// caller's value.
bool run(Game& game, HeadlessMachine& m, const std::vector<const char*>& argv, int& code) {
    try {
        game.prog.main(static_cast<int>(argv.size()), argv.data());
    } catch (const ProcessExit& e) {
        code = e.code;
        m.tell(event::Exit{code});
        return true;
    } catch (const RunStopped&) {
        m.tell(event::Stop{});
    }
    return false;
}

bool NameCheck::holds() const {
    // A name that claims nothing always holds. Otherwise the best entry must match in both score
    // and initials, the latter compared in their file name form.
    return !claimed || (!malformed && entered && best.score == named.score &&
                        replay::file_name_initials(best.initials) == named.initials);
}

NameCheck read_name(const std::string& file) {
    NameCheck n;
    replay::FileName name;
    n.claimed = replay::parse_file_name(file, name) && name.claimed;
    n.malformed = n.claimed && name.bad_claim;
    if (n.claimed) n.named = name.claim;
    return n;
}

NameCheck check_name(const PlaybackMachine& pb, const std::string& file) {
    NameCheck n = read_name(file);
    // The comparison is strict, so of two entries with equal top scores the earlier one is kept,
    // and its initials are the ones compared.
    for (const HallOfFameClaim& c : pb.claims())
        if (!n.entered || c.score > n.best.score) {
            n.best = c;
            n.entered = true;
        }
    return n;
}

namespace {

// The player, noting which game each hall-of-fame entry came in.
class Witness : public PlaybackMachine {
public:
    using PlaybackMachine::PlaybackMachine;
    // The base class hears the event first, so the scores counted below are those it holds after
    // handling it.
    void tell(const GameEvent& e) override {
        PlaybackMachine::tell(e);
        if (std::holds_alternative<event::GameOver>(e)) overs.push_back(clock());
        // An entry follows its game's game over.
        if (std::holds_alternative<event::HofEntry>(e))
            games.push_back(static_cast<unsigned>(game_scores().size()));
    }
    std::function<uint64_t()> clock;
    std::vector<unsigned> games;
    std::vector<uint64_t> overs; // each game over's tick
};

// Thrown from the clock when the wall time is spent.
struct OutOfTime {};

// The first mismatch decides the wording: a claim of 5230 against a best of 4100 gives "claims
// 5,230, plays to 4,100", and initials are mentioned only when the scores agree.
std::string name_reason(const NameCheck& n) {
    if (n.malformed) return NOT_A_SCORE;
    std::string claim = grouped(n.named.score);
    if (!n.entered) return "claims " + claim + ", no game entered the hall of fame";
    if (n.best.score != n.named.score)
        return "claims " + claim + ", plays to " + grouped(n.best.score);
    return "claims " + claim + " by " + n.named.initials + ", plays to " + grouped(n.best.score) +
           " by " + replay::file_name_initials(n.best.initials);
}

} // namespace

std::optional<Refusal> before_play(const replay::Replay& r, const std::string& file,
                                   const Bounds& bounds) {
    if (read_name(file).malformed) return Refusal{Verdict::Wrong, NOT_A_SCORE};
    if (std::string daily = replay::daily_wrong(r); !daily.empty())
        return Refusal{Verdict::Wrong, std::move(daily)};
    if (std::string past = replay::past_bound(r.play_until(), bounds.max_ticks); !past.empty())
        return Refusal{Verdict::TooLong, std::move(past)};
    return std::nullopt;
}

std::vector<std::string> judge(const PlaybackMachine& pb, const std::string& file) {
    std::vector<std::string> wrong = pb.check();
    const NameCheck name = check_name(pb, file);
    if (!name.holds()) wrong.push_back(name_reason(name));
    return wrong;
}

Verdict prove(std::string_view text, const std::string& file, const Bounds& bounds) {
    Verdict v;
    replay::Parsed p = replay::parse(text);
    if (!p.ok()) {
        // The status stays at its default, Unreadable.
        v.reason = p.message(file);
        return v;
    }
    if (const std::optional<Refusal> refused = before_play(p.replay, file, bounds)) {
        v.status = refused->status;
        v.reason = file + ": " + refused->reason;
        return v;
    }

    auto m = std::make_unique<HeadlessMachine>();
    m->tick_limit = p.replay.play_until();
    const auto deadline = std::chrono::steady_clock::now() + bounds.wall;
    // The clock is looked at every 4,096 interrupts: a few milliseconds of play.
    m->on_tick = [&deadline](uint64_t t) {
        if (t % 4096 == 0 && std::chrono::steady_clock::now() > deadline) throw OutOfTime{};
    };
    // Copied before the replay is moved into the player below; p.replay is not to be read after
    // that.
    v.replay = p.replay;
    Witness pb(
        *m, [&m] { return m->now(); }, std::move(p.replay));
    // Must be set before the run: tell() calls it at each game over, and an empty std::function
    // would throw.
    pb.clock = [&m] { return m->now(); };
    std::vector<const char*> argv{"quelm"};
    for (const std::string& a : pb.replay().args) argv.push_back(a.c_str());
    auto game = std::make_unique<Game>(pb);
    int code = 0;
    try {
        run(*game, *m, argv, code);
    } catch (const OutOfTime&) {
        v.status = Verdict::TooSlow;
        v.reason = file + ": the replay took more than " + std::to_string(bounds.wall.count()) +
                   " ms to play";
        return v;
    }
    v.ticks = m->now();
    v.scores = pb.game_scores();
    // Claims and games are paired by index. Game numbers start at 1, so an entry from game 2 takes
    // overs[1]; a number with no recorded game over falls back to the final tick.
    for (size_t i = 0; i < pb.claims().size(); i++)
        v.entries.push_back({pb.claims()[i], pb.games[i],
                             pb.games[i] >= 1 && pb.games[i] <= pb.overs.size()
                                 ? pb.overs[pb.games[i] - 1]
                                 : v.ticks});

    const std::vector<std::string> wrong = judge(pb, file);
    if (!wrong.empty()) {
        v.status = Verdict::Wrong;
        v.reason = file + ": " + wrong.front();
        for (size_t i = 1; i < wrong.size(); i++) v.reason += "; " + wrong[i];
        return v;
    }
    v.status = Verdict::Proven;
    return v;
}

} // namespace quelm::verify
