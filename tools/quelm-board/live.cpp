/*
 * Plays runs while they are still being sent and hands their accepted lines to viewers.
 * Live::open() checks a header and makes a LiveRun with its own thread; feed() queues batches
 * through take(), play() adds them to a playback machine that halts where the known input ends,
 * and next() lets viewers wait for what was accepted. However a run stops, finish() records the
 * first end given. With a Postgres database, hooks publish the runs, and other front ends follow
 * them as mirrors, which play nothing. Live's mutex guards the map and may be held while a run's
 * is taken, never the other way round.
 */
#include "live.h"

#include "live_share.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

#include "game.h"
#include "machine/headless/headless.h"
#include "machine/headless/verify.h"
#include "machine/host/host.h"
#include "machine/replay/replay.h"
#include "machine/replay/replay_machine.h"

namespace quelm::board {

namespace {

using Clock = std::chrono::steady_clock;

// A header is the replay's first dozen lines: a few hundred bytes.
constexpr size_t MAX_HEADER_BYTES = 64 * 1024;
// Ended runs stay this long for a viewer or a sender that comes late.
constexpr auto LINGER = std::chrono::seconds(60);

std::string random_hex(size_t bytes) {
    std::vector<unsigned char> b(bytes);
    if (RAND_bytes(b.data(), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("no random bytes for a live run's token");
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : b) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

// Thrown from the playing thread's clock: the run ends here, so.
struct EndNow {
    LiveEnd end;
};

// Round and score stay 0 here; for a played run finish() puts in the last ones it holds.
LiveEnd refused(std::string reason) {
    return {LiveEnd::Refused, 0, 0, host::printable(reason)};
}

// The playback machine, keeping the round and score as the game tells them.
class Player : public PlaybackMachine {
public:
    using PlaybackMachine::PlaybackMachine;
    // The base class hears each event first. A round from 1 on means a game is being played, until
    // a GameOver; round 0 does not. The over_ values are kept apart because later events go on
    // changing round and score after a game is over.
    void tell(const GameEvent& e) override {
        PlaybackMachine::tell(e);
        if (const auto* r = std::get_if<event::Round>(&e)) {
            round = r->round;
            if (r->round >= 1 && !in_game) in_game = true;
        } else if (const auto* f = std::get_if<event::Frame>(&e)) {
            round = f->round;
            score = f->score;
        } else if (const auto* t = std::get_if<event::Tally>(&e)) {
            score = t->score;
        } else if (const auto* o = std::get_if<event::GameOver>(&e)) {
            round = over_round = o->round;
            score = over_score = o->score;
            in_game = false;
            over = true;
        }
    }
    uint16_t round = 0;
    uint32_t score = 0;
    bool in_game = false;    // a game is being played (not the title)
    bool over = false;       // a game of the run was over
    uint16_t over_round = 0; // ... in this round, with this score
    uint32_t over_score = 0;
};

} // namespace

const char* how_text(LiveEnd::How how) {
    switch (how) {
    case LiveEnd::GameOver:
        return "game over";
    case LiveEnd::Quit:
        return "quit";
    case LiveEnd::Lost:
        return "lost";
    case LiveEnd::Refused:
        return "refused";
    }
    return "lost";
}

// ---- one run -------------------------------------------------------------------------

LiveRun::LiveRun(std::string id, std::string address, std::string token_hash, std::string header,
                 const Config& c, Hooks hooks)
    : id_(std::move(id)), address_(std::move(address)), token_hash_(std::move(token_hash)),
      header_(std::move(header)), config_(c), since_(utc_now()), hooks_(std::move(hooks)),
      bytes_(header_.size()), tokens_(10.0 * c.live.lines), tokens_at_(Clock::now()),
      fed_at_(Clock::now()) {
    // Started in the body, once the members play() reads are set. The header already counts in
    // bytes_, and the line bucket starts full with ten seconds' worth: 1000 lines at 100 a second.
    player_ = std::thread([this] { play(); });
}

LiveRun::LiveRun(std::string id, std::string header, const Config& c, Hooks hooks)
    : id_(std::move(id)), header_(std::move(header)), config_(c), since_(utc_now()), mirror_(true),
      hooks_(std::move(hooks)), tokens_(0), tokens_at_(Clock::now()), fed_at_(Clock::now()) {}

// Only mirrors are judged here, as play() watches the silence of a played run itself. finish()
// locks mutex_ again, so it is called after the guard's scope has closed.
void LiveRun::expire() {
    // A mirror hears of its run's end from the front end that plays it,
    // unless that one went away.
    bool silent;
    {
        std::lock_guard lock(mutex_);
        silent = mirror_ && !end_ && Clock::now() - fed_at_ > config_.live.silence;
    }
    if (silent) finish({LiveEnd::Lost, 0, 0, "the front end that played it went away"});
}

// Records where each line begins in text_: adding two lines of 3 bytes, newlines included, to a
// text of 10 bytes gives the starts 10 and 13. Call it with mutex_ held and with text that ends in
// a newline, as the search for the next line counts on finding one.
void LiveRun::append(std::string_view whole) {
    for (size_t pos = 0; pos < whole.size();) {
        starts_.push_back(static_cast<uint32_t>(text_.size() + pos));
        pos = whole.find('\n', pos) + 1;
    }
    text_.append(whole);
}

uint64_t LiveRun::seq() {
    std::lock_guard lock(mutex_);
    return seq_;
}

void LiveRun::mirror(
    const std::vector<std::pair<uint64_t, std::pair<std::string, uint64_t>>>& batches,
    const std::optional<LiveEnd>& end) {
    {
        std::lock_guard lock(mutex_);
        for (const auto& [seq, batch] : batches) {
            // Two refreshes may fetch the same batches, so those up to seq_ are passed over: at
            // seq_ 4, a list of 4 and 5 adds only 5.
            if (seq <= seq_) continue;
            seq_ = seq;
            append(batch.first);
            through_ = std::max(through_, batch.second);
            fed_at_ = Clock::now();
        }
    }
    changed_.notify_all();
    if (end) finish(*end);
}

// The end wakes a player thread that waits for input, which then leaves by EndNow and can be
// joined. Without it the join could last until the silence ran out.
LiveRun::~LiveRun() {
    finish({LiveEnd::Lost, 0, 0, "the board stopped"});
    if (player_.joinable()) player_.join();
}

bool LiveRun::token_is(std::string_view token) const {
    const std::string h = sha256(token);
    return h.size() == token_hash_.size() &&
           CRYPTO_memcmp(h.data(), token_hash_.data(), h.size()) == 0;
}

void LiveRun::finish(LiveEnd e) {
    {
        std::lock_guard lock(mutex_);
        // The first end stands: a later call changes nothing and calls no hook.
        if (end_) return;
        // A mirror's end is as the front end that played it told it.
        if (!mirror_) {
            // Lost and Refused ends are made without figures, so the last known ones fill in. A
            // Quit or GameOver comes from play() with its own score, and a 0 there is kept.
            e.round = e.round ? e.round : round_;
            if (e.how == LiveEnd::Lost || e.how == LiveEnd::Refused) e.score = score_;
        }
        end_ = e;
        ended_at_ = Clock::now();
    }
    changed_.notify_all();
    // Called with the mutex free, since the hook may write to a database. A mirror tells nobody,
    // as its run belongs to another front end.
    if (hooks_.ended && !mirror_) hooks_.ended(e);
}

std::optional<LiveEnd> LiveRun::end() {
    std::lock_guard lock(mutex_);
    return end_;
}

std::optional<Clock::time_point> LiveRun::ended_at() {
    std::lock_guard lock(mutex_);
    return ended_at_;
}

LiveState LiveRun::state() {
    std::lock_guard lock(mutex_);
    return {id_, round_, score_, through_, since_, viewers_};
}

void LiveRun::watched(int by) {
    {
        std::lock_guard lock(mutex_);
        viewers_ = static_cast<size_t>(static_cast<long>(viewers_) + by);
    }
    if (hooks_.viewers) hooks_.viewers(by);
}

LiveChunk LiveRun::next(size_t from, bool header, uint64_t through,
                        std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // Returns at once for a header, an end, lines past `from` or a later `through`. When `wait`
    // runs out first, the chunk has no lines and its `next` equals `from`, so the viewer can
    // simply ask again.
    changed_.wait_for(
        lock, wait, [&] { return header || end_ || starts_.size() > from || through_ > through; });
    if (mirror_ && !end_ && Clock::now() - fed_at_ > config_.live.silence) {
        lock.unlock();
        expire();
        lock.lock();
    }
    LiveChunk c;
    if (header) c.header = header_;
    // Everything from line `from` on in one piece: with starts_ holding 0, 5 and 9, a `from` of 1
    // gives the text from byte 5, and `next` is 3.
    if (from < starts_.size()) c.lines = text_.substr(starts_[from]);
    c.next = std::max(from, starts_.size());
    c.through = through_;
    c.end = end_;
    return c;
}

// Only checks and queues the batch; play() reads it on its own thread. An empty batch is allowed
// and renews fed_at_, which holds off the silence.
std::optional<Refused> LiveRun::take(std::string_view lines, std::optional<uint64_t> through) {
    std::optional<Refused> out;
    {
        std::lock_guard lock(mutex_);
        if (end_) return std::nullopt; // the caller answers with the end
        if (!lines.empty() && lines.back() != '\n')
            out = Refused{400, "a batch is whole lines, each ending in a newline"};
        else if (bytes_ + lines.size() > MAX_REPLAY_BYTES)
            out = Refused{413, "the live run passed a replay's bound of " +
                                   std::to_string(MAX_REPLAY_BYTES) + " bytes (1 MiB)"};
        if (!out) {
            const auto now = Clock::now();
            const double rate = config_.live.lines;
            // A bucket refilled by the clock, holding at most ten seconds' worth. At 100 lines a
            // second with 50 left, half a second adds 50, so a batch of 100 lines passes and one
            // of 101 ends the run.
            tokens_ =
                std::min(10.0 * rate,
                         tokens_ + std::chrono::duration<double>(now - tokens_at_).count() * rate);
            tokens_at_ = now;
            tokens_ -= static_cast<double>(std::count(lines.begin(), lines.end(), '\n'));
            if (tokens_ < 0)
                out = Refused{429, "more than " + std::to_string(config_.live.lines) +
                                       " lines a second in a live run"};
        }
        if (!out) {
            bytes_ += lines.size();
            pending_.append(lines);
            if (through) pending_through_ = std::max(pending_through_.value_or(0), *through);
            fed_at_ = Clock::now();
            taken_++;
        }
    }
    // A batch the board will not take ends the run: what follows it would
    // not be the run either.
    if (out) finish(refused(out->reason));
    changed_.notify_all();
    return out;
}

void LiveRun::settle(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // Waits for the batches taken by now, not for those that come meanwhile. An end of the run or
    // the time limit also stops the wait, so the caller must not assume the batch was played.
    const uint64_t batch = taken_;
    changed_.wait_for(lock, wait, [&] { return end_ || played_ >= batch; });
}

// Runs on the player_ thread. The game runs inside verify::run(), and batches are read from within
// its clock callback, so waiting for input simply holds the machine between two interrupts. An
// EndNow, a standard exception or the game's own return each become a LiveEnd for finish().
void LiveRun::play() {
    LiveEnd result;
    try {
        replay::Parsed p = replay::parse(header_);
        auto m = std::make_unique<HeadlessMachine>();
        m->tick_limit = config_.bounds.max_ticks;
        Player pb(
            *m, [&m] { return m->now(); }, std::move(p.replay));

        // Every interrupt before `horizon` may be played: each line stamped
        // at one of them has come. The machine runs up to it, then waits
        // here for the next batch; what it spends playing is held to the
        // wall time a replay's proof may take, in all.
        uint64_t horizon = 0;
        // Counts playing time only: `spent` holds the finished stretches and `resumed` the start
        // of the current one, so waiting for a slow sender does not use up the run's wall time.
        Clock::duration spent{};
        auto resumed = Clock::now();
        const auto check_time = [&] {
            if (spent + (Clock::now() - resumed) > config_.bounds.wall)
                throw EndNow{refused("the live run took more than " +
                                     std::to_string(config_.bounds.wall.count()) + " ms to play")};
        };
        m->on_tick = [&](uint64_t t) {
            // With a horizon of 500, interrupt 499 passes straight through and 500 waits. The
            // clock is read only at each 4096th interrupt on this path, to keep it cheap.
            if (t < horizon) {
                if (t % 4096 == 0) check_time();
                return;
            }
            check_time();
            spent += Clock::now() - resumed;
            if (!pb.mismatches().empty()) throw EndNow{refused(pb.mismatches().front())};
            std::unique_lock lock(mutex_);
            round_ = pb.round;
            score_ = pb.score;
            // A loop, because a batch need not move the horizon past t: one that promises only 500
            // leaves the machine waiting at 500.
            while (t >= horizon) {
                if (pending_.empty() && !pending_through_) {
                    // The queue is empty and the machine stands at its horizon, so the batches
                    // taken so far are played; this releases settle().
                    played_ = taken_;
                    changed_.notify_all();
                }
                const auto lost_at = fed_at_ + config_.live.silence;
                changed_.wait_until(lock, lost_at, [&] {
                    // fed_at_ is read afresh, as take() may have moved it since lost_at was worked
                    // out.
                    return end_ || !pending_.empty() || pending_through_ ||
                           Clock::now() >= fed_at_ + config_.live.silence;
                });
                // Ended from outside, by stop() or by a batch take() refused. Throwing unwinds the
                // game, and the finish() after it finds the end already set.
                if (end_) throw EndNow{*end_};
                if (pending_.empty() && !pending_through_) {
                    if (Clock::now() < fed_at_ + config_.live.silence) continue;
                    const auto ms = config_.live.silence.count();
                    throw EndNow{
                        {LiveEnd::Lost, 0, 0,
                         "nothing came for " + (ms % 1000 ? std::to_string(ms) + " ms"
                                                          : std::to_string(ms / 1000) + " s")}};
                }
                const std::string text = std::move(pending_);
                pending_.clear();
                const std::optional<uint64_t> through = pending_through_;
                pending_through_.reset();
                lock.unlock();

                // Read on this thread: the machine reads the same replay
                // between interrupts, never while a line is added.
                std::string accepted;
                size_t count = 0;
                for (size_t pos = 0; pos < text.size(); count++) {
                    const size_t nl = text.find('\n', pos);
                    const std::string_view line(text.data() + pos, nl - pos);
                    pos = nl + 1;
                    const uint64_t before = pb.replay().last_tick;
                    const bool ended = pb.replay().ended;
                    if (const std::string why = pb.add_line(line); !why.empty())
                        throw EndNow{refused("line " + std::to_string(starts_.size() + count + 1) +
                                             " of the input: " + why)};
                    const uint64_t at = pb.replay().last_tick;
                    // The machine may already have passed the interrupts before the horizon, so
                    // input for them comes too late: at horizon 500, a line that moves last_tick
                    // to 480 is refused and one at 500 is fine. A line that changes neither the
                    // last tick nor the ended flag is not held to this.
                    if ((at != before || pb.replay().ended != ended) && at < horizon)
                        throw EndNow{refused("a line stamped at interrupt " + std::to_string(at) +
                                             ", where the stream had said every line before " +
                                             std::to_string(horizon) + " had come")};
                    accepted.append(line);
                    accepted += '\n';
                }
                const replay::Replay& r = pb.replay();
                if (r.ended) {
                    // No more input is needed: the machine may run up to the replay's end, which
                    // also becomes its tick limit.
                    horizon = r.play_until();
                    m->tick_limit = horizon;
                } else {
                    // Without a promise from the sender the last line's stamp is the horizon, as
                    // more lines for that same interrupt may follow. A promise can reach further
                    // and lets the machine run on through a stretch with no input. The max below
                    // keeps the horizon from going back.
                    const uint64_t to = through.value_or(r.last_tick);
                    if (const std::string past = replay::past_bound(to, config_.bounds.max_ticks);
                        !past.empty())
                        throw EndNow{refused(past)};
                    horizon = std::max(horizon, to);
                }
                lock.lock();
                // Lines, horizon and number change under one lock, so next() gives viewers a
                // matching set. A refused line throws before this point, and then none of its
                // batch is shown.
                append(accepted);
                through_ = horizon;
                const uint64_t seq = ++seq_;
                changed_.notify_all();
                if (hooks_.batch) {
                    // The hook may write to a database, so senders and viewers are not held up by
                    // it. This thread alone calls it, hence in the order of seq.
                    lock.unlock();
                    hooks_.batch(seq, accepted, horizon, pb.round, pb.score);
                    lock.lock();
                }
            }
            resumed = Clock::now();
        };

        std::vector<const char*> argv{"quelm"};
        for (const std::string& a : pb.replay().args) argv.push_back(a.c_str());
        auto game = std::make_unique<Game>(pb);
        int code = 0;
        const bool exited = verify::run(*game, *m, argv, code);
        const replay::Replay& r = pb.replay();
        std::vector<std::string> wrong = verify::judge(pb, "");
        // A game that stopped before its stream ended goes to the front of the list, since only
        // the first reason is told.
        if (!r.ended)
            wrong.insert(wrong.begin(),
                         exited ? "the game played back ended at interrupt " +
                                      std::to_string(m->now()) + ", where the run streamed went on"
                                : replay::past_bound(m->now(), config_.bounds.max_ticks));
        if (!wrong.empty()) {
            result = refused(wrong.front());
        } else {
            // The run's own end: the player quit in a game, or after one.
            const bool after_game = pb.over && !pb.in_game;
            // Quitting at the title after a game over in round 7 with 12000 points gives GameOver
            // with those figures; quitting during a second game gives Quit with that game's round
            // and score.
            result.how = after_game ? LiveEnd::GameOver : LiveEnd::Quit;
            result.round = after_game ? pb.over_round : pb.round;
            result.score = after_game ? pb.over_score : pb.score;
        }
        // The guard goes with the try block, before finish() locks the same mutex below.
        std::lock_guard lock(mutex_);
        round_ = pb.round;
        score_ = pb.score;
        through_ = m->now();
    } catch (const EndNow& e) {
        result = e.end;
    } catch (const std::exception& e) {
        result = refused(std::string("the board failed to play the run: ") + e.what());
    }
    finish(result);
}

// ---- every run -----------------------------------------------------------------------

Live::Live(const Config& c) : config_(c) {
    // Tests whether the database string begins with "postgres". Otherwise share_ stays null and
    // runs are known to this process alone.
    if (c.db.rfind("postgres", 0) == 0) {
        share_ = std::make_unique<LiveShare>(c.db, c.live.silence);
        share_->on_notify = [this](const std::string& id) { refresh(id); };
    }
}

Live::~Live() {
    // Comes first, while share_ still exists, because ending a run calls its hook into it.
    stop();
    share_.reset(); // its listener, which refreshes the runs, first
    std::map<std::string, std::shared_ptr<LiveRun>> runs;
    {
        std::lock_guard lock(mutex_);
        // Swapped out so that runs are destroyed, and their threads joined, without Live's mutex
        // held.
        runs.swap(runs_);
    }
}

void Live::stop() {
    std::vector<std::shared_ptr<LiveRun>> runs;
    {
        std::lock_guard lock(mutex_);
        // Set under the lock that open() holds from its own test to its insert, so a new run is
        // either in this list or refused.
        stopped_ = true;
        for (const auto& [id, run] : runs_) runs.push_back(run);
    }
    for (const auto& run : runs) run->finish({LiveEnd::Lost, 0, 0, "the board stopped"});
}

void Live::sweep() {
    std::vector<std::shared_ptr<LiveRun>> gone; // joined outside the lock
    bool shared_too = false;
    {
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        if (share_ && now - shared_sweep_ > std::chrono::seconds(10)) {
            shared_sweep_ = now;
            shared_too = true;
        }
        for (auto it = runs_.begin(); it != runs_.end();) {
            it->second->expire();
            const auto at = it->second->ended_at();
            if (at && now - *at > LINGER) {
                gone.push_back(std::move(it->second));
                it = runs_.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (shared_too) share_->sweep();
}

Live::Opened Live::open(const std::string& address, std::string_view header) {
    Opened o;
    auto refuse = [&o](int status, std::string reason, int retry_after = 0) {
        o.refused = Refused{status, host::printable(reason), retry_after};
        return o;
    };
    if (header.size() > MAX_HEADER_BYTES)
        return refuse(413, "a live run's header is at most " + std::to_string(MAX_HEADER_BYTES) +
                               " bytes");
    // The header and nothing after it: its last line is "input".
    const std::string_view body = header.substr(0, header.size() - (header.ends_with('\n')));
    const size_t last = body.rfind('\n');
    if (!header.ends_with('\n') ||
        body.substr(last == std::string_view::npos ? 0 : last + 1) != "input")
        return refuse(400, "a live run opens with its replay's header, up to its input line");
    replay::Parsed p = replay::parse(header);
    if (!p.ok()) return refuse(422, p.message("live"));
    if (const auto wrong = verify::before_play(p.replay, "", config_.bounds))
        return refuse(422, "live: " + wrong->reason);
    if (!p.replay.daily.empty())
        if (const std::string late = daily_out_of_time(p.replay.daily); !late.empty())
            return refuse(422, "live: " + late);

    // Before the lock, as sweep() takes the same mutex.
    sweep();
    std::lock_guard lock(mutex_);
    if (stopped_) return refuse(503, "the board is stopping", 5);
    size_t running = 0, mine = 0;
    for (const auto& [id, run] : runs_)
        if (!run->is_mirror() && !run->end()) {
            // Mirrors and ended runs still in the map do not count against the limits.
            running++;
            mine += run->address() == address;
        }
    if (config_.live.per_address && mine >= config_.live.per_address)
        return refuse(429,
                      "more than " + std::to_string(config_.live.per_address) +
                          " live runs at once from this address",
                      10);
    if (running >= config_.live.most)
        return refuse(503, "the board carries as many live runs as it can", 10);
    o.id = random_hex(8);
    o.token = random_hex(32);
    LiveRun::Hooks hooks;
    if (LiveShare* share = share_.get()) {
        // Announced before the LiveRun is made, because its thread starts in the constructor and
        // could call a hook at once.
        share->opened(o.id, std::string(header), utc_now());
        hooks.batch = [share, id = o.id](uint64_t seq, const std::string& lines, uint64_t through,
                                         uint16_t round, uint32_t score) {
            share->batch(id, seq, lines, through, round, score);
        };
        hooks.ended = [share, id = o.id](const LiveEnd& e) { share->ended(id, e); };
        hooks.viewers = [share, id = o.id](int by) { share->viewers(id, by); };
    }
    runs_[o.id] = std::make_shared<LiveRun>(o.id, address, sha256(o.token), std::string(header),
                                            config_, std::move(hooks));
    return o;
}

Live::Fed Live::feed(const std::string& id, std::string_view token, std::string_view lines,
                     std::optional<uint64_t> through) {
    Fed f;
    std::shared_ptr<LiveRun> run;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = runs_.find(id); it != runs_.end()) run = it->second;
    }
    if (!run || run->is_mirror()) {
        // Its machine is on the front end that opened it.
        const bool elsewhere = run || (share_ && share_->find(id));
        f.refused = elsewhere ? Refused{421, "the live run " + host::printable(id) +
                                                 " is played by another front end of the "
                                                 "board: its lines go to the one that opened it"}
                              : Refused{404, "no live run " + host::printable(id)};
        return f;
    }
    if (!run->token_is(token)) {
        f.refused = Refused{403, "that is not this live run's token"};
        return f;
    }
    if (run->end()) {
        f.gone = true;
    } else if (auto r = run->take(lines, through)) {
        f.refused = std::move(r);
    } else {
        // Gives the machine up to a second, so that the state answered normally includes this
        // batch. If the run ended just before take(), this returns at once and f.end tells how.
        run->settle(std::chrono::seconds(1));
    }
    f.state = run->state();
    f.end = run->end();
    return f;
}

std::vector<LiveState> Live::list() {
    sweep();
    if (share_) return share_->list();
    std::vector<std::shared_ptr<LiveRun>> runs;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, run] : runs_) runs.push_back(run);
    }
    std::vector<LiveState> out;
    for (const auto& run : runs)
        if (!run->end()) out.push_back(run->state());
    // `since` is fixed-width UTC text from utc_now(), so comparing the strings compares the times;
    // the oldest run comes first.
    std::sort(out.begin(), out.end(),
              [](const LiveState& a, const LiveState& b) { return a.since < b.since; });
    return out;
}

std::shared_ptr<LiveRun> Live::find(const std::string& id) {
    {
        std::lock_guard lock(mutex_);
        const auto it = runs_.find(id);
        if (it != runs_.end()) return it->second;
        if (!share_ || stopped_) return nullptr;
    }
    // Played on another front end: watched here through its mirror.
    const std::optional<LiveShare::Found> found = share_->find(id);
    if (!found) return nullptr;
    LiveRun::Hooks hooks;
    hooks.viewers = [share = share_.get(), id](int by) { share->viewers(id, by); };
    auto mirror = std::make_shared<LiveRun>(id, found->header, config_, std::move(hooks));
    {
        std::lock_guard lock(mutex_);
        // Another viewer's look may have made it first.
        const auto [it, made] = runs_.try_emplace(id, mirror);
        if (!made) return it->second;
    }
    // After the insert, because refresh() finds mirrors through runs_. It brings in what was
    // stored before the mirror existed, and a notification arriving in between finds the mirror
    // too.
    refresh(id);
    return mirror;
}

void Live::refresh(const std::string& id) {
    // An empty id stands for all mirrors. They are copied out so that the database is asked
    // without Live's mutex held.
    std::vector<std::shared_ptr<LiveRun>> mirrors;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, run] : runs_)
            if (run->is_mirror() && (id.empty() || key == id)) mirrors.push_back(run);
    }
    for (const auto& m : mirrors) {
        if (m->end()) continue;
        try {
            std::optional<LiveEnd> end;
            std::vector<std::pair<uint64_t, std::pair<std::string, uint64_t>>> got;
            for (LiveShare::Batch& b : share_->batches(m->id(), m->seq(), end))
                got.push_back({b.seq, {std::move(b.lines), b.through}});
            m->mirror(got, end);
        } catch (const SqlError&) {
            // Looked at again with the next notification; lost past the silence.
        }
    }
}

} // namespace quelm::board
