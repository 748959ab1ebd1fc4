// The board's connections: the HTTP library's server with each connection
// bounded as a whole, not per byte (connections.cpp).
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace quelm::board {

struct ConnectionBounds {
    // The most connections open at once; past it a connection is answered
    // 503 with Retry-After and closed.
    size_t most = 4000;
    // The most connections one peer address holds open; 0: no cap.
    size_t per_address = 512;
    // A request's head and body are read, and its answer written, each
    // within this of its start, however the bytes trickle.
    std::chrono::milliseconds deadline{30000};
    // The most requests at the store at once, reads and submissions each
    // counted apart (serve.cpp sizes them to the store and the proofs);
    // past either a request is answered 503 at once, before its body is read.
    size_t reads = 64;
    size_t writes = 16;
};

// What a request asks of the store: nothing, a read, or a submission.
enum class Stage { None, Read, Write };

// The answer being written on this thread is a stream of events that goes
// on as long as its source (a live run's): each of its writes is given the
// request's deadline, instead of the answer as a whole.
void answer_streams();

// The library reads a request with a timeout that starts again with every
// byte, so a connection sending a byte a second holds its thread for as
// long as it likes, and it takes every connection any address opens. Here
// each connection is served by a stream of its own that gives up at the
// request's deadline, and is counted against its address before it is.
class BoundedServer : public httplib::Server {
public:
    explicit BoundedServer(ConnectionBounds bounds) : bounds_(bounds) {}

    // Stops listening and ends every connection's reading now: a request
    // arriving slowly would otherwise hold the stop for its deadline. What
    // was read is still answered.
    void stop_all();

    // Whether a request for `stage` may go on now, called once its head is
    // read (the pre-routing handler): false when the stage holds its bound,
    // and the request is to be answered 503 at once; a body it has is not
    // read, and its connection is closed after the answer. A place taken is
    // held until the request's answer is written.
    bool enter(Stage stage, const httplib::Request& req, httplib::Response& res);

private:
    bool process_and_close_socket(socket_t sock) override;
    bool admit(const std::string& peer, int fd);
    void leave(const std::string& peer, int fd);

    const ConnectionBounds bounds_;
    std::mutex mutex_;
    size_t open_ = 0;
    std::unordered_map<std::string, size_t> by_peer_;
    std::unordered_set<int> sockets_;
    size_t reading_ = 0, writing_ = 0;
};

} // namespace quelm::board
