// The board in one SQLite file: nothing to set up. One connection, lent to
// one transaction at a time; other processes on the same file wait their turn.
#include <sqlite3.h>

#include <algorithm>
#include <mutex>

#include "sql.h"

namespace quelm::board {

namespace {

class SqliteSql : public Sql {
public:
    explicit SqliteSql(sqlite3* db) : db_(db) {}

    std::vector<Row> run(const std::string& statement,
                         const std::vector<Value>& params = {}) override {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, statement.c_str(), -1, &st, nullptr) != SQLITE_OK) fail();
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
        for (size_t i = 0; i < params.size(); i++) {
            const int at = sqlite3_bind_parameter_index(st, ("$" + std::to_string(i + 1)).c_str());
            if (at == 0) continue;
            const Value& v = params[i];
            if (const auto* n = std::get_if<int64_t>(&v))
                sqlite3_bind_int64(st, at, *n);
            else if (const auto* s = std::get_if<std::string>(&v))
                sqlite3_bind_text(st, at, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
            else if (const auto* b = std::get_if<Blob>(&v))
                sqlite3_bind_blob(st, at, b->bytes.data(), static_cast<int>(b->bytes.size()),
                                  SQLITE_STATIC);
            else
                sqlite3_bind_null(st, at);
        }
        std::vector<Row> rows;
        for (;;) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) fail();
            Row row;
            for (int c = 0; c < sqlite3_column_count(st); c++) {
                if (sqlite3_column_type(st, c) == SQLITE_NULL) {
                    row.emplace_back();
                    continue;
                }
                const auto* p = static_cast<const char*>(sqlite3_column_blob(st, c));
                row.emplace_back(std::string(p ? p : "", sqlite3_column_bytes(st, c)));
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    [[noreturn]] void fail() {
        const int code = sqlite3_extended_errcode(db_);
        throw SqlError(sqlite3_errmsg(db_),
                       code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY,
                       (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED);
    }

private:
    sqlite3* db_;
};

class SqliteDatabase : public Database {
public:
    explicit SqliteDatabase(const std::string& path) {
        const int rc = sqlite3_open_v2(
            path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
            nullptr);
        if (rc != SQLITE_OK) {
            const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            throw SqlError("cannot open " + path + ": " + why);
        }
        // Another serve process on the same file is waited for, not failed.
        sqlite3_busy_timeout(db_, 10000);
        SqliteSql sql(db_);
        // WAL: readers go on while a run is added; FULL: a 201 is on the disk.
        sql.run("PRAGMA journal_mode=WAL");
        sql.run("PRAGMA synchronous=FULL");
        sql.run("PRAGMA foreign_keys=ON");
    }
    ~SqliteDatabase() override { sqlite3_close(db_); }

    Dialect dialect() const override { return Dialect::Sqlite; }

    void transaction(const std::function<void(Sql&)>& work, bool /*exclusive*/) override {
        std::lock_guard lock(mutex_);
        SqliteSql sql(db_);
        // IMMEDIATE takes the write lock first: a transaction that reads and
        // then writes is never refused halfway because another wrote between.
        sql.run("BEGIN IMMEDIATE");
        try {
            work(sql);
            sql.run("COMMIT");
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

private:
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

} // namespace

std::unique_ptr<Database> open_sqlite(const std::string& path) {
    return std::make_unique<SqliteDatabase>(path);
}

std::unique_ptr<Database> open_database(const std::string& url, unsigned connections) {
    if (url.rfind("sqlite:", 0) == 0) return open_sqlite(url.substr(7));
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        return open_postgres(url, connections);
    throw std::invalid_argument("--db: sqlite:PATH or postgresql://..., not " + url);
}

std::string shown_url(const std::string& url) {
    std::string s = url;
    // postgresql://user:secret@host/db: the secret is between the first ':'
    // after the scheme and the '@'.
    const size_t scheme = s.find("://");
    if (scheme == std::string::npos) return s;
    const size_t at = s.find('@', scheme + 3);
    const size_t colon = s.find(':', scheme + 3);
    if (at != std::string::npos && colon != std::string::npos && colon < at)
        s = s.substr(0, colon + 1) + "***" + s.substr(at);
    // ...?password=secret&...
    for (size_t p = s.find("password="); p != std::string::npos; p = s.find("password=", p + 1)) {
        const size_t end = std::min(s.find('&', p), s.size());
        s = s.substr(0, p + 9) + "***" + s.substr(end);
    }
    return s;
}

} // namespace quelm::board
