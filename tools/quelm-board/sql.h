// The two databases a board can keep its runs in, behind one small interface:
// statements with $1, $2... parameters, rows of text, transactions. SQLite
// reads "$1" as a named parameter, so one statement's text serves both.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace quelm::board {

// A statement's failure; `unique` when it broke a uniqueness constraint (the
// row is there already), `busy` when the database could not take it now,
// `full` when its disk is.
struct SqlError : std::runtime_error {
    SqlError(const std::string& what, bool is_unique = false, bool is_busy = false,
             bool is_full = false)
        : std::runtime_error(what), unique(is_unique), busy(is_busy), full(is_full) {}
    bool unique, busy, full;
};

// Bytes that may hold anything (a submitted file), kept as they came.
struct Blob {
    std::string bytes;
};

// One connection's statements.
class Sql {
public:
    using Value = std::variant<std::nullptr_t, int64_t, std::string, Blob>;
    using Row = std::vector<std::optional<std::string>>;
    virtual ~Sql() = default;
    // Runs one statement; its rows, each column as text (a Blob's bytes as
    // they were), a null as nullopt. Throws SqlError.
    virtual std::vector<Row> run(const std::string& statement,
                                 const std::vector<Value>& params = {}) = 0;
};

enum class Dialect { Sqlite, Postgres };

// A database: one connection at a time lent to whoever works on it.
class Database {
public:
    virtual ~Database() = default;
    virtual Dialect dialect() const = 0;
    // Runs `work` in one transaction on a connection of its own: committed
    // when it returns, rolled back when it throws. `exclusive` holds off every
    // other writer for its length (a schema change).
    virtual void transaction(const std::function<void(Sql&)>& work, bool exclusive = false) = 0;
    // Runs `work`, which only reads, on a connection no writer holds: a read
    // never waits behind a submission being stored.
    virtual void read(const std::function<void(Sql&)>& work) = 0;
    // The connections reads are made on: as many reads run at once.
    virtual unsigned readers() const = 0;
};

// "sqlite:PATH" or a PostgreSQL URL ("postgresql://..." or "postgres://...").
// Throws SqlError when it cannot be opened, std::invalid_argument for a URL
// of neither kind.
std::unique_ptr<Database> open_database(const std::string& url, unsigned connections);
std::unique_ptr<Database> open_sqlite(const std::string& path);
std::unique_ptr<Database> open_postgres(const std::string& url, unsigned connections);

// The URL with any password in it replaced by "***", to be shown.
std::string shown_url(const std::string& url);

} // namespace quelm::board
