// The board's connections: the HTTP library's server with each connection
// bounded as a whole, not per byte (connections.cpp).
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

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
};

// The library reads a request with a timeout that starts again with every
// byte, so a connection sending a byte a second holds its thread for as
// long as it likes, and it takes every connection any address opens. Here
// each connection is served by a stream of its own that gives up at the
// request's deadline, and is counted against its address before it is.
class BoundedServer : public httplib::Server {
public:
    explicit BoundedServer(ConnectionBounds bounds) : bounds_(bounds) {}

private:
    bool process_and_close_socket(socket_t sock) override;
    bool admit(const std::string& peer);
    void leave(const std::string& peer);

    const ConnectionBounds bounds_;
    std::mutex mutex_;
    size_t open_ = 0;
    std::unordered_map<std::string, size_t> by_peer_;
};

} // namespace quelm::board
