#include "store.h"

#include <cstdlib>

namespace quelm::board {

namespace {

// Each schema version's statements, {id} and {blob} standing for the types
// the dialects spell differently.
const std::vector<std::vector<std::string>> MIGRATIONS = {
    {
        "CREATE TABLE runs (id {id}, hash TEXT NOT NULL UNIQUE, file_name TEXT NOT NULL, "
        "version TEXT NOT NULL, played TEXT NOT NULL, submitted TEXT NOT NULL, daily TEXT, "
        "replay {blob} NOT NULL)",
        "CREATE TABLE entries (id {id}, run BIGINT NOT NULL REFERENCES runs(id), "
        "game INTEGER NOT NULL, score BIGINT NOT NULL, initials TEXT NOT NULL, "
        "game_key TEXT NOT NULL UNIQUE)",
        "CREATE INDEX entries_rank ON entries (score DESC, id)",
        "CREATE INDEX entries_run ON entries (run)",
        "CREATE INDEX runs_daily ON runs (daily)",
    },
};

std::string dialect_of(std::string s, Dialect d) {
    auto put = [&s](const std::string& what, const std::string& with) {
        for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + with.size()))
            s.replace(p, what.size(), with);
    };
    put("{id}",
        d == Dialect::Sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "BIGSERIAL PRIMARY KEY");
    put("{blob}", d == Dialect::Sqlite ? "BLOB" : "BYTEA");
    return s;
}

int64_t integer(const std::optional<std::string>& v) {
    return v ? std::strtoll(v->c_str(), nullptr, 10) : 0;
}

std::string text(const std::optional<std::string>& v) {
    return v.value_or("");
}

// The columns an entry is read from, in the order entry_of() takes them.
const char* const ENTRY_COLUMNS =
    "e.id, e.run, e.game, e.score, e.initials, r.played, r.submitted, r.version, r.hash, r.daily";

Entry entry_of(const Sql::Row& row) {
    Entry e;
    e.id = integer(row[0]);
    e.run = integer(row[1]);
    e.game = static_cast<unsigned>(integer(row[2]));
    e.score = static_cast<uint32_t>(integer(row[3]));
    e.initials = text(row[4]);
    e.played = text(row[5]);
    e.submitted = text(row[6]);
    e.version = text(row[7]);
    e.hash = text(row[8]);
    e.daily = text(row[9]);
    return e;
}

// Entries before this one on the board: better scores, and equal ones that
// came earlier.
int64_t rank_of(Sql& sql, const Entry& e, const std::string& daily) {
    const auto rows = sql.run("SELECT COUNT(*) FROM entries e JOIN runs r ON r.id = e.run "
                              "WHERE ($1 = '' OR r.daily = $1) "
                              "AND (e.score > $2 OR (e.score = $2 AND e.id < $3))",
                              {daily, int64_t{e.score}, e.id});
    return integer(rows.at(0).at(0)) + 1;
}

} // namespace

Store::Store(std::unique_ptr<Database> db) : db_(std::move(db)) {}

void Store::migrate() {
    db_->transaction(
        [this](Sql& sql) {
            sql.run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
            const auto rows = sql.run("SELECT MAX(version) FROM schema_version");
            const int64_t now = rows.empty() ? 0 : integer(rows[0][0]);
            if (now > SCHEMA)
                throw SqlError("the database holds schema " + std::to_string(now) +
                               ", newer than this program's " + std::to_string(SCHEMA));
            for (int64_t v = now + 1; v <= SCHEMA; v++) {
                for (const std::string& s : MIGRATIONS[static_cast<size_t>(v - 1)])
                    sql.run(dialect_of(s, db_->dialect()));
                sql.run("INSERT INTO schema_version (version) VALUES ($1)", {v});
            }
        },
        true);
}

