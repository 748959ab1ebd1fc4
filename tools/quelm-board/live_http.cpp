// The live routes (live.h): a run opened with its header, its lines posted
// on it with the token the opening answered, the runs in progress listed,
// and each watched as Server-Sent Events, which every browser reads with
// EventSource and no library:
//
//   event: header      the replay's header, a data line each
//   id: N / event: lines    the input lines that came, N the count so far
//   event: through     the machine time before which every line has come
//   event: end         how it ended, as JSON
//
// A viewer that reconnects with Last-Event-ID gets the lines after it.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "answer.h"
#include "connections.h"
#include "live.h"
#include "machine/host/host.h"
#include "machine/replay/replay.h"
#include "sql.h"

namespace quelm::board {

namespace {

using json = nlohmann::json;

json end_json(const LiveEnd& e) {
    json j = {{"how", how_text(e.how)}, {"round", e.round}, {"score", e.score}};
    if (!e.reason.empty()) j["reason"] = e.reason;
    return j;
}

json state_json(const LiveState& s) {
    return {{"id", s.id},
            {"round", s.round},
            {"score", s.score},
            {"through", s.through},
            {"since", s.since},
            {"viewers", s.viewers},
            {"stream", "/api/v1/live/" + s.id + "/stream"}};
}

// A count given as digits only, that fits.
std::optional<uint64_t> whole(const std::string& text) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != text.npos)
        return std::nullopt;
    return std::stoull(text);
}

// An id as the board makes them: 16 hex digits.
bool live_id(const std::string& s) {
    return s.size() == 16 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

void sse_data(std::string& out, std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        out += "data: ";
        out.append(text.substr(pos, nl - pos));
        out += '\n';
        pos = nl + 1;
    }
}

std::string sse(const LiveChunk& c, bool header, size_t from, uint64_t& through) {
    std::string out;
    if (header) {
        out += "event: header\n";
        sse_data(out, c.header);
        out += '\n';
    }
    if (c.next > from) {
        out += "id: " + std::to_string(c.next) + "\nevent: lines\n";
        sse_data(out, c.lines);
        out += '\n';
    }
    if (c.through > through) {
        through = c.through;
        out += "event: through\ndata: " + std::to_string(through) + "\n\n";
    }
    if (c.end) out += "event: end\ndata: " + end_json(*c.end).dump() + "\n\n";
    return out;
}

// What one viewer has been sent.
struct Viewer {
    std::shared_ptr<LiveRun> run;
    bool header = true;
    size_t from = 0;
    uint64_t through = 0;
};

void watch(Live& live, const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    const std::shared_ptr<LiveRun> run = live_id(id) ? live.find(id) : nullptr;
    if (!run) return refuse(res, {404, "no live run " + host::printable(id)});
    auto v = std::make_shared<Viewer>();
    v->run = run;
    if (const auto last = whole(req.get_header_value("Last-Event-ID"))) {
        v->header = false;
        v->from = static_cast<size_t>(*last);
    }
    run->watched(+1);
    answer_streams();
    res.set_header("Cache-Control", "no-cache");
    // nginx would hold the events back in its buffer otherwise.
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [v](size_t, httplib::DataSink& sink) {
            // A comment every 15 s keeps proxies from taking a quiet run
            // for a dead connection.
            const LiveChunk c =
                v->run->next(v->from, v->header, v->through, std::chrono::seconds(15));
            std::string out = sse(c, v->header, v->from, v->through);
            v->header = false;
            v->from = std::max(v->from, c.next);
            if (out.empty()) out = ":\n\n";
            if (!sink.write(out.data(), out.size())) return false;
            if (c.end) sink.done();
            return true;
        },
        [v](bool) { v->run->watched(-1); });
}

// What the routes answer while a PostgreSQL board's live runs cannot be read.
template <typename F> void shared(httplib::Response& res, F&& answer_it) {
    try {
        answer_it();
    } catch (const SqlError& e) {
        std::fprintf(stderr, "quelm-board: live runs, the database: %s\n",
                     host::printable(e.what()).c_str());
        refuse(res, {503, "the board's database cannot answer now", 5});
    }
}

} // namespace

