// The board's connections, each bounded as a whole (connections.h).
#include "connections.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "log.h"

namespace quelm::board {

namespace {

using Clock = std::chrono::steady_clock;

// answer_streams(): the library writes a connection's answer on the thread
// that serves it, the thread its handler ran on.
thread_local bool streaming = false;

// Whether `fd` is ready for `events` before `by`; a hang-up or an error is
// ready too, for the read or write after it to say so.
bool ready(int fd, short events, Clock::time_point by) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(by - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 60000)));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

std::string numeric(const sockaddr_storage& a, socklen_t n, int* port) {
    char host[NI_MAXHOST] = "", serv[NI_MAXSERV] = "";
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&a), n, host, sizeof host, serv, sizeof serv,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "";
    if (port) *port = std::atoi(serv);
    return host;
}

std::string peer_of(int fd, int* port = nullptr) {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return "";
    return numeric(a, n, port);
}

// A connection's stream: a request's head and body due by its deadline, and
// its answer by the deadline from the answer's first byte, however slowly
// the bytes come or go; and no wait for a byte longer than `silence` (the
// library's read timeout).
class DeadlineStream final : public httplib::Stream {
public:
    DeadlineStream(int fd, std::chrono::milliseconds deadline, std::chrono::microseconds silence)
        : fd_(fd), deadline_(deadline), silence_(silence) {}

    void begin() {
        streaming = false;
        read_by_ = Clock::now() + deadline_;
        write_by_.reset();
    }
    bool buffered() const { return at_ < end_; }
    // Whether a read ran into the deadline: the library answers that 400
    // and would go on to read the rest as the next request.
    bool expired() const { return expired_; }

    bool is_readable() const override {
        if (buffered() || ready(fd_, POLLIN, read_by())) return true;
        expired_ = true;
        return false;
    }
    bool is_writable() const override { return ready(fd_, POLLOUT, write_by()); }

