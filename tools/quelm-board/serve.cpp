// The board's HTTP server: the routes of the interface (openapi.json) and
// the page; a submission is taken in by the intake (intake.h).
#include <arpa/inet.h>
#include <httplib.h>
#include <netdb.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "answer.h"
#include "board.h"
#include "connections.h"
#include "cors.h"
#include "intake.h"
#include "live.h"
#include "log.h"
#include "machine/host/host.h"
#include "machine/pc/civil_time.h"
#include "metrics.h"
#include "moderation.h"
#include "page.h"
#include "proxy.h"
#include "store.h"

namespace quelm::board {

extern const char* const OPENAPI;

namespace {

using json = nlohmann::json;

// `under`: the path a proxy serves the board under, before every link.
json entry_json(const Entry& e, const std::string& under) {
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
            {"replay", under + "/api/v1/runs/" + std::to_string(e.run) + "/replay"}};
}

json run_json(const Run& r, const std::string& under) {
    json entries = json::array();
    for (const Entry& e : r.entries) entries.push_back(entry_json(e, under));
    return {{"id", r.id},
            {"file_name", r.file_name},
            {"version", r.version},
            {"hash", r.hash},
            {"played", r.played},
            {"submitted", r.submitted},
            {"daily", r.daily.empty() ? json(nullptr) : json(r.daily)},
            {"replay", under + "/api/v1/runs/" + std::to_string(r.id) + "/replay"},
            {"entries", entries}};
}

// A count from a query: digits only, within [least, most].
std::optional<int64_t> count_param(const httplib::Request& req, const char* name, int64_t fallback,
                                   int64_t least, int64_t most, std::string& why) {
    // A missing parameter gives the fallback without a range check, so the fallback must itself be
    // a sensible value.
    if (!req.has_param(name)) return fallback;
    const std::string v = req.get_param_value(name);
    int64_t n = 0;
    // Nine digits at most keep n far below the limit of int64_t, so the sum cannot overflow. The
    // length is tested first, and the loop stops at the first character that is not a digit.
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
    // Refusing a leading 0 rules out 0 itself and second spellings such as 007 for run 7. Fifteen
    // digits fit in int64_t with room to spare.
    if (text.empty() || text.size() > 15 || text[0] == '0') return std::nullopt;
    int64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Day `days` since 1970-01-01 as YYYY-MM-DD.
std::string day_text(int64_t days) {
    const std::time_t t = static_cast<std::time_t>(days * 86400);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

void html(httplib::Response& res, const std::string& page) {
    res.set_content(page, "text/html; charset=utf-8");
    // Nothing on the page runs: what a player typed can do nothing there.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
}

// YYYY-MM-DD (the route holds it to that form) naming a day that exists.
bool real_date(const std::string& s) {
    return parse_civil_time(s + " 00:00:00").has_value();
}

class Board {
public:
    Board(const Config& c, std::unique_ptr<Database> db)
        : config_(c), proxies_(c.trust_proxies), store_(std::move(db)), intake_(c) {}

    // Reads the store can make at once.
    unsigned readers() const { return store_.readers(); }

    // The schema brought up to date; stored games keyed again by proving
    // their files, where a version of it asks for that.
    void migrate() {
        store_.migrate([this](const std::string& bytes, const std::string& name) {
            return intake_.keys(bytes, name);
        });
        forget_addresses(true);
    }

    // The addresses kept longer than --keep-addresses forgotten: at start,
    // then after a submission at most once an hour.
    void forget_addresses(bool now) {
        const int64_t hour = std::chrono::duration_cast<std::chrono::hours>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
        if (!now && forgot_.exchange(hour) == hour) return;
        forgot_ = hour;
        const int64_t days = config_.keep_addresses;
        const int64_t n = store_.forget_addresses(utc_text(std::time(nullptr) - days * 86400));
        if (n) log::line("forgot", {{"addresses", n}, {"older_than_days", days}});
    }

    Metrics& metrics() { return metrics_; }
    const Proxies& proxies() const { return proxies_; }

    void submit(const httplib::Request& req, httplib::Response& res) {
        const std::string from = proxies_.client(req);
        const std::string under = proxies_.prefix(req);
        if (const std::optional<Refused> over = intake_.admit(from)) {
            verdict(from, "", {}, over->status, 0, over->reason);
            return refuse(res, *over);
        }
        if (!req.is_multipart_form_data() || !req.has_file("replay")) {
            const std::string why =
                "the replay goes as multipart/form-data, in a file named replay";
            verdict(from, "", {}, 400, 0, why);
            return refuse(res, 400, why);
        }
        const httplib::MultipartFormData file = req.get_file_value("replay");
        try {
            // The same file again is known by its hash: nothing to prove.
            if (file.content.size() <= MAX_REPLAY_BYTES)
                if (const int64_t held = store_.holding(sha256(file.content))) {
                    verdict(from, file.filename, {}, 409, held,
                            "the same file as run " + std::to_string(held));
                    return copy(res, under, "this replay", held);
                }
        } catch (const SqlError& e) {
            verdict(from, file.filename, {}, e.full ? 507 : 503, 0, e.what());
            return database_down(res, e);
        }
        Taken t = intake_.take(file.filename, file.content);
        if (t.proof_seconds >= 0) metrics_.proof(!t.refused, t.proof_seconds);
        if (t.refused) {
            verdict(from, file.filename, t, t.refused->status, 0, t.refused->reason);
            return refuse(res, *t.refused);
        }
        // Kept for the moderators, and only as long as --keep-addresses.
        if (config_.keep_addresses) t.run.address = canonical(from);

        int64_t existing = 0;
        std::optional<Run> run;
        try {
            run = store_.add(t.run, existing);
        } catch (const SqlError& e) {
            verdict(from, file.filename, t, e.full ? 507 : 503, 0, e.what());
            return database_down(res, e);
        }
        if (!run) {
            verdict(from, file.filename, t, 409, existing,
                    "a copy of run " + std::to_string(existing));
            return copy(res, under, t.run.file_name, existing);
        }
        verdict(from, file.filename, t, 201, run->id, "");
        try {
            forget_addresses(false);
        } catch (const SqlError& e) {
            // The run is in: this answer is its 201 all the same.
            metrics_.store_error(e.full ? "full" : "unavailable");
            log::line("store_error", {{"error", e.what()}});
        }
        res.set_header("Location", under + "/api/v1/runs/" + std::to_string(run->id));
        answer(res, 201, run_json(*run, under));
    }

    void metrics_text(httplib::Response& res) {
        res.set_content(metrics_.text(intake_.load(), intake_.capacity()),
                        "text/plain; version=0.0.4; charset=utf-8");
    }

    void board(const httplib::Request& req, httplib::Response& res, const std::string& daily) {
        if (!daily.empty() && !real_date(daily))
            return refuse(res, 400, "the date " + daily + " is not a day of the calendar");
        std::string why;
        const auto limit = count_param(req, "limit", 100, 1, 1000, why);
        // Deeper than this, a page is asked for after a cursor: an offset
        // costs the entries it skips.
        const auto offset = count_param(req, "offset", 0, 0, MAX_OFFSET, why);
        if (!limit || !offset) return refuse(res, 400, why);
        std::optional<After> after;
        if (req.has_param("after")) {
            after = cursor(req.get_param_value("after"));
            if (!after || *offset)
                return refuse(res, 400,
                              "after is a cursor SCORE.ID, as a page's next gives, without offset");
        }
        try {
            const Page page = store_.board(daily, *limit, *offset, after);
            json entries = json::array();
            for (const Entry& e : page.entries)
                entries.push_back(entry_json(e, proxies_.prefix(req)));
            json body = {{"board", daily.empty() ? "all" : "daily"},
                         {"date", daily.empty() ? json(nullptr) : json(daily)},
                         {"total", page.total},
                         {"limit", *limit},
                         {"offset", *offset},
                         {"entries", entries}};
            if (static_cast<int64_t>(page.entries.size()) == *limit) body["next"] = page.next;
            answer(res, 200, body);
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
            answer(res, 200, run_json(*r, proxies_.prefix(req)));
        } catch (const SqlError& e) {
            database_down(res, e);
        }
    }

    // The front page: the best hundred of all time, the best ten of today's
    // challenge, the week's days before linked. A day's page: its hundred.
    void front_page(httplib::Response& res, const std::string& day = "") {
        const int64_t today = std::time(nullptr) / 86400;
        try {
            if (!day.empty()) {
                if (!real_date(day))
                    return refuse(res, 400, "the date " + day + " is not a day of the calendar");
                const int64_t at = civil_to_seconds(*parse_civil_time(day + " 00:00:00")) / 86400;
                const Page p = store_.board(day, 100, 0);
                html(res, day_page({day, p.entries, p.total}, day_text(at - 1),
                                   at < today ? day_text(at + 1) : "", !config_.web.empty()));
                return;
            }
            const Page top = store_.board("", 100, 0);
            const Page daily = store_.board(day_text(today), 10, 0);
            std::vector<std::string> before;
            for (int64_t d = today - 1; d >= today - 7; d--) before.push_back(day_text(d));
            html(res,
                 page({"", top.entries, top.total}, {day_text(today), daily.entries, daily.total},
                      before, !config_.web.empty(), live_now ? live_now() : ""));
        } catch (const SqlError& e) {
            database_down(res, e);
        }
    }

    // The page's "live now", from the live runs (live.h).
    std::function<std::string()> live_now;

    // 200 when the store answers and a proof would be taken now, else 503;
    // what is wrong either way, for a load balancer and for its operator.
    void health(httplib::Response& res) {
        std::string why;
        const bool store_ok = store_.healthy(why);
        const size_t load = intake_.load(), most = intake_.capacity();
        const bool queue_ok = load < most;
        json body = {{"status", store_ok && queue_ok ? "ok" : "failing"},
                     {"store", store_ok ? "ok" : host::printable(log::whole(why))},
                     {"proofs", {{"running_or_waiting", load}, {"most", most}}},
                     {"queue", queue_ok ? "ok" : "full"}};
        if (!store_ok || !queue_ok) res.set_header("Retry-After", "2");
        answer(res, store_ok && queue_ok ? 200 : 503, body);
    }

private:
    static constexpr int64_t MAX_OFFSET = 10000;

    // "SCORE.ID", as a page's `next` gives it.
    static std::optional<After> cursor(const std::string& text) {
        const size_t dot = text.find('.');
        if (dot == std::string::npos || dot == 0 || dot > 10) return std::nullopt;
        const std::string score = text.substr(0, dot);
        const auto id = run_id(text.substr(dot + 1));
        if (!id || score.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        const unsigned long long n = std::strtoull(score.c_str(), nullptr, 10);
        if (n > UINT32_MAX) return std::nullopt;
        return After{static_cast<uint32_t>(n), *id};
    }

    static void copy(httplib::Response& res, const std::string& under, const std::string& name,
                     int64_t existing) {
        res.set_header("Location", under + "/api/v1/runs/" + std::to_string(existing));
        answer(
            res, 409,
            {{"status", 409},
             {"error", name + ": this replay, or a game in it, is on the board already, as run " +
                           std::to_string(existing)},
             {"run", existing}});
    }

    // A submission's verdict in the log: who sent what, and what became of it.
    static void verdict(const std::string& from, const std::string& file, const Taken& t,
                        int status, int64_t run, const std::string& reason) {
        log::Fields f = {{"client", from}, {"status", status}};
        if (!file.empty()) f.emplace_back("file", file);
        if (run) f.emplace_back("run", run);
        if (status == 201) {
            std::string games;
            for (const NewRun::Game& g : t.run.entries)
                games += (games.empty() ? "" : ",") + std::to_string(g.score) + ":" + g.initials;
            f.emplace_back("games", games);
        }
        if (t.proof_seconds >= 0) f.emplace_back("proof_ms", std::lround(t.proof_seconds * 1000));
        if (!reason.empty()) f.emplace_back("reason", reason);
        log::line(status == 201 ? "accepted" : "refused", f);
    }

    void database_down(httplib::Response& res, const SqlError& e) {
        metrics_.store_error(e.full ? "full" : "unavailable");
        log::line("store_error", {{"error", e.what()}});
        // A full disk does not pass in seconds: no Retry-After, and its own status.
        if (e.full) return refuse(res, 507, "the board's disk is full: no run can be stored now");
        refuse(res, 503, "the board's database cannot answer now", 5);
    }

    const Config& config_;
    const Proxies proxies_;
    Store store_;
    Intake intake_;
    Metrics metrics_;
    std::atomic<int64_t> forgot_{-1};
};

// The HTTP library serves a connection on one thread from its accept to its
// close, and an idle or slow connection holds its thread until its deadline
// (connections.h). So the threads are made as connections come, up to
// `most`, and end after a while idle: a thousand idle connections leave
// threads for the next request instead of queueing it behind them all. Past
// `most` a connection waits for a thread.
class Threads : public httplib::TaskQueue {
public:
    explicit Threads(size_t most) : most_(most) {}
    ~Threads() override = default;

    void enqueue(std::function<void()> fn) override {
        std::unique_lock lock(mutex_);
        jobs_.push_back(std::move(fn));
        if (idle_ >= jobs_.size() || threads_ >= most_) {
            cv_.notify_one();
            return;
        }
        threads_++;
        std::thread([this] { work(); }).detach();
    }

    void shutdown() override {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        cv_.notify_all();
        done_.wait(lock, [this] { return threads_ == 0; });
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            idle_++;
            const bool any = cv_.wait_for(lock, std::chrono::seconds(10),
                                          [this] { return stopping_ || !jobs_.empty(); });
            idle_--;
            if (jobs_.empty() && (stopping_ || !any)) break;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
        threads_--;
        done_.notify_all();
    }

    const size_t most_;
    size_t threads_ = 0, idle_ = 0;
    bool stopping_ = false;
    std::deque<std::function<void()>> jobs_;
    std::mutex mutex_;
    std::condition_variable cv_, done_;
};

// Whether another socket listens on HOST:PORT: bound here as the server
// binds, SO_REUSEADDR without SO_REUSEPORT.
bool in_use(const std::string& host, int port) {
    addrinfo hints{}, *found = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
    bool used = false;
    for (addrinfo* a = found; a && !used; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0) continue;
        int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        used = bind(fd, a->ai_addr, a->ai_addrlen) != 0 && errno == EADDRINUSE;
        close(fd);
    }
    freeaddrinfo(found);
    return used;
}

// The listening socket's backlog as long as the system allows: the HTTP
// library listens with 5, and connections past it wait for SYN retries
// (seconds). Listening again on a listening socket only sets its backlog.
void widen_backlog(int port) {
    for (int fd = 3; fd < 4096; fd++) {
        int listening = 0;
        socklen_t n = sizeof listening;
        sockaddr_storage a{};
        socklen_t an = sizeof a;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &n) != 0 || !listening) continue;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &an) != 0) continue;
        const int at = a.ss_family == AF_INET6
                           ? ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port)
                           : ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
        if (at == port) listen(fd, SOMAXCONN);
    }
}

