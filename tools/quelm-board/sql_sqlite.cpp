// The board in one SQLite file: nothing to set up. One connection writes,
// lent to one transaction at a time (other processes on the same file wait
// their turn); a few read beside it.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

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
                       (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED,
                       (code & 0xff) == SQLITE_FULL);
    }

private:
    sqlite3* db_;
};

// As much of the file as is mapped; past it pages are read as they are
// without the mapping. An address range, not memory: pages come in as
// they are read and the system may drop them again.
constexpr int64_t MAPPED = int64_t{1} << 30;

sqlite3* open_file(const std::string& path) {
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw SqlError("cannot open " + path + ": " + why);
    }
    // SQLite opens a file it may not write for reading only, and says so
    // only at the first write: a board that can take no run does not start.
    if (sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close(db);
        throw SqlError(path + " cannot be written");
    }
    // Another serve process on the same file is waited for, not failed.
    sqlite3_busy_timeout(db, 5000);
    SqliteSql sql(db);
    // WAL: readers go on while a run is added; FULL: a 201 is on the disk.
    sql.run("PRAGMA journal_mode=WAL");
    sql.run("PRAGMA synchronous=FULL");
    sql.run("PRAGMA foreign_keys=ON");
    // The file read through one mapping of it that every connection shares
    // (the system's page cache) rather than copied into each connection's
    // own cache by a system call a page: what a million entries' reads
    // spent most of their time on.
    sql.run("PRAGMA mmap_size=" + std::to_string(MAPPED));
    return db;
}

// One connection writes, one transaction at a time; a few more only read,
// each seeing the last commit (WAL), so that no read waits for a write. The
// readers are a fixed few, sized to the cores: more reads at once than that
// only wait for the same cores, each with a cache of its own to fill.
class SqliteDatabase : public Database {
public:
    explicit SqliteDatabase(const std::string& path) : writer_(open_file(path)) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned readers = std::clamp(cores / 2, 2u, 8u);
        try {
            for (unsigned i = 0; i < readers; i++) readers_.push_back(open_file(path));
        } catch (...) {
            for (sqlite3* db : readers_) sqlite3_close(db);
            sqlite3_close(writer_);
            throw;
        }
        idle_ = readers_;
    }
    ~SqliteDatabase() override {
        for (sqlite3* db : readers_) sqlite3_close(db);
        sqlite3_close(writer_);
    }

    Dialect dialect() const override { return Dialect::Sqlite; }
    unsigned readers() const override { return static_cast<unsigned>(readers_.size()); }

    void transaction(const std::function<void(Sql&)>& work, bool exclusive) override {
        // A bounded wait: past it the writer is behind, and the submission
        // is told to come back rather than queued without end.
        std::unique_lock lock(mutex_, std::defer_lock);
        if (!lock.try_lock_for(std::chrono::seconds(5)))
            throw SqlError("the store's writes are queued past 5 s", false, true);
        SqliteSql sql(writer_);
        // IMMEDIATE takes the write lock first: a transaction that reads and
        // then writes is never refused halfway because another wrote between.
        sql.run("BEGIN IMMEDIATE");
        try {
            work(sql);
            sql.run("COMMIT");
        } catch (...) {
            sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        // A schema change (the start's) may leave a log of hundreds of
        // megabytes; its pages read through the log, not the mapping, until
        // they are copied back. Done now, with no reader yet to hold it up.
        if (exclusive)
            sqlite3_wal_checkpoint_v2(writer_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                      nullptr);
    }

    void read(const std::function<void(Sql&)>& work) override {
        sqlite3* db = borrow();
        SqliteSql sql(db);
        try {
            // A deferred transaction that only reads: one snapshot, no lock
            // a writer waits for.
            sql.run("BEGIN");
            work(sql);
            sql.run("COMMIT");
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            give_back(db);
            throw;
        }
        give_back(db);
    }

private:
    // An idle reader; the reads at the door are bounded to a few a reader
    // (connections.h), so a wait here is a read or two long, and past a
    // second something is wrong: the read is told to come back.
    sqlite3* borrow() {
        std::unique_lock lock(readers_mutex_);
        if (!free_.wait_for(lock, std::chrono::seconds(1), [this] { return !idle_.empty(); }))
            throw SqlError("every connection reading the store is busy", false, true);
        sqlite3* db = idle_.back();
        idle_.pop_back();
        return db;
    }
    void give_back(sqlite3* db) {
        {
            std::lock_guard lock(readers_mutex_);
            idle_.push_back(db);
        }
        free_.notify_one();
    }

    sqlite3* writer_ = nullptr;
    std::timed_mutex mutex_;
    std::vector<sqlite3*> readers_, idle_;
    std::mutex readers_mutex_;
    std::condition_variable free_;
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
