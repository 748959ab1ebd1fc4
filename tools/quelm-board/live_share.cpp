/*
 * Carries live runs between front ends through two PostgreSQL tables and a notification channel.
 * The front end playing a run stores each batch, updates the run's row and notifies with the run's
 * id in one transaction; elsewhere the listening thread hands that id to on_notify, and batches()
 * then reads what follows the last seq already held. A notification holds no data, so the tables
 * alone say what happened. The writing calls and sweep() log a database failure and return, while
 * list(), find() and batches() let SqlError reach the caller.
 */
#include "live_share.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "machine/host/host.h"

namespace quelm::board {

namespace {

using json = nlohmann::json;

const char* const CHANNEL = "quelm_live";

// Made by whichever front end comes first; the lock keeps two starting at
// once from making them both.
const char* const TABLES[] = {
    "SELECT pg_advisory_xact_lock(7165421)",
    "CREATE TABLE IF NOT EXISTS live_runs (id TEXT PRIMARY KEY, header TEXT NOT NULL, "
    "since TEXT NOT NULL, round INTEGER NOT NULL DEFAULT 0, score BIGINT NOT NULL DEFAULT 0, "
    "through BIGINT NOT NULL DEFAULT 0, viewers INTEGER NOT NULL DEFAULT 0, ended TEXT, "
    "touched TIMESTAMPTZ NOT NULL DEFAULT now())",
    "CREATE TABLE IF NOT EXISTS live_batches (run TEXT NOT NULL, seq BIGINT NOT NULL, "
    "lines TEXT NOT NULL, through BIGINT NOT NULL, PRIMARY KEY (run, seq))",
};

// The ending is stored as its enum number, so reordering LiveEnd::How would change the meaning of
// rows already written or read by another front end. Invalid UTF-8 in the reason is replaced,
// since dump would otherwise throw.
std::string end_text(const LiveEnd& e) {
    return json{{"how", static_cast<int>(e.how)},
                {"round", e.round},
                {"score", e.score},
                {"reason", e.reason}}
        .dump(-1, ' ', false, json::error_handler_t::replace);
}

// A NULL column means the run has not ended. Text that does not parse still counts as an end, so
// viewers are not left waiting; a missing "how" falls back to 2, which is Lost.
std::optional<LiveEnd> end_of(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const json j = json::parse(*text, nullptr, false);
    if (j.is_discarded()) return LiveEnd{LiveEnd::Lost, 0, 0, "its end could not be read"};
    LiveEnd e;
    e.how = static_cast<LiveEnd::How>(j.value("how", 2));
    e.round = j.value("round", uint16_t{0});
    e.score = j.value("score", uint32_t{0});
    e.reason = j.value("reason", std::string());
    return e;
}

uint64_t number(const std::optional<std::string>& v) {
    return v ? std::stoull(*v) : 0;
}

// A failure to share is said, and the run goes on where it is played.
void said(const SqlError& e) {
    std::fprintf(stderr, "quelm-board: live runs, the database: %s\n",
                 host::printable(e.what()).c_str());
}

} // namespace

// The table statements share one transaction because the advisory lock lasts until its commit. The
// listener starts last, so a database failure before it throws with no thread left to join.
LiveShare::LiveShare(const std::string& url, std::chrono::milliseconds silence)
    : url_(url), silence_(silence), db_(open_postgres(url, 4)) {
    db_->transaction([](Sql& sql) {
        for (const char* s : TABLES) sql.run(s);
    });
    listener_ = std::thread([this] { listen(); });
}

LiveShare::~LiveShare() {
    // listen() looks at the flag between its short waits, so the join need not wait for a
    // notification.
    stopping_ = true;
    if (listener_.joinable()) listener_.join();
}

void LiveShare::opened(const std::string& id, const std::string& header, const std::string& since) {
    try {
        db_->transaction([&](Sql& sql) {
            sql.run("INSERT INTO live_runs (id, header, since) VALUES ($1, $2, $3)",
                    {id, header, since});
        });
    } catch (const SqlError& e) {
        said(e);
    }
}

void LiveShare::batch(const std::string& id, uint64_t seq, const std::string& lines,
                      uint64_t through, uint16_t round, uint32_t score) {
    // A batch, the run's new totals and the notification commit together or not at all. The
    // primary key refuses a seq stored twice for a run, and refreshing touched is what keeps the
    // run in list().
    try {
        db_->transaction([&](Sql& sql) {
            sql.run("INSERT INTO live_batches (run, seq, lines, through) VALUES ($1, $2, $3, $4)",
                    {id, static_cast<int64_t>(seq), lines, static_cast<int64_t>(through)});
            sql.run("UPDATE live_runs SET round = $2, score = $3, through = $4, touched = now() "
                    "WHERE id = $1",
                    {id, int64_t{round}, int64_t{score}, static_cast<int64_t>(through)});
            // Sent at the commit, once the batch can be read.
            sql.run("SELECT pg_notify($1, $2)", {std::string(CHANNEL), id});
        });
    } catch (const SqlError& e) {
        said(e);
    }
}

void LiveShare::ended(const std::string& id, const LiveEnd& end) {
    try {
        db_->transaction([&](Sql& sql) {
            // Setting touched here also starts the minute after which sweep() may drop the ended
            // run.
            sql.run("UPDATE live_runs SET ended = $2, touched = now() WHERE id = $1",
                    {id, end_text(end)});
            sql.run("SELECT pg_notify($1, $2)", {std::string(CHANNEL), id});
        });
    } catch (const SqlError& e) {
        said(e);
    }
}

void LiveShare::viewers(const std::string& id, int by) {
    try {
        db_->transaction([&](Sql& sql) {
            // The change is added within SQL, so front ends counting at the same time do not
            // overwrite each other. touched stays as it was: a viewer coming or going is no sign
            // that the run's player is alive.
            sql.run("UPDATE live_runs SET viewers = viewers + $2 WHERE id = $1", {id, int64_t{by}});
        });
    } catch (const SqlError& e) {
        said(e);
    }
}

std::vector<LiveState> LiveShare::list() {
    std::vector<LiveState> out;
    // The silence is turned into whole seconds and one is added, so the window is never shorter
    // than asked: 2500 ms gives 2 + 1 = 3 s.
    db_->read([&](Sql& sql) {
        // A run whose front end went away is no longer in progress.
        for (const Sql::Row& r :
             sql.run("SELECT id, round, score, through, since, viewers FROM live_runs WHERE "
                     "ended IS NULL AND touched > now() - make_interval(secs => $1) "
                     "ORDER BY since, id",
                     {static_cast<int64_t>(silence_.count() / 1000 + 1)}))
            out.push_back({*r[0], static_cast<uint16_t>(number(r[1])),
                           static_cast<uint32_t>(number(r[2])), number(r[3]), *r[4],
                           static_cast<size_t>(number(r[5]))});
    });
    return out;
}

// An ended run is found too, with its end, until sweep() removes its row; nullopt means there is
// no row.
std::optional<LiveShare::Found> LiveShare::find(const std::string& id) {
    std::optional<Found> f;
    db_->read([&](Sql& sql) {
        const auto rows = sql.run("SELECT header, ended FROM live_runs WHERE id = $1", {id});
        if (!rows.empty()) f = Found{*rows[0][0], end_of(rows[0][1])};
    });
    return f;
}

std::vector<LiveShare::Batch> LiveShare::batches(const std::string& id, uint64_t after,
                                                 std::optional<LiveEnd>& end) {
    std::vector<Batch> out;
    db_->read([&](Sql& sql) {
        // The end first: a batch written before it is then read too.
        const auto ended = sql.run("SELECT ended FROM live_runs WHERE id = $1", {id});
        // A run without a row reads the same as one still in progress: no end. Whatever the caller
        // had in end is overwritten either way.
        end = ended.empty() ? std::nullopt : end_of(ended[0][0]);
        for (const Sql::Row& r : sql.run("SELECT seq, lines, through FROM live_batches WHERE "
                                         "run = $1 AND seq > $2 ORDER BY seq",
                                         {id, static_cast<int64_t>(after)}))
            out.push_back({number(r[0]), *r[1], number(r[2])});
    });
    return out;
}

void LiveShare::sweep() {
    try {
        db_->transaction([&](Sql& sql) {
            // Both deletes choose runs by this query on live_runs, so the batches must go first;
            // with the run rows gone, it would no longer find their batches. now() is fixed within
            // a transaction, which gives both the same cutoff.
            const char* gone = "SELECT id FROM live_runs WHERE touched < now() - interval '10 "
                               "minutes' OR (ended IS NOT NULL AND touched < now() - interval "
                               "'1 minute')";
            sql.run(std::string("DELETE FROM live_batches WHERE run IN (") + gone + ")");
            sql.run(std::string("DELETE FROM live_runs WHERE id IN (") + gone + ")");
        });
    } catch (const SqlError& e) {
        said(e);
    }
}

// Uses a connection of its own, as LISTEN belongs to one session and the thread waits on its
// socket.
void LiveShare::listen() {
    PGconn* c = nullptr;
    bool missed = false;
    while (!stopping_) {
        if (!c) {
            c = PQconnectdb(url_.c_str());
            PGresult* r = PQstatus(c) == CONNECTION_OK
                              ? PQexec(c, (std::string("LISTEN ") + CHANNEL).c_str())
                              : nullptr;
            const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
            if (!ok) {
                PQfinish(c);
                c = nullptr;
                missed = true;
                // About a second between attempts, slept in tenths so that stopping is noticed
                // soon.
                for (int i = 0; i < 10 && !stopping_; i++)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            // LISTEN is already in force here, so a change made while the caller catches up is
            // notified as well. A first connection that succeeds at once has missed nothing and
            // skips this.
            if (missed && on_notify) on_notify("");
        }
        // Woken a few times a second to see whether the board stops.
        pollfd p{PQsocket(c), POLLIN, 0};
        // An interrupted poll goes round again; a timeout falls through and finds no input.
        if (poll(&p, 1, 250) < 0) continue;
        if (!PQconsumeInput(c)) {
            PQfinish(c);
            c = nullptr;
            missed = true;
            continue;
        }
        // One read can bring several notifications, so the queue is emptied before polling again.
        // The id is copied before PQfreemem releases it.
        while (PGnotify* n = PQnotifies(c)) {
            const std::string id = n->extra;
            PQfreemem(n);
            if (on_notify) on_notify(id);
        }
    }
    // c may be null when stopping came between attempts; PQfinish accepts that.
    PQfinish(c);
}

} // namespace quelm::board
