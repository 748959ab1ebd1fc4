// What the board counts for its operator's monitoring, served as GET
// /metrics in Prometheus's text format (prometheus-cpp's core): requests by
// route and status, proofs and their seconds, the proof queue, the store's
// failures.
#pragma once

#include <httplib.h>
#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

#include <memory>
#include <string>

namespace quelm::board {

// The route a request took, as the interface names it ("/api/v1/runs/{id}"):
// a label of a few values, whatever paths clients make up ("other").
std::string route_of(const std::string& path);

class Metrics {
public:
    Metrics();
    void request(const httplib::Request& req, const httplib::Response& res);
    // A replay's proof, `seconds` on its worker (the wait for one not
    // counted), and whether it held.
    void proof(bool proven, double seconds);
    // A read or write the store could not do: "unavailable" or "full".
    void store_error(const std::string& kind);
    // Everything, with the proof queue as it is now.
    std::string text(size_t queued, size_t most);

private:
    std::shared_ptr<prometheus::Registry> registry_;
    prometheus::Family<prometheus::Counter>& requests_;
    prometheus::Family<prometheus::Histogram>& proofs_;
    prometheus::Family<prometheus::Counter>& store_errors_;
    prometheus::Gauge &queued_, &most_;
};

} // namespace quelm::board
