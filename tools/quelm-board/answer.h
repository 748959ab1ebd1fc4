// The interface's answers: JSON bodies, and refusals as {"status", "error"}
// with the Retry-After a client should wait where there is one. Every
// route answers through these, so that a refusal reads the same wherever
// it comes from.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "intake.h"
#include "machine/host/host.h"

namespace quelm::board {

inline void answer(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    // Everything in a body went through printable(); replace keeps a stray
    // byte from ever making an answer fail.
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json");
}

inline void refuse(httplib::Response& res, int status, const std::string& reason,
                   int retry_after = 0) {
    if (retry_after) res.set_header("Retry-After", std::to_string(retry_after));
    answer(res, status, {{"status", status}, {"error", host::printable(reason)}});
}

inline void refuse(httplib::Response& res, const Refused& r) {
    refuse(res, r.status, r.reason, r.retry_after);
}

} // namespace quelm::board