const char* content_type(const std::string& path) {
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript"},
        {".wasm", "application/wasm"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
        {".replay", "text/plain; charset=utf-8"},
        {".zip", "application/zip"}};
    for (const auto& [end, type] : types)
        if (path.size() >= std::strlen(end) &&
            path.compare(path.size() - std::strlen(end), std::string::npos, end) == 0)
            return type;
    return "application/octet-stream";
}

// A file of --web: only a regular file whose real path (every link
// followed) lies inside the folder's; a folder's index.html.
void web_file(const std::string& root, const std::string& rest, httplib::Response& res) {
    if (rest.find('\0') != std::string::npos || rest.find("..") != std::string::npos)
        return refuse(res, 404, "no such path");
    std::string path = root + "/" + rest;
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real)) return refuse(res, 404, "no such path");
    path = real;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (!realpath((path + "/index.html").c_str(), real))
            return refuse(res, 404, "no such path");
        path = real;
    }
    if (path.rfind(root + "/", 0) != 0 || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return refuse(res, 404, "no such path");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) return refuse(res, 404, "no such path");
    res.set_content(bytes.str(), content_type(path));
}

// What a request asks of the store, for the bounds at the door
// (connections.h): a submission, a read, or nothing (the document, health,
// the browser build).
Stage stage_of(const httplib::Request& req) {
    if (req.method == "POST") return req.path == "/api/v1/runs" ? Stage::Write : Stage::None;
    if (req.path == "/" || req.path.rfind("/api/v1/boards/", 0) == 0 ||
        req.path.rfind("/api/v1/runs/", 0) == 0)
        return Stage::Read;
    return Stage::None;
}

