/*
 * Posts a run's lines in timed batches from a worker thread, while the callers only append to a
 * buffer. lines() gathers the header first and then fills pending_; run() wakes, opens the run
 * with that header, and sends pending_ with the clock that covers it. The mutex guards the buffers
 * and flags and is let go during requests. A failed request goes through stop(), which keeps the
 * reason and ends the loop; finish() and the destructor end it from outside.
 */
#include "machine/live/live_sender.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

namespace quelm::live {

namespace {

// More unsent than a replay the board takes whole: it does not keep up,
// and holding more would only grow the game's memory.
constexpr size_t MOST_PENDING = size_t{1} << 20;

// "http://HOST:PORT" and the path after it, without its last '/'.
bool split(const std::string& url, std::string& origin, std::string& path) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    const std::string kind = url.substr(0, scheme);
    if (kind != "http" && kind != "https") return false;
    // For "http" the search starts at index 7, past the scheme's own slashes. With no later slash
    // the whole text is the origin.
    const size_t slash = url.find('/', scheme + 3);
    origin = url.substr(0, slash);
    path = slash == std::string::npos ? "" : url.substr(slash);
    while (!path.empty() && path.back() == '/') path.pop_back();
    return origin.size() > scheme + 3;
}

// Needs an answer in r. The parse is told not to throw, so a body that is not JSON falls through
// to "status 502" or the like.
std::string error_of(const httplib::Result& r) {
    const nlohmann::json j = nlohmann::json::parse(r->body, nullptr, false);
    if (j.is_object() && j.contains("error") && j["error"].is_string())
        return j["error"].get<std::string>();
    return "status " + std::to_string(r->status);
}

// The library's names for its errors ("Read") in a player's words.
std::string unreachable(const httplib::Result& r) {
    switch (r.error()) {
    case httplib::Error::Connection:
        return "the board could not be reached (no connection)";
    // The 5 s are the connection timeout the constructor sets; the two change together.
    case httplib::Error::ConnectionTimeout:
        return "the board could not be reached (no connection within 5 s)";
    case httplib::Error::Read:
    case httplib::Error::Write:
        return "the connection to the board broke";
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLServerVerification:
        return "the board could not be reached (its TLS failed)";
    default:
        return "the board could not be reached (" + httplib::to_string(r.error()) + ")";
    }
}

} // namespace

std::string url_wrong(const std::string& url) {
    std::string origin, path;
    if (!split(url, origin, path)) return "a board's address is http://HOST[:PORT][/PATH]";
    return "";
}

// Expects a url that url_wrong() accepts, since the result of split() is not looked at here.
Sender::Sender(const std::string& url) {
    std::string origin;
    split(url, origin, base_);
    http_ = std::make_unique<httplib::Client>(origin);
    http_->set_connection_timeout(5, 0);
    http_->set_read_timeout(10, 0);
    http_->set_write_timeout(5, 0);
    http_->set_keep_alive(true);
    // Started last, because run() uses the client made above.
    thread_ = std::thread([this] { run(); });
}

Sender::~Sender() {
    {
        // Set under the lock, so that the thread cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    cv_.notify_all();
    http_->stop();
    thread_.join();
}

void Sender::lines(std::string_view whole) {
    std::lock_guard lock(mutex_);
    if (!stopped_.empty() || done_) return;
    // Lines go to the header up to and including "input\n"; the rest of the same call falls to
    // pending_. Each line must end in its newline, as the cut is made at nl + 1.
    while (!header_whole_ && !whole.empty()) {
        const size_t nl = whole.find('\n');
        const std::string_view line = whole.substr(0, nl + 1);
        header_.append(line);
        whole.remove_prefix(line.size());
        header_whole_ = line == "input\n";
    }
    pending_.append(whole);
}

void Sender::finish(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    finishing_ = true;
    cv_.notify_all();
    // The wait lets go of the mutex, so run() can send the last batch meanwhile. A stream that
    // stopped earlier has done_ set already and returns at once.
    if (cv_.wait_for(lock, wait, [this] { return done_; })) return;
    quit_ = true;
    lock.unlock();
    cv_.notify_all();
    http_->stop();
}

std::string Sender::stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
}

