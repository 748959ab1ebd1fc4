// The board in PostgreSQL: any number of serve processes, on any number of
// machines, share one database and keep nothing of their own. Each process
// holds a few connections and lends one to each transaction.
#include <libpq-fe.h>

#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "sql.h"

namespace quelm::board {

namespace {

using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;

// The longest a statement is waited for. The server's own statement_timeout
// is set to it too, but a server that is stopped (or a network that drops
// everything) answers nothing: the wait is bounded here as well.
constexpr int STATEMENT_MS = 5000;

class PgSql : public Sql {
public:
    // `bounded`: each statement waited for STATEMENT_MS at most.
    PgSql(PGconn* c, bool bounded = true) : c_(c), bounded_(bounded) {}

    std::vector<Row> run(const std::string& statement,
                         const std::vector<Value>& params = {}) override {
        // Every parameter goes as text but a Blob, which goes as its bytes.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size());
        std::vector<int> lengths(params.size()), formats(params.size());
        for (size_t i = 0; i < params.size(); i++) {
            const Value& v = params[i];
            if (const auto* n = std::get_if<int64_t>(&v)) {
                texts[i] = std::to_string(*n);
            } else if (const auto* s = std::get_if<std::string>(&v)) {
                texts[i] = *s;
            } else if (const auto* b = std::get_if<Blob>(&v)) {
                values[i] = b->bytes.data();
                lengths[i] = static_cast<int>(b->bytes.size());
                formats[i] = 1;
                continue;
            } else {
                continue; // a null
            }
            values[i] = texts[i].c_str();
            lengths[i] = static_cast<int>(texts[i].size());
        }
        if (!PQsendQueryParams(c_, statement.c_str(), static_cast<int>(params.size()), nullptr,
                               values.data(), lengths.data(), formats.data(), 0))
            throw SqlError(PQerrorMessage(c_), false, true);
        Result r = wait();
        const ExecStatusType status = PQresultStatus(r.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
            const std::string code = state ? state : "";
            // 23505: unique_violation; 40001/40P01: serialization failure, deadlock.
            // 53100: disk_full.
            throw SqlError(PQresultErrorMessage(r.get()), code == "23505",
                           code == "40001" || code == "40P01" || code.empty() || code == "57014" ||
                               code.rfind("08", 0) == 0,
                           code == "53100");
        }
        std::vector<Row> rows;
        constexpr Oid BYTEA = 17;
        for (int i = 0; i < PQntuples(r.get()); i++) {
            Row row;
            for (int col = 0; col < PQnfields(r.get()); col++) {
                if (PQgetisnull(r.get(), i, col)) {
                    row.emplace_back();
                    continue;
                }
                const char* text = PQgetvalue(r.get(), i, col);
                if (PQftype(r.get(), col) != BYTEA) {
                    row.emplace_back(std::string(text, PQgetlength(r.get(), i, col)));
                    continue;
                }
                size_t n = 0;
                unsigned char* bytes =
                    PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
                if (!bytes) throw SqlError("out of memory");
                row.emplace_back(std::string(reinterpret_cast<char*>(bytes), n));
                PQfreemem(bytes);
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

private:
    // The statement's last result, within STATEMENT_MS; past it the
    // connection is given up (the pool makes a new one).
    Result wait() {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(STATEMENT_MS);
        Result last(nullptr, PQclear);
        for (;;) {
            while (!PQisBusy(c_)) {
                PGresult* r = PQgetResult(c_);
                if (!r) {
                    if (!last) throw SqlError(PQerrorMessage(c_), false, true);
                    return last;
                }
                last.reset(r);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{PQsocket(c_), POLLIN, 0};
            if (!bounded_) {
                poll(&p, 1, -1);
            } else if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) == 0) {
                broken = timed_out = true;
                throw SqlError("the database did not answer within " +
                                   std::to_string(STATEMENT_MS) + " ms",
                               false, true);
            }
            if (!PQconsumeInput(c_)) {
                broken = true;
                throw SqlError(PQerrorMessage(c_), false, true);
            }
        }
    }

public:
    bool broken = false;    // the connection can be used no more
    bool timed_out = false; // ... for the server did not answer in time

private:
    PGconn* c_;
    bool bounded_;
};

// Connections, made as they are needed up to a number; each lent to one
// transaction at a time.
class Connections {
public:
    Connections(std::string url, unsigned most) : url_(std::move(url)), most_(most ? most : 1) {}
    ~Connections() {
        for (PGconn* c : idle_) PQfinish(c);
    }

    PGconn* connect() {
        // Ours first, so that the URL's own say overrides them.
        const std::string timeout = "-c statement_timeout=" + std::to_string(STATEMENT_MS);
        const char* keys[] = {
            "connect_timeout",  "keepalives", "keepalives_idle", "keepalives_interval",
            "keepalives_count", "options",    "dbname",          nullptr};
        const char* values[] = {"5", "1", "10", "5", "3", timeout.c_str(), url_.c_str(), nullptr};
        PGconn* c = PQconnectdbParams(keys, values, 1);
        // The server's notices ("already exists, skipping") are for nobody.
        PQsetNoticeProcessor(
            c, [](void*, const char*) {}, nullptr);
        if (PQstatus(c) != CONNECTION_OK) {
            std::string why = PQerrorMessage(c);
            while (!why.empty() && why.back() == '\n') why.pop_back();
            PQfinish(c);
            throw SqlError("cannot connect to " + shown_url(url_) + ": " + why, false, true);
        }
        return c;
    }

    // A connection within the connect timeout, or a busy SqlError.
    PGconn* borrow() {
        std::unique_lock lock(mutex_);
        if (!cv_.wait_for(lock, std::chrono::milliseconds(STATEMENT_MS),
                          [this] { return !idle_.empty() || open_ < most_; }))
            throw SqlError("every connection to the database is busy", false, true);
        if (!idle_.empty()) {
            PGconn* c = idle_.back();
            idle_.pop_back();
            return c;
        }
        open_++;
        lock.unlock();
        try {
            return connect();
        } catch (...) {
            lock.lock();
            open_--;
            cv_.notify_one();
            throw;
        }
    }

    void give_back(PGconn* c, bool broken) {
        std::lock_guard lock(mutex_);
        // A connection the server dropped, or one that did not answer, is
        // closed; the next borrow makes a new one.
        if (!broken && PQstatus(c) == CONNECTION_OK) {
            idle_.push_back(c);
        } else {
            PQfinish(c);
            open_--;
        }
        cv_.notify_one();
    }

    // The same connection's place given to a fresh one.
    PGconn* renew(PGconn* c) {
        PQfinish(c);
        try {
            return connect();
        } catch (...) {
            std::lock_guard lock(mutex_);
            open_--;
            cv_.notify_one();
            throw;
        }
    }

    unsigned most() const { return most_; }

    // What a connection made now says, to fail at start.
    void check() {
        PGconn* c = borrow();
        give_back(c, false);
    }

private:
    std::string url_;
    unsigned most_;
    unsigned open_ = 0;
    std::vector<PGconn*> idle_;
    std::mutex mutex_;
    std::condition_variable cv_;
};

class PgDatabase : public Database {
public:
    PgDatabase(const std::string& url, unsigned connections)
        : writers_(url, connections), readers_(url, connections) {
        // A connection now, so that a wrong URL is said at start.
        writers_.check();
    }

    Dialect dialect() const override { return Dialect::Postgres; }
    unsigned readers() const override { return readers_.most(); }

    void transaction(const std::function<void(Sql&)>& work, bool exclusive) override {
        in(writers_, work, exclusive);
    }
    void read(const std::function<void(Sql&)>& work) override { in(readers_, work, false); }

private:
    void in(Connections& pool, const std::function<void(Sql&)>& work, bool exclusive) {
        PGconn* c = pool.borrow();
        // A schema change (a migration of a big board) takes as long as it takes.
        auto sql = std::make_unique<PgSql>(c, !exclusive);
        try {
            sql->run("BEGIN");
        } catch (const SqlError&) {
            // A connection kept idle may have died with a restart of the
            // server: once, on a fresh one, before anything was done.
            // A server that does not answer is not asked again: the
            // refusal comes within one bound.
            if ((PQstatus(c) == CONNECTION_OK && !sql->broken) || sql->timed_out) {
                pool.give_back(c, sql->broken);
                throw;
            }
            c = pool.renew(c);
            sql = std::make_unique<PgSql>(c, !exclusive);
            try {
                sql->run("BEGIN");
            } catch (...) {
                pool.give_back(c, true);
                throw;
            }
        }
        try {
            // A schema change waits for any other process making it.
            if (exclusive) {
                sql->run("SET LOCAL statement_timeout = 0");
                sql->run("SELECT pg_advisory_xact_lock(51424)");
            }
            work(*sql);
            sql->run("COMMIT");
        } catch (...) {
            if (!sql->broken) PQclear(PQexec(c, "ROLLBACK"));
            pool.give_back(c, sql->broken);
            throw;
        }
        pool.give_back(c, false);
    }

    Connections writers_, readers_;
};

} // namespace

std::unique_ptr<Database> open_postgres(const std::string& url, unsigned connections) {
    return std::make_unique<PgDatabase>(url, connections);
}

} // namespace quelm::board