    ssize_t read(char* ptr, size_t size) override {
        if (!buffered()) {
            if (!ready(fd_, POLLIN, read_by())) {
                expired_ = true;
                return -1;
            }
            // A body's big reads go straight in; a head's byte-at-a-time
            // reads come from the buffer.
            if (size >= sizeof buffer_) return receive(ptr, size);
            const ssize_t got = receive(buffer_, sizeof buffer_);
            if (got <= 0) return got;
            at_ = 0;
            end_ = static_cast<size_t>(got);
        }
        const size_t n = std::min(size, end_ - at_);
        std::memcpy(ptr, buffer_ + at_, n);
        at_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!ready(fd_, POLLOUT, write_by())) return -1;
        ssize_t sent;
        do sent = send(fd_, ptr, size, MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        return sent;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = peer_of(fd_, &port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage a{};
        socklen_t n = sizeof a;
        ip = getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0 ? numeric(a, n, &port) : "";
    }
    socket_t socket() const override { return fd_; }

private:
    ssize_t receive(char* ptr, size_t size) {
        ssize_t got;
        do got = recv(fd_, ptr, size, 0);
        while (got < 0 && errno == EINTR);
        return got;
    }
    Clock::time_point read_by() const { return std::min(read_by_, Clock::now() + silence_); }
    Clock::time_point write_by() const {
        if (!write_by_ || streaming) write_by_ = Clock::now() + deadline_;
        return std::min(*write_by_, Clock::now() + silence_);
    }

    const int fd_;
    const std::chrono::milliseconds deadline_;
    const std::chrono::microseconds silence_;
    Clock::time_point read_by_ = Clock::now();
    mutable std::optional<Clock::time_point> write_by_;
    char buffer_[4096];
    size_t at_ = 0, end_ = 0;
    mutable bool expired_ = false;
};

// What the peer still sends read and dropped for a moment, after our side
// is shut: a connection closed with bytes unread is reset, and the answer
// sent before it may be lost with it.
void drain(int fd) {
    shutdown(fd, SHUT_WR);
    char sink[4096];
    const auto by = Clock::now() + std::chrono::milliseconds(200);
    while (ready(fd, POLLIN, by) && recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
}

// A connection turned away: told why and when to come back, then closed
// once what it sent is read, so that the answer is not lost to a reset.
void turn_away(int fd, const char* why) {
    const std::string body = std::string(R"({"status":503,"error":")") + why + "\"}";
    const std::string answer = "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 5\r\n"
                               "Content-Type: application/json\r\nConnection: close\r\n"
                               "X-Content-Type-Options: nosniff\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body;
    send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    drain(fd);
}

// The place a request on this thread holds at the store (BoundedServer::
// enter), and whether its body was left unread. The library serves each
// connection's requests on one thread, its handlers called on it from
// process_request, so the request being served is this thread's.
struct AtDoor {
    size_t* held = nullptr;
    bool unread = false;
};
thread_local AtDoor at_door;

} // namespace

bool BoundedServer::enter(Stage stage, const httplib::Request& req, httplib::Response& res) {
    if (stage == Stage::None) return true;
    std::lock_guard lock(mutex_);
    size_t& in = stage == Stage::Read ? reading_ : writing_;
    if (in < (stage == Stage::Read ? bounds_.reads : bounds_.writes)) {
        in++;
        at_door.held = &in;
        return true;
    }
    // Turned away before its body is read: that body would be taken for
    // the next request, so the connection ends with this answer.
    if (req.has_header("Content-Length") || req.has_header("Transfer-Encoding")) {
        res.set_header("Connection", "close");
        at_door.unread = true;
    }
    return false;
}

void answer_streams() {
    streaming = true;
}

void BoundedServer::stop_all() {
    stop();
    std::lock_guard lock(mutex_);
    for (const int fd : sockets_) shutdown(fd, SHUT_RD);
}

bool BoundedServer::admit(const std::string& peer, int fd) {
    std::lock_guard lock(mutex_);
    if (open_ >= bounds_.most) return false;
    size_t& mine = by_peer_[peer];
    if (bounds_.per_address && mine >= bounds_.per_address) return false;
    mine++;
    open_++;
    sockets_.insert(fd);
    return true;
}

void BoundedServer::leave(const std::string& peer, int fd) {
    std::lock_guard lock(mutex_);
    sockets_.erase(fd);
    open_--;
    if (--by_peer_[peer] == 0) by_peer_.erase(peer);
}

// The library's own loop of a connection's requests, with the stream
// above in place of its per-byte timeouts.
bool BoundedServer::process_and_close_socket(socket_t sock) {
    const std::string peer = peer_of(sock);
    bool served = false;
    if (!admit(peer, sock)) {
        bool crowded;
        {
            std::lock_guard lock(mutex_);
            crowded = open_ >= bounds_.most;
        }
        const char* why = crowded ? "the board has too many connections open; come back in 5 s"
                                  : "too many connections from one address";
        turn_away(sock, why);
        log::line("turned_away", {{"peer", peer}, {"status", 503}, {"reason", why}});
    } else {
        DeadlineStream stream(sock, bounds_.deadline,
                              std::chrono::seconds(read_timeout_sec_) +
                                  std::chrono::microseconds(read_timeout_usec_));
        for (size_t left = keep_alive_max_count_; left > 0; left--) {
            // Idle between requests for the keep-alive timeout at most. A
            // stop wakes the wait (stop_all); one admitted after it sees
            // the listening socket gone.
            if (svr_sock_ == INVALID_SOCKET) break;
            const bool coming =
                stream.buffered() ||
                ready(sock, POLLIN, Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_));
            if (!coming || svr_sock_ == INVALID_SOCKET) break;
            stream.begin();
            bool closed = false;
            served = process_request(stream, left == 1, closed, nullptr);
            const bool unread = at_door.unread;
            if (at_door.held) {
                std::lock_guard lock(mutex_);
                --*at_door.held;
            }
            at_door = {};
            if (unread) {
                // Read and dropped, so that the answer is not lost to a
                // reset of a connection closed with bytes unread.
                drain(sock);
                break;
            }
            if (!served || closed || stream.expired()) break;
        }
        leave(peer, sock);
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return served;
}

} // namespace quelm::board
