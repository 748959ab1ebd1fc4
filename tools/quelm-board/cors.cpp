// The CORS headers of the board's interface (cors.h).
#include "cors.h"

#include <algorithm>
#include <cctype>

namespace quelm::board {

namespace {

bool api(const httplib::Request& req) {
    return req.path.rfind("/api/", 0) == 0;
}

} // namespace

bool valid_origin(const std::string& origin) {
    if (origin == "*") return true;
    const size_t scheme = origin.find("://");
    if (scheme == std::string::npos || scheme == 0) return false;
    for (size_t i = 0; i < scheme; i++)
        if (!std::isalnum(static_cast<unsigned char>(origin[i])) && origin[i] != '+' &&
            origin[i] != '-' && origin[i] != '.')
            return false;
    const std::string rest = origin.substr(scheme + 3);
    // A browser's Origin ends at the host and port: a path, a slash at the
    // end or a user would never match one.
    return !rest.empty() && rest.find_first_of("/?#@ \t,") == std::string::npos;
}

Cors::Cors(std::vector<std::string> origins) : origins_(std::move(origins)) {
    any_ = std::find(origins_.begin(), origins_.end(), "*") != origins_.end();
}

bool Cors::allowed(const std::string& origin) const {
    if (origin.empty()) return false;
    // Hosts are told apart without case; a scheme too (RFC 6454).
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    return any_ || std::any_of(origins_.begin(), origins_.end(),
                               [&](const std::string& o) { return lower(o) == lower(origin); });
}

void Cors::decorate(const httplib::Request& req, httplib::Response& res) const {
    if (!api(req) || origins_.empty()) return;
    // The answer differs by the asking origin only when origins are named.
    if (!any_) res.set_header("Vary", "Origin");
    const std::string origin = req.get_header_value("Origin");
    if (!allowed(origin)) return;
    // Never with credentials: the board keeps no cookies, so "*" gives a
    // page nothing a user's browser holds.
    res.set_header("Access-Control-Allow-Origin", any_ ? "*" : origin);
    res.set_header("Access-Control-Expose-Headers", "Location, Retry-After");
}

void Cors::preflight(const httplib::Request& req, httplib::Response& res) const {
    res.set_header("Allow", "GET, HEAD, POST, OPTIONS");
    res.status = 204;
    const std::string method = req.get_header_value("Access-Control-Request-Method");
    if (!api(req) || method.empty()) return;
    if (!allowed(req.get_header_value("Origin"))) {
        res.status = 403;
        res.set_content(R"({"status":403,"error":"pages of this origin may not use the board"})",
                        "application/json");
        return;
    }
    res.set_header("Access-Control-Allow-Methods", "GET, HEAD, POST");
    // A form's replay needs none; a page that names its Content-Type
    // (a JSON client) asks for this one, and a live run's lines carry
    // their token in Authorization.
    res.set_header("Access-Control-Allow-Headers", "Content-Type, Authorization");
    res.set_header("Access-Control-Max-Age", "600");
}

} // namespace quelm::board
