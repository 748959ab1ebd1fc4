// The board's intake: a submitted file from its bytes to the entries it adds,
// or the reason it is refused. Everything a submission must pass before the
// store sees it: the rate from its address, its size, the proof (verify, on
// a bounded pool of workers), the board's own policy (a game in the hall of
// fame, a daily challenge within a day of the board's), and what makes two
// submissions the same game. Nothing here knows of HTTP but the status a
// refusal is answered with.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "board.h"
#include "machine/headless/verify.h"
#include "pool.h"
#include "store.h"

namespace quelm::board {

// A submission refused: the status it is answered with, why, and for a
// bound that passes, the seconds until it is worth trying again (0: none).
struct Refused {
    int status = 0;
    std::string reason;
    int retry_after = 0;
};

// A submission taken in: refused, or a proven run for the store.
struct Taken {
    std::optional<Refused> refused;
    NewRun run;
    double proof_seconds = -1; // on its worker; negative when it was never proven
};

// Why a file over MAX_REPLAY_BYTES is refused, however it was found to be.
Refused too_large();

// The time now as the board writes it, "2026-03-14T15:09:26Z".
std::string utc_now();

// Why a daily challenge of `daily` (YYYY-MM-DD) is not taken today: only
// within a day of its own; "" when it is.
std::string daily_out_of_time(const std::string& daily);

// The hex SHA-256 of the bytes.
std::string sha256(std::string_view bytes);

// What the same game is, whatever file it came in: what decides its play
// (the version, the seed and score table it started with, its input up to
// its game over) with its place in the run and its score. A copy with
// comments added, its end cut off, another date, its arguments spelt
// otherwise or other initials typed is the same game.
std::string game_key(const replay::Replay& r, const verify::Entry& e);

// Submissions a minute from one address, as a bucket that fills at that
// rate and holds a minute's worth.
class RateLimit {
public:
    explicit RateLimit(unsigned per_minute) : rate_(per_minute) {}
    // 0 when a submission may go now, else the seconds until one may.
    int wait(const std::string& address);

private:
    struct Bucket {
        double tokens, at;
    };
    static double seconds() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // Buckets full again say nothing a fresh one would not.
    void forget(double now);
    const unsigned rate_;
    std::map<std::string, Bucket> buckets_;
    std::mutex mutex_;
};

class Intake {
public:
    explicit Intake(const Config& c);

    // The proving threads a board of `c` runs.
    static unsigned workers(const Config& c);

    // Whether another submission from `address` may come now; a 429 when not.
    std::optional<Refused> admit(const std::string& address);
    // A submitted file, `content` under the name the sender gave it (any
    // folder in it is the sender's own business): proven on a worker, then
    // held to the board's policy.
    Taken take(const std::string& filename, const std::string& content);
    // The key of each game (by its place) a stored file's proof gives, for
    // the keys of a board kept by an older rule; none when it fails now.
    std::map<unsigned, std::string> keys(const std::string& content, const std::string& name);
    // Proofs running or waiting, and the most that may be.
    size_t load() { return pool_.load(); }
    size_t capacity() const { return pool_.capacity(); }

private:
    const Config& config_;
    Pool pool_;
    RateLimit rate_;
};

} // namespace quelm::board
