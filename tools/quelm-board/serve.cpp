// The board's HTTP server: the routes of the interface (openapi.json), the
// page, and the path of a submission from its bytes to its entries.
#include <httplib.h>
#include <openssl/evp.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <ctime>
#include <future>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "board.h"
#include "machine/host/host.h"
#include "machine/pc/civil_time.h"
#include "machine/replay/daily.h"
#include "machine/replay/replay.h"
#include "pool.h"
#include "store.h"

namespace quelm::board {

extern const char* const OPENAPI;
std::string page(const std::vector<Entry>& top, int64_t total, bool watch);

namespace {

using json = nlohmann::json;

std::string sha256(std::string_view bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < len; i++) {
        hex.push_back(digits[md[i] >> 4]);
        hex.push_back(digits[md[i] & 15]);
    }
    return hex;
}

std::string utc_now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// What the same game is, whatever file it came in: the run's start (the
// version, its arguments, the date, seed and score table it started with)
// and the game's place in the run, score and initials. A copy with comments
// added or its end cut off is the same game.
std::string game_key(const replay::Replay& r, const verify::Entry& e) {
    std::string k = "version " + r.version + "\n";
    for (const std::string& a : r.args) k += "arg " + replay::text_value(a) + "\n";
    if (!r.dates.empty()) k += replay::date_line(r.dates.front()) + "\n";
    if (!r.seeds.empty()) k += "seed " + std::to_string(r.seeds.front()) + "\n";
    if (!r.reads.empty()) {
        const replay::FileRead& f = r.reads.front();
        k += replay::read_line(f.result, f.data.data()) + "\n";
    }
    k += "game " + std::to_string(e.game) + " " + std::to_string(e.claim.score) + " " +
         replay::text_value(e.claim.initials) + "\n";
    return sha256(k);
}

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

// A daily challenge's replay is taken only within a day of its own: the
// board's day and the player's may differ by their time zones, no more.
std::string daily_out_of_time(const std::string& daily) {
    const int64_t day = civil_to_seconds(*parse_civil_time(daily + " 00:00:00")) / 86400;
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    const LocalTime today{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
    const int64_t board_day = civil_to_seconds(today) / 86400;
    if (day >= board_day - 1 && day <= board_day + 1) return "";
    return "the daily challenge of " + daily +
           " is taken only within a day of it; the board's day is " + replay::day_text(today);
}

// Submissions a minute from one address, as a bucket that fills at that
// rate and holds a minute's worth.
class RateLimit {
public:
    explicit RateLimit(unsigned per_minute) : rate_(per_minute) {}
    // 0 when a submission may go now, else the seconds until one may.
    int wait(const std::string& address) {
        if (rate_ == 0) return 0;
        const double now = seconds();
        std::lock_guard lock(mutex_);
        if (buckets_.size() > 100000) forget(now);
        auto [it, fresh] = buckets_.try_emplace(address, Bucket{double(rate_), now});
        Bucket& b = it->second;
        b.tokens = std::min(double(rate_), b.tokens + (now - b.at) * rate_ / 60.0);
        b.at = now;
        if (b.tokens >= 1) {
            b.tokens -= 1;
            return 0;
        }
        return static_cast<int>((1 - b.tokens) * 60.0 / rate_) + 1;
    }

private:
    struct Bucket {
        double tokens, at;
    };
    static double seconds() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // Buckets full again say nothing a fresh one would not.
    void forget(double now) {
        for (auto it = buckets_.begin(); it != buckets_.end();)
            it = now - it->second.at > 60 ? buckets_.erase(it) : std::next(it);
    }
    const unsigned rate_;
    std::map<std::string, Bucket> buckets_;
    std::mutex mutex_;
};

class Board {
public:
    Board(const Config& c, std::unique_ptr<Database> db)
        : config_(c), store_(std::move(db)), pool_(workers(c), c.waiting ? c.waiting : workers(c)),
          rate_(c.rate) {}

    static unsigned workers(const Config& c) {
        return c.workers ? c.workers : std::max(1u, std::thread::hardware_concurrency());
    }

    Store& store() { return store_; }

    void submit(const httplib::Request& req, httplib::Response& res) {
        if (const int wait = rate_.wait(req.remote_addr))
            return refuse(res, 429,
                          "more than " + std::to_string(config_.rate) +
                              " submissions a minute from this address",
                          wait);
        if (!req.is_multipart_form_data() || !req.has_file("replay"))
            return refuse(res, 400,
                          "the replay goes as multipart/form-data, in a file named replay");
        const httplib::MultipartFormData file = req.get_file_value("replay");
        if (file.content.size() > MAX_REPLAY_BYTES) return too_large(res);
        // The name the player's game gave it claims its score; any folder is
        // the sender's own business.
        std::string name = file.filename.substr(file.filename.find_last_of("/\\") + 1);
        if (name.empty()) name = "replay";
        name = host::printable(name.substr(0, 255));

        auto done = std::make_shared<std::promise<verify::Verdict>>();
        std::future<verify::Verdict> verdict = done->get_future();
        const std::string content = file.content;
        const bool taken = pool_.offer([done, content, name, bounds = config_.bounds] {
            try {
                done->set_value(verify::prove(content, name, bounds));
            } catch (...) {
                done->set_exception(std::current_exception());
            }
        });
        if (!taken) return refuse(res, 503, "every worker is busy proving replays", 2);
        const verify::Verdict v = verdict.get();
        if (!v.ok()) return refuse(res, 422, v.reason);
        if (v.entries.empty())
            return refuse(res, 422,
                          name + ": no game in it entered the hall of fame" +
                              " (a game played with a cheat never does)");

        if (!v.replay.daily.empty()) {
            const std::string late = daily_out_of_time(v.replay.daily);
            if (!late.empty()) return refuse(res, 422, name + ": " + late);
        }

        NewRun n;
        n.daily = v.replay.daily;
        n.file_name = name;
        n.version = v.replay.version;
        n.hash = sha256(content);
        n.played = v.replay.dates.empty() ? "" : replay::day_text(v.replay.dates.front());
        n.submitted = utc_now();
        n.replay.bytes = content;
        for (const verify::Entry& e : v.entries)
            n.entries.push_back(
                {e.game, e.claim.score, host::printable(e.claim.initials), game_key(v.replay, e)});
        int64_t existing = 0;
        std::optional<Run> run;
        try {
            run = store_.add(n, existing);
        } catch (const SqlError& e) {
            return database_down(res, e);
        }
        if (!run) {
            res.set_header("Location", "/api/v1/runs/" + std::to_string(existing));
            return answer(
                res, 409,
                {{"status", 409},
                 {"error", name +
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

    static void too_large(httplib::Response& res) {
        refuse(res, 413,
               "a replay is at most " + std::to_string(MAX_REPLAY_BYTES) + " bytes (1 MiB)");
    }

private:
    static void database_down(httplib::Response& res, const SqlError& e) {
        std::fprintf(stderr, "quelm-board: the database: %s\n", host::printable(e.what()).c_str());
        refuse(res, 503, "the board's database cannot answer now", 5);
    }

    const Config& config_;
    Store store_;
    Pool pool_;
    RateLimit rate_;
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
        auto db = open_database(config.db, Board::workers(config) + 8);
        board = std::make_unique<Board>(config, std::move(db));
        board->store().migrate();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quelm-board: %s\n", host::printable(e.what()).c_str());
        return 1;
    }

    httplib::Server http;
    const unsigned threads = Board::workers(config) * 2 + 16;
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
        if (res.status == 413) return Board::too_large(res);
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
