// Live runs shared by the front ends of one PostgreSQL board: the front end
// a run's sender talks to plays it and writes each batch it took to a table,
// then NOTIFYs; the others LISTEN and relay the batches of the runs their
// viewers watch. Nothing in these tables outlives its run by much, so they
// stand outside the store's schema versions: made when missing, emptied of
// runs long ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "live.h"
#include "sql.h"

namespace quelm::board {

class LiveShare {
public:
    // Throws SqlError when the database cannot be had.
    LiveShare(const std::string& url, std::chrono::milliseconds silence);
    ~LiveShare();

    // The sender's front end, as its run goes.
    void opened(const std::string& id, const std::string& header, const std::string& since);
    void batch(const std::string& id, uint64_t seq, const std::string& lines, uint64_t through,
               uint16_t round, uint32_t score);
    void ended(const std::string& id, const LiveEnd& end);
    // Any front end: a viewer came or went.
    void viewers(const std::string& id, int by);

    // The runs in progress on every front end.
    std::vector<LiveState> list();

    struct Found {
        std::string header;
        std::optional<LiveEnd> end;
    };
    std::optional<Found> find(const std::string& id);
    struct Batch {
        uint64_t seq = 0;
        std::string lines; // whole lines
        uint64_t through = 0;
    };
    // A run's batches after `after` (0: all), and its end once it has one.
    std::vector<Batch> batches(const std::string& id, uint64_t after, std::optional<LiveEnd>& end);

    // Runs ended a while ago, or left by a front end that went away, forgotten.
    void sweep();

    // Called on the listening thread with the id of a run that moved on
    // another front end; with "" after the listener connected again, when
    // notifications may have been missed.
    std::function<void(const std::string& id)> on_notify;

private:
    void listen();

    const std::string url_;
    const std::chrono::milliseconds silence_;
    std::unique_ptr<Database> db_;
    std::atomic<bool> stopping_{false};
    std::thread listener_;
};

} // namespace quelm::board
