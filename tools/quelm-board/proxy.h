// The proxies in front of the board (--trust-proxy ADDR[/BITS]): where a
// request came from, as they say, and the path they serve the board under.
#pragma once

#include <httplib.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quelm::board {

// An address as 16 bytes, an IPv4 one as IPv6 maps it.
using Address = std::array<uint8_t, 16>;
std::optional<Address> parse_address(const std::string& text);
// An address as it is kept and looked for: IPv4 dotted (an IPv4-mapped
// IPv6 one too), IPv6 in its shortest form; anything else as it came.
std::string canonical(const std::string& address);

class Proxies {
public:
    // Each ADDR or ADDR/BITS, IPv4 or IPv6; throws std::invalid_argument
    // naming the one that is neither.
    explicit Proxies(const std::vector<std::string>& networks);

    bool trusted(const std::string& address) const;
    // The address a request is counted against and kept with: its peer's,
    // unless the peer is a trusted proxy. Then X-Forwarded-For is read from
    // its end, each address a trusted proxy appended passed over: the first
    // one that is not is the client (what a client wrote in the header
    // itself lies before it and is never believed).
    std::string client(const httplib::Request& req) const;
    // The path a trusted proxy serves the board under (X-Forwarded-Prefix,
    // "/board"), to put before the links the interface gives; empty for
    // none, or for a peer that is not trusted.
    std::string prefix(const httplib::Request& req) const;

private:
    struct Network {
        Address base;
        int bits;
    };
    bool trusted(const Address& a) const;
    std::vector<Network> networks_;
};

} // namespace quelm::board
