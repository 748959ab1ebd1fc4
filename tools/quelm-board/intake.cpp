/*
 * Carries an uploaded file from raw bytes to a run ready to store, or to a refusal with an HTTP
 * status. Intake::admit() spends a token from the sender's bucket; take() checks the size, has a
 * pool worker prove the replay while the calling thread waits on a future, then holds the result
 * to the hall of fame and daily rules. Only a run that passes gets its file hash and game keys.
 * The buckets are shared between calling threads under one mutex, while a proof job works on its
 * own copies.
 */
#include "intake.h"

#include <openssl/evp.h>

#include <algorithm>
#include <ctime>
#include <future>
#include <memory>
#include <thread>

#include "machine/host/host.h"
#include "machine/pc/civil_time.h"
#include "machine/replay/daily.h"
#include "machine/replay/replay.h"

namespace quelm::board {

std::string utc_now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// The board's day and the player's may differ by their time zones, no more.
std::string daily_out_of_time(const std::string& daily) {
    // `daily` must parse as a date, since the result is dereferenced at once. Both sides become
    // whole day numbers, so month ends need no care: when the board's day is 2026-03-01,
    // 2026-02-28 through 2026-03-02 are taken.
    const int64_t day = civil_to_seconds(*parse_civil_time(daily + " 00:00:00")) / 86400;
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    const LocalTime today{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
    const int64_t board_day = civil_to_seconds(today) / 86400;
    if (day >= board_day - 1 && day <= board_day + 1) return "";
    return "the daily challenge of " + daily +
           " is taken only within a day of it; the board's day is " + replay::day_text(today);
}

Refused too_large() {
    return {413, "a replay is at most " + std::to_string(MAX_REPLAY_BYTES) + " bytes (1 MiB)"};
}

std::string sha256(std::string_view bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < len; i++) {
        hex.push_back(digits[md[i] >> 4]);
        hex.push_back(digits[md[i] & 15]);
    }
    return hex;
}

std::string game_key(const replay::Replay& r, const verify::Entry& e) {
    // What decides the play: the version, the seed and the score table read
    // at start, then every input up to the game's game over. Not the date
    // (the seed is recorded), the arguments' spelling, nor the initials typed
    // after it, nor anything after.
    std::string k = "version " + r.version + "\n";
    if (!r.seeds.empty()) k += "seed " + std::to_string(r.seeds.front()) + "\n";
    if (!r.reads.empty()) {
        const replay::FileRead& f = r.reads.front();
        k += replay::read_line(f.result, f.data.data()) + "\n";
    }
    // The four lists are written one after another, and each must be in tick order, as the break
    // leaves a list at its first input past the game over. With e.over at 900, an input at 900
    // still counts and one at 901 does not.
    for (const std::vector<replay::Input>* kind : {&r.events, &r.chars, &r.motions, &r.buttons})
        for (const replay::Input& in : *kind) {
            if (in.tick > e.over) break;
            k += std::to_string(in.tick) + " " + std::to_string(in.kind) + " " +
                 std::to_string(in.byte) + " " + std::to_string(in.dx) + " " +
                 std::to_string(in.dy) + " " + std::to_string(in.buttons) + "\n";
        }
    k += "game " + std::to_string(e.game) + " " + std::to_string(e.claim.score) + "\n";
    return sha256(k);
}

int RateLimit::wait(const std::string& address) {
    if (rate_ == 0) return 0;
    const double now = seconds();
    std::lock_guard lock(mutex_);
    if (buckets_.size() > 100000) forget(now);
    // A new address starts with a full bucket. For a known one the time since its last call is
    // paid in, up to a minute's worth: at 6 a minute, 15 seconds add 1.5 tokens.
    auto [it, fresh] = buckets_.try_emplace(address, Bucket{double(rate_), now});
    Bucket& b = it->second;
    b.tokens = std::min(double(rate_), b.tokens + (now - b.at) * rate_ / 60.0);
    b.at = now;
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return 0;
    }
    // The wait is cut to whole seconds and one is added, so it is never 0, which would mean go: at
    // 6 a minute with 0.25 tokens left, 7.5 becomes 8. A refusal spends no token.
    return static_cast<int>((1 - b.tokens) * 60.0 / rate_) + 1;
}

