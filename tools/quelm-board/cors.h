// Pages on other sites that may use the board's interface (--allow-origin):
// the CORS headers on its answers and the browsers' preflight questions.
#pragma once

#include <httplib.h>

#include <string>
#include <vector>

namespace quelm::board {

// Whether `origin` is one a browser sends: "*", or scheme://host[:port]
// with nothing after it.
bool valid_origin(const std::string& origin);

class Cors {
public:
    // The origins given ("*" for any); none: no page elsewhere may read an
    // answer, as a browser holds it without these headers.
    explicit Cors(std::vector<std::string> origins);

    // The headers a browser needs to hand an answer of the interface to a
    // page of an allowed origin; nothing for other paths or origins.
    void decorate(const httplib::Request& req, httplib::Response& res) const;
    // OPTIONS: the methods of the board, and to a preflight from an allowed
    // origin what it may send (403 for an origin not allowed).
    void preflight(const httplib::Request& req, httplib::Response& res) const;

private:
    bool allowed(const std::string& origin) const;
    std::vector<std::string> origins_;
    bool any_ = false;
};

} // namespace quelm::board