std::optional<Run> Store::add(const NewRun& n, int64_t& existing) {
    // The run that holds this file or one of its games, or 0.
    auto holder = [&n](Sql& sql) -> int64_t {
        auto rows = sql.run("SELECT id FROM runs WHERE hash = $1", {n.hash});
        if (!rows.empty()) return integer(rows[0][0]);
        for (const NewRun::Game& g : n.entries) {
            rows = sql.run("SELECT run FROM entries WHERE game_key = $1", {g.key});
            if (!rows.empty()) return integer(rows[0][0]);
        }
        return 0;
    };
    std::optional<Run> added;
    try {
        db_->transaction([&](Sql& sql) {
            existing = holder(sql);
            if (existing) return;
            const Sql::Value daily = n.daily.empty() ? Sql::Value{nullptr} : Sql::Value{n.daily};
            const auto rows = sql.run(
                "INSERT INTO runs (hash, file_name, version, played, submitted, daily, replay) "
                "VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id",
                {n.hash, n.file_name, n.version, n.played, n.submitted, daily, n.replay});
            const int64_t id = integer(rows.at(0).at(0));
            for (const NewRun::Game& g : n.entries)
                sql.run("INSERT INTO entries (run, game, score, initials, game_key) "
                        "VALUES ($1, $2, $3, $4, $5)",
                        {id, int64_t{g.game}, int64_t{g.score}, g.initials, g.key});
            added = run_in(sql, id);
        });
    } catch (const SqlError& e) {
        // Another process added the same run between the look and the insert.
        if (!e.unique) throw;
        db_->transaction([&](Sql& sql) { existing = holder(sql); });
        if (!existing) throw;
    }
    return added;
}

std::vector<Entry> Store::board(const std::string& daily, int64_t limit, int64_t offset) {
    std::vector<Entry> out;
    db_->transaction([&](Sql& sql) {
        const auto rows = sql.run(std::string("SELECT ") + ENTRY_COLUMNS +
                                      " FROM entries e JOIN runs r ON r.id = e.run "
                                      "WHERE ($1 = '' OR r.daily = $1) "
                                      "ORDER BY e.score DESC, e.id LIMIT $2 OFFSET $3",
                                  {daily, limit, offset});
        for (const auto& row : rows) {
            out.push_back(entry_of(row));
            out.back().rank = offset + static_cast<int64_t>(out.size());
        }
    });
    return out;
}

int64_t Store::count(const std::string& daily) {
    int64_t n = 0;
    db_->transaction([&](Sql& sql) {
        const auto rows = sql.run("SELECT COUNT(*) FROM entries e JOIN runs r ON r.id = e.run "
                                  "WHERE ($1 = '' OR r.daily = $1)",
                                  {daily});
        n = integer(rows.at(0).at(0));
    });
    return n;
}

std::optional<Run> Store::run_in(Sql& sql, int64_t id) {
    const auto rows = sql.run("SELECT id, file_name, version, hash, played, submitted, daily "
                              "FROM runs WHERE id = $1",
                              {id});
    if (rows.empty()) return std::nullopt;
    Run r;
    r.id = integer(rows[0][0]);
    r.file_name = text(rows[0][1]);
    r.version = text(rows[0][2]);
    r.hash = text(rows[0][3]);
    r.played = text(rows[0][4]);
    r.submitted = text(rows[0][5]);
    r.daily = text(rows[0][6]);
    for (const auto& row : sql.run(std::string("SELECT ") + ENTRY_COLUMNS +
                                       " FROM entries e JOIN runs r ON r.id = e.run "
                                       "WHERE e.run = $1 ORDER BY e.game",
                                   {id})) {
        r.entries.push_back(entry_of(row));
        r.entries.back().rank = rank_of(sql, r.entries.back(), "");
    }
    return r;
}

std::optional<Run> Store::run(int64_t id) {
    std::optional<Run> r;
    db_->transaction([&](Sql& sql) { r = run_in(sql, id); });
    return r;
}

std::optional<std::string> Store::replay(int64_t id) {
    std::optional<std::string> bytes;
    db_->transaction([&](Sql& sql) {
        const auto rows = sql.run("SELECT replay FROM runs WHERE id = $1", {id});
        if (!rows.empty()) bytes = text(rows[0][0]);
    });
    return bytes;
}

} // namespace quelm::board