void RateLimit::forget(double now) {
    // A minute without a call refills even an empty bucket, hence the 60. wait() holds the mutex
    // during this walk.
    for (auto it = buckets_.begin(); it != buckets_.end();)
        it = now - it->second.at > 60 ? buckets_.erase(it) : std::next(it);
}

// A `waiting` of 0 falls back to the number of workers. The config is kept by reference and must
// outlive the Intake.
Intake::Intake(const Config& c)
    : config_(c), pool_(workers(c), c.waiting ? c.waiting : workers(c)), rate_(c.rate) {}

unsigned Intake::workers(const Config& c) {
    return c.workers ? c.workers : std::max(1u, std::thread::hardware_concurrency());
}

// A call that lets the sender through spends a token, so ask once for a submission; take() does
// not look at the rate itself.
std::optional<Refused> Intake::admit(const std::string& address) {
    if (const int wait = rate_.wait(address))
        return Refused{429,
                       "more than " + std::to_string(config_.rate) +
                           " submissions a minute from this address",
                       wait};
    return std::nullopt;
}

std::map<unsigned, std::string> Intake::keys(const std::string& content, const std::string& name) {
    std::map<unsigned, std::string> out;
    const verify::Verdict v = verify::prove(content, name, config_.bounds);
    if (v.ok())
        for (const verify::Entry& e : v.entries) out[e.game] = game_key(v.replay, e);
    return out;
}

Taken Intake::take(const std::string& filename, const std::string& content) {
    Taken t;
    // Moves `t` out, so the result must be returned at once and nothing may use `t` after the
    // call.
    auto refuse = [&t](int status, std::string reason, int retry_after = 0) {
        t.refused = Refused{status, host::printable(reason), retry_after};
        return std::move(t);
    };
    if (content.size() > MAX_REPLAY_BYTES) {
        t.refused = too_large();
        return t;
    }
    // The name the player's game gave it claims its score.
    std::string name = filename.substr(filename.find_last_of("/\\") + 1);
    if (name.empty()) name = "replay";
    name = host::printable(name.substr(0, 255));

    // Shared because set_value() can wake this thread and let take() return while the worker is
    // still inside that call; the job's own share keeps the promise alive until it is done.
    auto done = std::make_shared<std::promise<verify::Verdict>>();
    std::future<verify::Verdict> verdict = done->get_future();
    // Written before the verdict is, read after it is had.
    auto seconds = std::make_shared<double>(-1);
    const bool taken = pool_.offer([done, seconds, content, name, bounds = config_.bounds] {
        try {
            const auto began = std::chrono::steady_clock::now();
            verify::Verdict v = verify::prove(content, name, bounds);
            *seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            done->set_value(std::move(v));
        } catch (...) {
            // A throw during the proof travels through the future and comes out of verdict.get()
            // below, to the caller of take().
            done->set_exception(std::current_exception());
        }
    });
    if (!taken) return refuse(503, "every worker is busy proving replays", 2);
    const verify::Verdict v = verdict.get();
    t.proof_seconds = *seconds;
    if (!v.ok()) return refuse(422, v.reason);
    if (v.entries.empty())
        return refuse(422, name + ": no game in it entered the hall of fame" +
                               " (a game played with a cheat never does)");
    if (!v.replay.daily.empty()) {
        const std::string late = daily_out_of_time(v.replay.daily);
        if (!late.empty()) return refuse(422, name + ": " + late);
    }

    NewRun& n = t.run;
    n.daily = v.replay.daily;
    n.file_name = name;
    n.version = v.replay.version;
    // This hash is of the exact bytes, so one added comment changes it, while the game_key() of
    // each entry below stays the same.
    n.hash = sha256(content);
    n.played = v.replay.dates.empty() ? "" : replay::day_text(v.replay.dates.front());
    n.submitted = utc_now();
    n.replay.bytes = content;
    for (const verify::Entry& e : v.entries)
        n.entries.push_back(
            {e.game, e.claim.score, host::printable(e.claim.initials), game_key(v.replay, e)});
    return t;
}

} // namespace quelm::board