std::string escaped(std::string_view s); // page.cpp

std::string live_now_html(Live& live, bool watch) {
    std::vector<LiveState> runs;
    try {
        runs = live.list();
    } catch (const SqlError&) {
        return ""; // the page's own statements say the database is down
    }
    if (runs.empty()) return "";
    std::string h = "<h2>Live now</h2>\n<table>\n<tr><th>Round</th><th>Score</th><th>Since</th>"
                    "<th>Viewers</th>";
    if (watch) h += "<th></th>";
    h += "</tr>\n";
    for (const LiveState& s : runs) {
        h += "<tr><td class=\"n\">" + std::to_string(s.round) + "</td><td class=\"n\">" +
             replay::grouped(s.score) + "</td><td>" + escaped(s.since) + "</td><td class=\"n\">" +
             std::to_string(s.viewers) + "</td>";
        if (watch)
            // Relative, as the board's other links: it serves under any path.
            h += "<td><a href=\"play/?live=..%2Fapi%2Fv1%2Flive%2F" + escaped(s.id) +
                 "%2Fstream\">watch</a></td>";
        h += "</tr>\n";
    }
    return h + "</table>\n";
}

void live_routes(httplib::Server& http, Live& live) {
    http.Post("/api/v1/live", [&live](const httplib::Request& req, httplib::Response& res) {
        const Live::Opened o = live.open(req.remote_addr, req.body);
        if (o.refused) return refuse(res, *o.refused);
        res.set_header("Location", "/api/v1/live/" + o.id);
        answer(res, 201,
               {{"id", o.id},
                {"token", o.token},
                {"lines", "/api/v1/live/" + o.id},
                {"stream", "/api/v1/live/" + o.id + "/stream"}});
    });
    http.Post(R"(/api/v1/live/([^/]*))", [&live](const httplib::Request& req,
                                                 httplib::Response& res) {
        const std::string id = req.matches[1];
        if (!live_id(id)) return refuse(res, {404, "no live run " + host::printable(id)});
        const std::string auth = req.get_header_value("Authorization");
        if (auth.rfind("Bearer ", 0) != 0)
            return refuse(res, {401, "a live run's lines come with its token: Authorization: "
                                     "Bearer TOKEN"});
        std::optional<uint64_t> through;
        if (req.has_param("through")) {
            through = whole(req.get_param_value("through"));
            if (!through) return refuse(res, {400, "through is a whole number"});
        }
        Live::Fed f;
        try {
            f = live.feed(id, std::string_view(auth).substr(7), req.body, through);
        } catch (const SqlError&) {
            return refuse(res, {503, "the board's database cannot answer now", 5});
        }
        if (f.refused || f.gone || (f.end && f.end->how == LiveEnd::Refused)) {
            // The sender stops: the run is over, and why is said.
            const int status = f.refused ? f.refused->status : f.gone ? 410 : 422;
            json body = {
                {"status", status},
                {"error", f.refused ? f.refused->reason
                                    : "the live run ended: " + std::string(how_text(f.end->how)) +
                                          (f.end->reason.empty() ? "" : ": " + f.end->reason)}};
            if (f.end) body["end"] = end_json(*f.end);
            return answer(res, status, body);
        }
        json body = state_json(f.state);
        if (f.end) body["end"] = end_json(*f.end);
        answer(res, 200, body);
    });
    http.Get("/api/v1/live", [&live](const httplib::Request&, httplib::Response& res) {
        shared(res, [&] {
            json runs = json::array();
            for (const LiveState& s : live.list()) runs.push_back(state_json(s));
            answer(res, 200, {{"runs", runs}});
        });
    });
    http.Get(
        R"(/api/v1/live/([^/]*)/stream)",
        [&live](const httplib::Request& req, httplib::Response& res) { watch(live, req, res); });
}

} // namespace quelm::board
