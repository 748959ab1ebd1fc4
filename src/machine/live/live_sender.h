// A live run: the replay's lines streamed to a board as the recorder writes
// them (the board's live routes, POST /api/v1/live and the lines after it),
// on a thread of the sender's own, so that the game never waits for the
// network. The board unreachable or refusing: the stream stops, once, and
// the game and its replay file go on as ever.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace httplib {
class Client;
}

namespace quelm::live {

// Whether `url` is a board's address the sender can talk to:
// "http://HOST[:PORT][/PATH]" (PATH before the board's /api/v1/); the
// reason when not, "" when it is.
std::string url_wrong(const std::string& url);

class Sender {
public:
    // Starts the thread; nothing is sent before the header is whole.
    explicit Sender(const std::string& url);
    ~Sender(); // stops at once, without waiting for the board
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // Whole lines as the recorder wrote them: the header's, then the input's.
    void lines(std::string_view whole);
    // The recorder's clock: every line stamped before `tick` is written.
    void clock(uint64_t tick) { clock_.store(tick, std::memory_order_release); }
    // The run ended: what is left is sent, waited for `wait` at most.
    void finish(std::chrono::milliseconds wait);

    // Why the stream stopped ("the board could not be reached: ..."); ""
    // while it goes on, or when it ended with the run.
    std::string stopped();
    // The same, without a lock: for the game's thread to look at often.
    bool has_stopped() const { return has_stopped_.load(std::memory_order_acquire); }
    // Said once, on the sender's thread, as the stream stops for a reason.
    std::function<void(const std::string& why)> on_stop;
    // The run's id on the board, once it has one.
    std::string id();

    // How often a batch goes (tests make it shorter).
    std::chrono::milliseconds every{1000};

private:
    void run();
    bool open();
    bool send(const std::string& text, uint64_t through, bool last);
    void stop(const std::string& why);

    std::string base_; // the path before /api/v1/
    std::unique_ptr<httplib::Client> http_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string header_, pending_;
    bool header_whole_ = false, finishing_ = false, done_ = false, quit_ = false;
    std::string stopped_, id_, token_;
    std::atomic<uint64_t> clock_{0};
    std::atomic<bool> has_stopped_{false};
    std::thread thread_;
};

} // namespace quelm::live
