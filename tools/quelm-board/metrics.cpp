// The board's metrics (metrics.h).
#include "metrics.h"

#include <prometheus/text_serializer.h>

namespace quelm::board {

// Counts what the board does in Prometheus series and renders them as text. The constructor
// registers each family in one registry and keeps references into it, so the registry must live as
// long as they do. Requests, proofs and store errors pick their series by label as they happen,
// while the two queue gauges are set only when the text is asked for. route_of folds paths into a
// fixed set of names, because each new label value would make another series that stays in memory.
std::string route_of(const std::string& path) {
    // rfind from position 0 can match only at the start, so this tests a prefix without searching
    // the whole path.
    auto starts = [&path](const char* p) { return path.rfind(p, 0) == 0; };
    static const char* const fixed[] = {
        "/api/v1/runs",   "/api/v1/boards/all", "/api/v1/openapi.json",
        "/api/v1/health", "/metrics",           "/"};
    for (const char* f : fixed)
        if (path == f) return f;
    if (starts("/api/v1/runs/")) {
        // 13 is the length of "/api/v1/runs/", so the search starts at the ID. In
        // "/api/v1/runs/42/replay" it finds the slash at 15 and compares the rest with "/replay";
        // any other tail falls through to "other".
        const size_t slash = path.find('/', 13);
        if (slash == std::string::npos) return "/api/v1/runs/{id}";
        if (path.compare(slash, std::string::npos, "/replay") == 0)
            return "/api/v1/runs/{id}/replay";
    }
    // 21 and, below, 7 are the lengths of the prefixes. One more slash after them means a deeper
    // path, which is no day's page. The date itself isn't checked.
    if (starts("/api/v1/boards/daily/") && path.find('/', 21) == std::string::npos)
        return "/api/v1/boards/daily/{date}";
    if (starts("/daily/") && path.find('/', 7) == std::string::npos) return "/daily/{date}";
    if (path == "/play" || starts("/play/")) return "/play/";
    return "other";
}

// The families are registered through *registry_, so registry_ has to stay declared before them in
// the class: members are initialized in that order. The gauges have no labels, so their single
// series is added right away.
Metrics::Metrics()
    : registry_(std::make_shared<prometheus::Registry>()),
      requests_(prometheus::BuildCounter()
                    .Name("quelm_board_requests_total")
                    .Help("Requests answered, by method, route and status")
                    .Register(*registry_)),
      proofs_(prometheus::BuildHistogram()
                  .Name("quelm_board_proof_seconds")
                  .Help("Replays proven, by verdict, and the seconds each took on its worker")
                  .Register(*registry_)),
      store_errors_(prometheus::BuildCounter()
                        .Name("quelm_board_store_errors_total")
                        .Help("Reads and writes the store could not do, by kind")
                        .Register(*registry_)),
      queued_(prometheus::BuildGauge()
                  .Name("quelm_board_proof_queue")
                  .Help("Proofs running or waiting for a worker")
                  .Register(*registry_)
                  .Add({})),
      most_(prometheus::BuildGauge()
                .Name("quelm_board_proof_queue_capacity")
                .Help("The most proofs that may run or wait; more are answered 503")
                .Register(*registry_)
                .Add({})) {
    // Each kind there from the start: a rate over a counter that appears
    // only with its first failure misses that failure.
    store_errors_.Add({{"kind", "unavailable"}});
    store_errors_.Add({{"kind", "full"}});
}

void Metrics::request(const httplib::Request& req, const httplib::Response& res) {
    static const char* const methods[] = {"GET", "HEAD", "POST", "OPTIONS"};
    // A client may send any word as its method, so one outside the list is counted as "other" to
    // keep the label's values few.
    std::string method = "other";
    for (const char* m : methods)
        if (req.method == m) method = m;
    requests_
        .Add({{"method", method},
              {"route", route_of(req.path)},
              {"status", std::to_string(res.status)}})
        .Increment();
}

void Metrics::proof(bool proven, double seconds) {
    // A five-minute game proves in tens of milliseconds; the wall-time
    // bound is ten seconds by default.
    static const prometheus::Histogram::BucketBoundaries buckets = {
        0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30};
    // Boundaries are upper limits in seconds: a proof of 0.03 s falls in the bucket up to 0.05,
    // and one over 30 only in the implicit last one.
    proofs_.Add({{"verdict", proven ? "proven" : "refused"}}, buckets).Observe(seconds);
}

void Metrics::store_error(const std::string& kind) {
    // Add returns the existing series when the labels are the same, so the two kinds made by the
    // constructor are counted on, not doubled.
    store_errors_.Add({{"kind", kind}}).Increment();
}

std::string Metrics::text(size_t queued, size_t most) {
    // Set just before collecting, so the gauges show the queue as the caller measured it for this
    // answer.
    queued_.Set(static_cast<double>(queued));
    most_.Set(static_cast<double>(most));
    return prometheus::TextSerializer().Serialize(registry_->Collect());
}

} // namespace quelm::board