// When the request this thread serves had its head read (its pre-routing).
thread_local std::optional<std::chrono::steady_clock::time_point> began;

} // namespace

int serve(const Config& config) {
    log::set_format(config.log_json ? log::Format::Json : log::Format::Text);
    // SIGTERM and SIGINT are waited for by one thread, which stops the
    // server; every other thread has them blocked.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    // Each connection is a descriptor, and the 1,024 a process is given by
    // default would refuse connections long before their bound (4,000):
    // the soft limit raised as far as the hard one allows.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        const rlim_t want = std::min<rlim_t>(files.rlim_max, 65536);
        if (files.rlim_cur < want) {
            files.rlim_cur = want;
            setrlimit(RLIMIT_NOFILE, &files);
        }
    }

    std::unique_ptr<Board> board;
    try {
        auto db = open_database(config.db, Intake::workers(config) + 8);
        board = std::make_unique<Board>(config, std::move(db));
        board->migrate();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quelm-board: %s\n", host::printable(log::whole(e.what())).c_str());
        return 1;
    }

    // Before the server, which its routes and their threads outlive.
    std::unique_ptr<Live> live_runs;
    try {
        live_runs = std::make_unique<Live>(config);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quelm-board: live runs: %s\n", host::printable(e.what()).c_str());
        return 1;
    }
    Live& live = *live_runs;

    ConnectionBounds bounds;
    bounds.per_address = config.per_address;
    bounds.deadline = config.deadline;
    // Submissions: as many as the proofs take (running and waiting), and a
    // proof's worth more for those in the store's write, so that no worker
    // waits for the next; past them the next would only wait. Reads: a few
    // for each connection the store reads on, so that a moment's burst
    // waits a read or two rather than being turned away.
    const unsigned workers = Intake::workers(config);
    bounds.writes = config.writes ? config.writes
                                  : workers + (config.waiting ? config.waiting : workers) + workers;
    bounds.reads = config.reads ? config.reads : 4 * board->readers();
    BoundedServer http(bounds);
    // A thread a connection, in this library (Threads): submissions hold
    // theirs no longer than their bounded proof and store. The threads past
    // the connections' bound turn the excess away at once.
    http.new_task_queue = [most = bounds.most] { return new Threads(most + 96); };
    // Without SO_REUSEPORT: a second board on the same port is refused its
    // bind, not given half of the connections.
    http.set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    http.set_keep_alive_timeout(2);
    http.set_keep_alive_max_count(100);
    // Room for the multipart wrapping around the largest replay taken; a
    // bigger body is refused before it is read.
    http.set_payload_max_length(MAX_REPLAY_BYTES + 64 * 1024);
    // No byte awaited longer than this, and a whole request no longer than
    // its deadline (connections.h).
    http.set_read_timeout(5, 0);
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
    http.Get("/api/v1/health",
             [&b](const httplib::Request&, httplib::Response& res) { b.health(res); });
    live_routes(http, live);
    b.live_now = [&live, watch = !config.web.empty()] { return live_now_html(live, watch); };
    http.Get("/", [&b](const httplib::Request&, httplib::Response& res) { b.front_page(res); });
    http.Get(R"(/daily/(\d{4}-\d{2}-\d{2}))",
             [&b](const httplib::Request& req, httplib::Response& res) {
                 b.front_page(res, req.matches[1]);
             });
    http.Get("/metrics",
             [&b](const httplib::Request&, httplib::Response& res) { b.metrics_text(res); });
    if (!config.web.empty()) {
        char real[PATH_MAX];
        struct stat st {};
        if (!realpath(config.web.c_str(), real) || stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) {
            std::fprintf(stderr, "quelm-board: --web: %s is not a folder\n",
                         host::printable(config.web).c_str());
            return 1;
        }
        const std::string root = real;
        http.Get(R"(/play(/.*)?)", [root](const httplib::Request& req, httplib::Response& res) {
            web_file(root, req.matches[1].str(), res);
        });
    }
    // Refused before any route: what the board never takes.
    const Cors cors(config.allow_origins);
    http.set_pre_routing_handler(
        [&http, &cors](const httplib::Request& req, httplib::Response& res) {
            began = std::chrono::steady_clock::now();
            // On every answer, the refusals below included: a page elsewhere
            // reads why it was refused.
            cors.decorate(req, res);
            if (req.method == "OPTIONS") {
                cors.preflight(req, res);
                return httplib::Server::HandlerResponse::Handled;
            }
            if (req.method != "GET" && req.method != "HEAD" && req.method != "POST") {
                res.set_header("Allow", "GET, HEAD, POST, OPTIONS");
                refuse(res, 405, req.method + " is not a method of the board");
                return httplib::Server::HandlerResponse::Handled;
            }
            // Which of the two gives the body's length is for a proxy and the
            // board to disagree on: neither is believed.
            if (req.has_header("Transfer-Encoding") && req.has_header("Content-Length")) {
                refuse(res, 400, "a request gives Transfer-Encoding or Content-Length, not both");
                return httplib::Server::HandlerResponse::Handled;
            }
            // One range at most: more would have the answer built many times
            // over in memory.
            if (req.get_header_value("Range").find(',') != std::string::npos) {
                // The library would still cut this answer by the ranges it read:
                // the refusal goes whole.
                const_cast<httplib::Request&>(req).ranges.clear();
                refuse(res, 416, "one range at most");
                return httplib::Server::HandlerResponse::Handled;
            }
            // What reaches the store is bounded, reads and submissions apart:
            // past either, 503 at once rather than a wait, a body not read.
            if (const Stage stage = stage_of(req); !http.enter(stage, req, res)) {
                refuse(res, 503,
                       stage == Stage::Write
                           ? "the board takes as many submissions as it can prove; come back in 2 s"
                           : "the board answers as many reads as it can; come back in 2 s",
                       2);
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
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
                log::line("error", {{"error", ex.what()}});
            } catch (...) {
            }
            refuse(res, 500, "the board failed on this request");
        });

    // A line a request, once its answer is sent; a request whose head could
    // not be read has no time of its own.
    http.set_logger([&b](const httplib::Request& req, const httplib::Response& res) {
        b.metrics().request(req, res);
        const std::string client = b.proxies().client(req);
        log::Fields f = {{"client", client}};
        if (client != req.remote_addr) f.emplace_back("peer", req.remote_addr);
        f.insert(f.end(), {{"method", req.method},
                           {"path", req.target.empty() ? req.path : req.target},
                           {"status", res.status},
                           {"bytes", res.body.size()}});
        if (began) {
            const auto ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - *began)
                    .count();
            f.emplace_back("ms", std::round(ms * 10) / 10);
            began.reset();
        }
        log::line("request", f);
    });

    int port = config.port;
    if (port == 0) {
        port = http.bind_to_any_port(config.host);
    } else if (!http.bind_to_port(config.host, port)) {
        port = -1;
    }
    if (port < 0) {
        std::fprintf(stderr, "quelm-board: %s:%d %s\n", host::printable(config.host).c_str(),
                     config.port,
                     in_use(config.host, config.port) ? "is in use"
                                                      : "cannot be listened on (no such address?)");
        return 1;
    }
    widen_backlog(port);
    std::printf("quelm-board: serving http://%s:%d/ from %s\n", config.host.c_str(), port,
                host::printable(shown_url(config.db)).c_str());
    std::fflush(stdout);
    log::line("start", {{"listen", config.host + ":" + std::to_string(port)},
                        {"store", shown_url(config.db)},
                        {"workers", Intake::workers(config)}});

    std::thread stopper([&http, &live, stop_signals] {
        int sig = 0;
        sigwait(&stop_signals, &sig);
        http.stop_all();
        // Its viewers' answers end with their runs.
        live.stop();
    });
    const bool ok = http.listen_after_bind();
    // Stopped by other than a signal: the waiting thread is sent one.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    log::line("stop", {{"status", ok ? "stopped" : "failed"}});
    return ok ? 0 : 1;
}

} // namespace quelm::board
