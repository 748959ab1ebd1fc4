// Trusted proxies and what they say of a request (proxy.h).
#include "proxy.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstring>
#include <stdexcept>

namespace quelm::board {

// Finds out who sent a request and under which path the board is seen when proxies stand in front
// of it. Addresses are compared as 16 bytes, with IPv4 held in its IPv6-mapped form, so one prefix
// test serves both families. The constructor turns the configured networks into such a base and a
// number of bits. client and prefix believe a forwarding header only when the peer of the
// connection is in one of those networks; otherwise they return the peer's own address and an
// empty prefix.
std::optional<Address> parse_address(const std::string& text) {
    Address a{};
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        // The other leading bytes are 0 from the initializer, which completes the mapped form.
        // inet_pton writes in network order, so the four bytes can be copied straight behind it.
        a[10] = a[11] = 0xff;
        std::memcpy(a.data() + 12, &v4, 4);
        return a;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        std::memcpy(a.data(), &v6, 16);
        return a;
    }
    return std::nullopt;
}

std::string canonical(const std::string& address) {
    const auto a = parse_address(address);
    // Text that is no address comes back unchanged, so a caller can't tell from the result whether
    // it was valid.
    if (!a) return address;
    char text[INET6_ADDRSTRLEN] = "";
    static const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(a->data(), mapped, 12) == 0)
        inet_ntop(AF_INET, a->data() + 12, text, sizeof text);
    else
        inet_ntop(AF_INET6, a->data(), text, sizeof text);
    return text;
}

Proxies::Proxies(const std::vector<std::string>& networks) {
    for (const std::string& n : networks) {
        const size_t slash = n.find('/');
        const std::string host = n.substr(0, slash);
        const auto base = parse_address(host);
        const bool v4 = host.find(':') == std::string::npos;
        // Without a slash the network is one single address. That is 128 bits for IPv4 too, as its
        // mapped form fills all 16 bytes.
        int bits = 128;
        if (slash != std::string::npos) {
            const std::string b = n.substr(slash + 1);
            const int most = v4 ? 32 : 128;
            // The order matters: std::stoi runs only on one to three digits, so it can neither
            // throw nor overflow.
            if (b.empty() || b.size() > 3 ||
                b.find_first_not_of("0123456789") != std::string::npos || std::stoi(b) > most)
                throw std::invalid_argument("--trust-proxy: " + n + ": the bits are 0 to " +
                                            std::to_string(most));
            // IPv4 bits count from behind the 96 bits of the mapped prefix, so /24 becomes 120.
            bits = std::stoi(b) + (v4 ? 96 : 0);
        }
        if (!base) throw std::invalid_argument("--trust-proxy: " + n + " is no ADDR[/BITS]");
        networks_.push_back({*base, bits});
    }
}

bool Proxies::trusted(const Address& a) const {
    for (const Network& n : networks_) {
        int left = n.bits;
        size_t i = 0;
        for (; left >= 8; left -= 8, i++)
            if (a[i] != n.base[i]) break;
        // Eight or more bits left means the loop stopped at a byte that differs, so this network
        // doesn't match.
        if (left >= 8) continue;
        const uint8_t mask = static_cast<uint8_t>(0xff00 >> left);
        // Compares the bits of the last, partial byte. An IPv4 /20 is 116 bits: 14 whole bytes,
        // then 4 bits with the mask 0xf0. left == 0 has to be tested first, since after 128 bits i
        // is 16, past the end of the address.
        if (left == 0 || (a[i] & mask) == (n.base[i] & mask)) return true;
    }
    return false;
}

bool Proxies::trusted(const std::string& address) const {
    const auto a = parse_address(address);
    return a && trusted(*a);
}

std::string Proxies::client(const httplib::Request& req) const {
    std::string client = req.remote_addr;
    if (!trusted(client)) return client;
    // Every X-Forwarded-For in order: a proxy may add a header of its own.
    std::vector<std::string> hops;
    const size_t headers = req.get_header_value_count("X-Forwarded-For");
    for (size_t h = 0; h < headers; h++) {
        const std::string v = req.get_header_value("X-Forwarded-For", h);
        // <= lets an empty header value or one that ends in a comma yield an empty hop, which
        // stops the walk below as no address.
        for (size_t at = 0; at <= v.size();) {
            size_t comma = v.find(',', at);
            if (comma == std::string::npos) comma = v.size();
            std::string hop = v.substr(at, comma - at);
            const size_t first = hop.find_first_not_of(" \t");
            const size_t last = hop.find_last_not_of(" \t");
            hops.push_back(first == std::string::npos ? "" : hop.substr(first, last - first + 1));
            at = comma + 1;
        }
    }
    // Read from the right, because each proxy appends the peer it saw. The hop is taken before it
    // is tested, so the first one outside the trusted networks is the answer; if all are trusted,
    // it is the leftmost.
    for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
        // What is no address was not written by a proxy of ours: the last
        // hop believed stands.
        const auto a = parse_address(*hop);
        if (!a) break;
        client = *hop;
        if (!trusted(*a)) break;
    }
    return client;
}

std::string Proxies::prefix(const httplib::Request& req) const {
    if (!trusted(req.remote_addr)) return "";
    std::string p = req.get_header_value("X-Forwarded-Prefix");
    while (!p.empty() && p.back() == '/') p.pop_back();
    // A path of plain segments only: it goes into links and a Location.
    if (p.empty() || p[0] != '/' || p.find("..") != std::string::npos ||
        p.find("//") != std::string::npos)
        return "";
    // A single character outside this set, such as a quote or a space, drops the whole prefix. The
    // cast is needed because isalnum is undefined for negative values.
    for (const char c : p)
        if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("/-._~", c)) return "";
    return p;
}

} // namespace quelm::board