std::string Sender::id() {
    std::lock_guard lock(mutex_);
    return id_;
}

void Sender::stop(const std::string& why) {
    {
        std::lock_guard lock(mutex_);
        // The first reason stays. After quit_ a broken request is our own doing, so it is not
        // reported.
        if (quit_ || !stopped_.empty()) return;
        stopped_ = why;
        has_stopped_.store(true, std::memory_order_release);
        pending_.clear();
        pending_.shrink_to_fit();
    }
    // Called without the lock, so the handler may call stopped() or id() without a deadlock.
    if (on_stop) on_stop(why);
}

bool Sender::open() {
    std::string header;
    {
        std::lock_guard lock(mutex_);
        header = header_;
    }
    const httplib::Result r = http_->Post(base_ + "/api/v1/live", header, "text/plain");
    if (!r) {
        stop(unreachable(r));
        return false;
    }
    if (r->status != 201) {
        stop("the board refused the run: " + error_of(r));
        return false;
    }
    const nlohmann::json j = nlohmann::json::parse(r->body, nullptr, false);
    if (!j.is_object() || !j.contains("id") || !j.contains("token") || !j["id"].is_string() ||
        !j["token"].is_string()) {
        stop("the board's answer is not a live run's");
        return false;
    }
    std::lock_guard lock(mutex_);
    id_ = j["id"].get<std::string>();
    token_ = j["token"].get<std::string>();
    return true;
}

bool Sender::send(const std::string& text, uint64_t through, bool last) {
    const httplib::Headers auth{{"Authorization", "Bearer " + token_}};
    const httplib::Result r =
        http_->Post(base_ + "/api/v1/live/" + id_ + "?through=" + std::to_string(through), auth,
                    text, "text/plain");
    if (!r) {
        stop(unreachable(r));
        return false;
    }
    // Opening a run is answered with 201, a batch with 200; other statuses stop the stream.
    if (r->status != 200) {
        stop("the board refused the stream: " + error_of(r));
        return false;
    }
    // The board's end of the run comes with the last lines, never before.
    if (!last && r->body.find("\"end\"") != std::string::npos) {
        stop("the board ended the run before the game did");
        return false;
    }
    return true;
}

void Sender::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Wakes after `every`, or at once when the run finishes or the sender quits.
        cv_.wait_for(lock, every, [this] { return quit_ || finishing_; });
        if (quit_ || !stopped_.empty()) break;
        if (!header_whole_) {
            // The run ended before its header was whole, so there is nothing to open it with.
            if (finishing_) break;
            continue;
        }
        // Read once for the round. If finish() comes during the requests below, this batch still
        // goes as not last, and the next round, which does not wait, sends the rest as last.
        const bool last = finishing_;
        if (pending_.size() > MOST_PENDING) {
            lock.unlock();
            stop("the board does not keep up with the run");
            lock.lock();
            break;
        }
        if (id_.empty()) {
            // The request can take seconds, and lines() on the game's thread needs this mutex.
            lock.unlock();
            const bool opened = open();
            lock.lock();
            if (!opened) break;
        }
        // Every line before the clock is in pending_ (clock() follows the
        // lines it covers), so both are taken together.
        const uint64_t through = clock_.load(std::memory_order_acquire);
        const std::string text = std::move(pending_);
        // A moved-from string has no promised content; clearing it makes sure no line goes twice.
        pending_.clear();
        lock.unlock();
        const bool sent = send(text, through, last);
        lock.lock();
        if (!sent || last) break;
    }
    // Every break above leaves with the lock held, so done_ is set under it and finish() sees it.
    done_ = true;
    cv_.notify_all();
}

} // namespace quelm::live
