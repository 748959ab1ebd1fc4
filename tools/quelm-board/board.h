// quelm-board: a hall of fame for everyone's runs, each proven by playing
// its replay again before it is shown.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/headless/verify.h"

namespace quelm::board {

// A submitted file's bound: a five-minute game's replay is a few kilobytes.
constexpr size_t MAX_REPLAY_BYTES = size_t{1} << 20;

// Live runs (live.h).
struct LiveConfig {
    unsigned per_address = 4; // live runs in progress from one address; 0: any
    unsigned most = 1000;     // live runs in progress on this front end
    // Lines a second a run may send, held to over ten seconds: a player
    // pressing and moving all the time writes a few hundred.
    unsigned lines = 1000;
    // A run that sends nothing for this long is lost (the player's
    // connection cut, the game killed).
    std::chrono::milliseconds silence{60000};
};

struct Config {
    std::string host = "127.0.0.1";
    int port = 8080; // 0: any free port (said on standard output)
    std::string db = "sqlite:quelm-board.sqlite";
    std::string web;            // the browser build's folder, served under /play/
    unsigned workers = 0;       // proving threads; 0: one a core
    unsigned waiting = 0;       // submissions that may wait for a worker; 0: as many as workers
    unsigned rate = 30;         // submissions a minute from one address; 0: no limit
    unsigned per_address = 512; // connections open at once from one address; 0: any
    // A request's head and body, and its answer, each in this at most.
    std::chrono::milliseconds deadline{30000};
    // Requests at the store at once; past them 503 at once. 0: sized to the
    // store's read connections and to the proofs.
    unsigned reads = 0, writes = 0;
    verify::Bounds bounds;
    // Origins whose pages may use the interface ("*": any), and proxies
    // whose X-Forwarded-For is believed (ADDR[/BITS]).
    std::vector<std::string> allow_origins, trust_proxies;
    unsigned keep_addresses = 30; // days a run's address is kept; 0: never kept
    bool log_json = false;        // the log's lines as JSON objects
    LiveConfig live;
};

// Serves until SIGTERM or SIGINT; the exit status.
int serve(const Config& config);

// Sends each file to the board at `url`, printing its answer; the exit status.
int submit(const std::string& url, const std::vector<std::string>& files);

} // namespace quelm::board
