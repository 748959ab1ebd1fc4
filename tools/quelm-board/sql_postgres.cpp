// The board in PostgreSQL: any number of serve processes, on any number of
// machines, share one database and keep nothing of their own. Each process
// holds a few connections and lends one to each transaction.
#include <libpq-fe.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "sql.h"

namespace quelm::board {

namespace {

using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;

class PgSql : public Sql {
public:
    explicit PgSql(PGconn* c) : c_(c) {}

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
        Result r(PQexecParams(c_, statement.c_str(), static_cast<int>(params.size()), nullptr,
                              values.data(), lengths.data(), formats.data(), 0),
                 PQclear);
        const ExecStatusType status = PQresultStatus(r.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
            const std::string code = state ? state : "";
            // 23505: unique_violation; 40001/40P01: serialization failure, deadlock.
            throw SqlError(PQresultErrorMessage(r.get()), code == "23505",
                           code == "40001" || code == "40P01" || code.empty());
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
    PGconn* c_;
};

class PgDatabase : public Database {
public:
    PgDatabase(std::string url, unsigned connections)
        : url_(std::move(url)), most_(connections ? connections : 1) {
        // The first connection now, so that a wrong URL is said at start.
        idle_.push_back(connect());
    }
    ~PgDatabase() override {
        for (PGconn* c : idle_) PQfinish(c);
    }

    Dialect dialect() const override { return Dialect::Postgres; }

    void transaction(const std::function<void(Sql&)>& work, bool exclusive) override {
        PGconn* c = borrow();
        PgSql sql(c);
        try {
            sql.run("BEGIN");
            // A schema change waits for any other process making it.
            if (exclusive) sql.run("SELECT pg_advisory_xact_lock(51424)");
            work(sql);
            sql.run("COMMIT");
        } catch (...) {
            PQclear(PQexec(c, "ROLLBACK"));
            give_back(c);
            throw;
        }
        give_back(c);
    }

private:
    PGconn* connect() {
        PGconn* c = PQconnectdb(url_.c_str());
        if (PQstatus(c) != CONNECTION_OK) {
            std::string why = PQerrorMessage(c);
            while (!why.empty() && why.back() == '\n') why.pop_back();
            PQfinish(c);
            throw SqlError("cannot connect to " + shown_url(url_) + ": " + why, false, true);
        }
        return c;
    }

    PGconn* borrow() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return !idle_.empty() || open_ < most_; });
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

    void give_back(PGconn* c) {
        std::lock_guard lock(mutex_);
        // A connection the server dropped is closed; the next borrow makes a new one.
        if (PQstatus(c) == CONNECTION_OK) {
            idle_.push_back(c);
        } else {
            PQfinish(c);
            open_--;
        }
        cv_.notify_one();
    }

    std::string url_;
    unsigned most_;
    unsigned open_ = 1;
    std::vector<PGconn*> idle_;
    std::mutex mutex_;
    std::condition_variable cv_;
};

} // namespace

std::unique_ptr<Database> open_postgres(const std::string& url, unsigned connections) {
    return std::make_unique<PgDatabase>(url, connections);
}

} // namespace quelm::board
