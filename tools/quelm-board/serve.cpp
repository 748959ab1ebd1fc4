// The board's HTTP server: the routes of the interface (openapi.json) and
// the page; a submission is taken in by the intake (intake.h).
#include <httplib.h>
#include <signal.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "board.h"
#include "intake.h"
#include "machine/host/host.h"
#include "machine/pc/civil_time.h"
#include "store.h"

namespace quelm::board {

extern const char* const OPENAPI;
std::string page(const std::vector<Entry>& top, int64_t total, bool watch);

namespace {

using json = nlohmann::json;

json entry_json(const Entry& e) {
    return {{"id", e.id},
            {"run", e.run},
            {"rank", e.rank},
            {"game", e.game},
            {"score", e.score},
            {"initials", e.initials},
            {"played", e.played},
            {"submitted", e.submitted},
            {"version", e.version},
            {"hash", e.hash},
            {"daily", e.daily.empty() ? json(nullptr) : json(e.daily)},
            {"replay", "/api/v1/runs/" + std::to_string(e.run) + "/replay"}};
}

json run_json(const Run& r) {
    json entries = json::array();
    for (const Entry& e : r.entries) entries.push_back(entry_json(e));
    return {{"id", r.id},
            {"file_name", r.file_name},
            {"version", r.version},
            {"hash", r.hash},
            {"played", r.played},
            {"submitted", r.submitted},
            {"daily", r.daily.empty() ? json(nullptr) : json(r.daily)},
            {"replay", "/api/v1/runs/" + std::to_string(r.id) + "/replay"},
            {"entries", entries}};
}

void answer(httplib::Response& res, int status, const json& body) {
    res.status = status;
    // Everything in a body went through printable(); replace keeps a stray
    // byte from ever making an answer fail.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& reason, int retry_after = 0) {
    if (retry_after) res.set_header("Retry-After", std::to_string(retry_after));
    answer(res, status, {{"status", status}, {"error", host::printable(reason)}});
}

void refuse(httplib::Response& res, const Refused& r) {
    refuse(res, r.status, r.reason, r.retry_after);
}

// A count from a query: digits only, within [least, most].
std::optional<int64_t> count_param(const httplib::Request& req, const char* name, int64_t fallback,
                                   int64_t least, int64_t most, std::string& why) {
    if (!req.has_param(name)) return fallback;
    const std::string v = req.get_param_value(name);
    int64_t n = 0;
    bool ok = !v.empty() && v.size() <= 9;
    for (size_t i = 0; ok && i < v.size(); i++) {
        ok = v[i] >= '0' && v[i] <= '9';
        n = n * 10 + (v[i] - '0');
    }
    if (!ok || n < least || n > most) {
        why = std::string(name) + " is a whole number from " + std::to_string(least) + " to " +
              std::to_string(most);
        return std::nullopt;
    }
    return n;
}

// A run ID: a whole number from 1, as the board gives them.
std::optional<int64_t> run_id(const std::string& text) {
    if (text.empty() || text.size() > 15 || text[0] == '0') return std::nullopt;
    int64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// YYYY-MM-DD (the route holds it to that form) naming a day that exists.
bool real_date(const std::string& s) {
    return parse_civil_time(s + " 00:00:00").has_value();
}

class Board {
public:
    Board(const Config& c, std::unique_ptr<Database> db)
        : config_(c), store_(std::move(db)), intake_(c) {}

    Store& store() { return store_; }

    void submit(const httplib::Request& req, httplib::Response& res) {
        if (const std::optional<Refused> over = intake_.admit(req.remote_addr))
            return refuse(res, *over);
        if (!req.is_multipart_form_data() || !req.has_file("replay"))
            return refuse(res, 400,
                          "the replay goes as multipart/form-data, in a file named replay");
        const httplib::MultipartFormData file = req.get_file_value("replay");
        const Taken t = intake_.take(file.filename, file.content);
        if (t.refused) return refuse(res, *t.refused);

        int64_t existing = 0;
        std::optional<Run> run;
        try {
            run = store_.add(t.run, existing);
        } catch (const SqlError& e) {
            return database_down(res, e);
        }
        if (!run) {
            res.set_header("Location", "/api/v1/runs/" + std::to_string(existing));
            return answer(
                res, 409,
                {{"status", 409},
                 {"error", t.run.file_name +
                               ": this replay, or a game in it, is on the board already, as run " +
                               std::to_string(existing)},
                 {"run", existing}});
        }
        res.set_header("Location", "/api/v1/runs/" + std::to_string(run->id));
        answer(res, 201, run_json(*run));
    }

    void board(const httplib::Request& req, httplib::Response& res, const std::string& daily) {
        if (!daily.empty() && !real_date(daily))
            return refuse(res, 400, "the date " + daily + " is not a day of the calendar");
        std::string why;
        const auto limit = count_param(req, "limit", 100, 1, 1000, why);
        const auto offset = count_param(req, "offset", 0, 0, 100000000, why);
        if (!limit || !offset) return refuse(res, 400, why);
        try {
            json entries = json::array();
            for (const Entry& e : store_.board(daily, *limit, *offset))
                entries.push_back(entry_json(e));
            answer(res, 200,
                   {{"board", daily.empty() ? "all" : "daily"},
                    {"date", daily.empty() ? json(nullptr) : json(daily)},
                    {"total", store_.count(daily)},
                    {"limit", *limit},
                    {"offset", *offset},
                    {"entries", entries}});
        } catch (const SqlError& e) {
            database_down(res, e);
        }
    }

    void run(const httplib::Request& req, httplib::Response& res, bool file) {
        const auto id = run_id(req.matches[1]);
        if (!id) return refuse(res, 400, "a run ID is a whole number from 1");
        try {
            if (file) {
                const auto bytes = store_.replay(*id);
                if (!bytes) return refuse(res, 404, "no run " + std::to_string(*id));
                res.set_header("Content-Disposition",
                               "attachment; filename=\"run-" + std::to_string(*id) + ".replay\"");
                return res.set_content(*bytes, "application/octet-stream");
            }
            const auto r = store_.run(*id);
            if (!r) return refuse(res, 404, "no run " + std::to_string(*id));
            answer(res, 200, run_json(*r));
        } catch (const SqlError& e) {
            database_down(res, e);
        }
    }

    void front_page(httplib::Response& res) {
        try {
            res.set_content(page(store_.board("", 100, 0), store_.count(""), !config_.web.empty()),
                            "text/html; charset=utf-8");
            // Nothing on the page runs: what a player typed can do nothing there.
            res.set_header("Content-Security-Policy",
                           "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
        } catch (const SqlError& e) {
            database_down(res, e);
        }
    }

private:
    static void database_down(httplib::Response& res, const SqlError& e) {
        std::fprintf(stderr, "quelm-board: the database: %s\n", host::printable(e.what()).c_str());
        refuse(res, 503, "the board's database cannot answer now", 5);
    }

    const Config& config_;
    Store store_;
    Intake intake_;
};

} // namespace

int serve(const Config& config) {
    // SIGTERM and SIGINT are waited for by one thread, which stops the
    // server; every other thread has them blocked.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    std::unique_ptr<Board> board;
    try {
        auto db = open_database(config.db, Intake::workers(config) + 8);
        board = std::make_unique<Board>(config, std::move(db));
        board->store().migrate();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quelm-board: %s\n", host::printable(e.what()).c_str());
        return 1;
    }

    httplib::Server http;
    const unsigned threads = Intake::workers(config) * 2 + 16;
    http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // Room for the multipart wrapping around the largest replay taken; a
    // bigger body is refused before it is read.
    http.set_payload_max_length(MAX_REPLAY_BYTES + 64 * 1024);
    http.set_read_timeout(10, 0);
    http.set_write_timeout(10, 0);
    http.set_default_headers({{"X-Content-Type-Options", "nosniff"}});

    Board& b = *board;
    http.Post("/api/v1/runs",
              [&b](const httplib::Request& req, httplib::Response& res) { b.submit(req, res); });
    http.Get("/api/v1/boards/all",
             [&b](const httplib::Request& req, httplib::Response& res) { b.board(req, res, ""); });
    http.Get(R"(/api/v1/boards/daily/(\d{4}-\d{2}-\d{2}))",
             [&b](const httplib::Request& req, httplib::Response& res) {
                 b.board(req, res, req.matches[1]);
             });
    http.Get(R"(/api/v1/runs/([^/]*))",
             [&b](const httplib::Request& req, httplib::Response& res) { b.run(req, res, false); });
    http.Get(R"(/api/v1/runs/([^/]*)/replay)",
             [&b](const httplib::Request& req, httplib::Response& res) { b.run(req, res, true); });
    http.Get("/api/v1/openapi.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(OPENAPI, "application/json");
    });
    http.Get("/", [&b](const httplib::Request&, httplib::Response& res) { b.front_page(res); });
    if (!config.web.empty() && !http.set_mount_point("/play", config.web)) {
        std::fprintf(stderr, "quelm-board: --web: %s is not a folder\n",
                     host::printable(config.web).c_str());
        return 1;
    }
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        if (res.status == 413) return refuse(res, too_large());
        refuse(res, res.status,
               res.status == 404 ? "no such path" : "the request could not be served");
    });
    http.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                std::fprintf(stderr, "quelm-board: %s\n", host::printable(ex.what()).c_str());
            } catch (...) {
            }
            refuse(res, 500, "the board failed on this request");
        });

    int port = config.port;
    if (port == 0) {
        port = http.bind_to_any_port(config.host);
    } else if (!http.bind_to_port(config.host, port)) {
        port = -1;
    }
    if (port < 0) {
        std::fprintf(stderr, "quelm-board: cannot listen on %s:%d\n",
                     host::printable(config.host).c_str(), config.port);
        return 1;
    }
    std::printf("quelm-board: serving http://%s:%d/ from %s\n", config.host.c_str(), port,
                host::printable(shown_url(config.db)).c_str());
    std::fflush(stdout);

    std::thread stopper([&http, stop_signals] {
        int sig = 0;
        sigwait(&stop_signals, &sig);
        http.stop();
    });
    const bool ok = http.listen_after_bind();
    // Stopped by other than a signal: the waiting thread is sent one.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return ok ? 0 : 1;
}

} // namespace quelm::board
