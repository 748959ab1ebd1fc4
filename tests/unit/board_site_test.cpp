// What the board believes of a proxy in front of it, which origins it lets
// pages use it from, and how a message of many lines is logged.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "quelm-board/cors.h"
#include "quelm-board/log.h"
#include "quelm-board/proxy.h"

using namespace quelm::board;

namespace {

// One row of the table: a request as the board receives it and the client address it should settle
// on. The trusted entries are single addresses or networks with a prefix length.
struct Forwarded {
    const char* what;
    std::vector<std::string> trusted;
    std::string peer;
    // Each string becomes a header line of its own and may itself hold a comma-separated list. The
    // order counts, because the search starts from the end of the last one.
    std::vector<std::string> headers; // X-Forwarded-For, in the order they came
    std::string client;
};

class ProxyClient : public testing::TestWithParam<Forwarded> {};

TEST_P(ProxyClient, IsTheFirstAddressFromTheEndNoTrustedProxyWrote) {
    const Forwarded& f = GetParam();
    const Proxies proxies(f.trusted);
    httplib::Request req;
    req.remote_addr = f.peer;
    for (const std::string& h : f.headers) req.headers.emplace("X-Forwarded-For", h);
    EXPECT_EQ(proxies.client(req), f.client) << f.what;
}

const Forwarded FORWARDED[] = {
    {"no proxy trusted", {}, "192.0.2.1", {"198.51.100.7"}, "192.0.2.1"},
    {"a peer not trusted", {"10.0.0.1"}, "192.0.2.1", {"198.51.100.7"}, "192.0.2.1"},
    {"the trusted proxy's client", {"10.0.0.1"}, "10.0.0.1", {"198.51.100.7"}, "198.51.100.7"},
    {"what the client wrote before it",
     {"10.0.0.1"},
     "10.0.0.1",
     {"6.6.6.6, 198.51.100.7"},
     "198.51.100.7"},
    {"two proxies of a network",
     {"10.0.0.0/8"},
     "10.0.0.1",
     {"198.51.100.7, 10.1.2.3"},
     "198.51.100.7"},
    {"a header each", {"10.0.0.0/8"}, "10.0.0.1", {"198.51.100.7", "10.1.2.3"}, "198.51.100.7"},
    {"just past the network", {"10.0.0.0/31"}, "10.0.0.1", {"198.51.100.7, 10.0.0.2"}, "10.0.0.2"},
    {"no header", {"10.0.0.1"}, "10.0.0.1", {}, "10.0.0.1"},
    {"junk where an address was",
     {"10.0.0.0/8"},
     "10.0.0.1",
     {"198.51.100.7, junk, 10.0.0.9"},
     "10.0.0.9"},
    {"every hop trusted", {"10.0.0.0/8"}, "10.0.0.1", {"10.0.0.5"}, "10.0.0.5"},
    {"IPv6 in a /64", {"2001:db8::/64"}, "2001:db8::2", {" 2001:db8:1::9 "}, "2001:db8:1::9"},
    {"an IPv4-mapped peer", {"127.0.0.1"}, "::ffff:127.0.0.1", {"203.0.113.4"}, "203.0.113.4"},
    {"a /0 trusts all", {"0.0.0.0/0"}, "192.0.2.1", {"203.0.113.4"}, "203.0.113.4"},
};
INSTANTIATE_TEST_SUITE_P(Table, ProxyClient, testing::ValuesIn(FORWARDED));

// A length may not exceed the address's bits, 32 or 128, and must be a plain number, so an empty
// one and "0008" are refused too. Host names are not looked up.
TEST(ProxyNetworks, ThatAreNoneAreRefusedByName) {
    for (const char* bad : {"10.0.0.0/33", "::/129", "example.org", "10.0.0.1/", "10.0.0.1/x", "/8",
                            "10.0.0.1/0008"}) {
        try {
            Proxies{{bad}};
            // Reached only if the constructor did not throw. The failure is not fatal, so the
            // remaining entries are still tried.
            ADD_FAILURE() << bad << " was taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
}

// A trailing slash is dropped, so "/board/" and "/board" give the same prefix. Two leading slashes
// are refused because a browser would read what follows them as a host.
TEST(ProxyPrefix, IsAPlainPathFromATrustedPeerOnly) {
    const Proxies proxies({"127.0.0.1"});
    struct Case {
        std::string peer, header, prefix;
    } const cases[] = {
        {"127.0.0.1", "/board", "/board"},
        {"127.0.0.1", "/board/", "/board"},
        {"127.0.0.1", "/a/b-c_d.e", "/a/b-c_d.e"},
        {"192.0.2.1", "/board", ""},
        {"127.0.0.1", "board", ""},
        {"127.0.0.1", "/../x", ""},
        {"127.0.0.1", "//evil.example", ""},
        {"127.0.0.1", "/a\"><script>", ""},
        {"127.0.0.1", "", ""},
    };
    for (const Case& c : cases) {
        httplib::Request req;
        req.remote_addr = c.peer;
        req.headers.emplace("X-Forwarded-Prefix", c.header);
        EXPECT_EQ(proxies.prefix(req), c.prefix) << c.peer << " " << c.header;
    }
}

TEST(ProxyAddress, IsKeptInOneSpelling) {
    EXPECT_EQ(canonical("::ffff:192.0.2.1"), "192.0.2.1");
    EXPECT_EQ(canonical("2001:DB8:0:0::1"), "2001:db8::1");
    EXPECT_EQ(canonical("192.0.2.1"), "192.0.2.1");
    EXPECT_EQ(canonical("not an address"), "not an address");
}

// A browser's Origin is scheme, host and perhaps port, with no path, so an entry ending in a slash
// could never match one.
TEST(CorsOrigin, IsWhatABrowserSends) {
    for (const char* good :
         {"*", "https://games.example", "http://127.0.0.1:8000", "http://[::1]:80"})
        EXPECT_TRUE(valid_origin(good)) << good;
    for (const char* bad : {"https://games.example/", "games.example", "https://a.example/x",
                            "https://user@a.example", "https://", "://a.example", "https://a b"})
        EXPECT_FALSE(valid_origin(bad)) << bad;
}

// Origins are compared without regard to case, but the answer repeats the request's own spelling.
// Paths outside the interface get no header even for a listed origin.
TEST(CorsHeaders, AreForTheInterfaceAndTheOriginsGiven) {
    const Cors cors({"https://games.example"});
    struct Case {
        std::string path, origin, allowed;
    } const cases[] = {
        {"/api/v1/boards/all", "https://games.example", "https://games.example"},
        {"/api/v1/boards/all", "HTTPS://GAMES.example", "HTTPS://GAMES.example"},
        {"/api/v1/boards/all", "https://evil.example", ""},
        {"/api/v1/boards/all", "", ""},
        {"/", "https://games.example", ""},
    };
    for (const Case& c : cases) {
        httplib::Request req;
        req.path = c.path;
        if (!c.origin.empty()) req.headers.emplace("Origin", c.origin);
        httplib::Response res;
        cors.decorate(req, res);
        // A missing header reads as an empty string, so this one check covers both the allowed and
        // the refused rows.
        EXPECT_EQ(res.get_header_value("Access-Control-Allow-Origin"), c.allowed)
            << c.path << " " << c.origin;
    }
}

// Lines are trimmed, blank ones dropped and the rest joined with "; ". Spaces inside a line stay
// as they are, like the two after "ERROR:".
TEST(LogWhole, JoinsTheLinesOfAMessage) {
    EXPECT_EQ(log::whole("connection to server failed: Connection refused\n\tIs the server "
                         "running on that host?\n"),
              "connection to server failed: Connection refused; Is the server running on that "
              "host?");
    EXPECT_EQ(log::whole("ERROR:  relation \"x\" does not exist\nLINE 1: SELECT\n\n  \n"),
              "ERROR:  relation \"x\" does not exist; LINE 1: SELECT");
    EXPECT_EQ(log::whole("one line"), "one line");
    EXPECT_EQ(log::whole("\n \n"), "");
}

} // namespace
