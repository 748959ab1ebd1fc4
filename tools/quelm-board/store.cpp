#include "store.h"

#include <cstdlib>
#include <future>
#include <map>
#include <set>
#include <thread>
#include <tuple>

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
    {
        // The files in a table of their own, read only when one is asked for:
        // the rows a board's page walks stay small.
        "CREATE TABLE replays (run BIGINT PRIMARY KEY REFERENCES runs(id), bytes {blob} NOT NULL)",
        "INSERT INTO replays (run, bytes) SELECT id, replay FROM runs",
        "ALTER TABLE runs DROP COLUMN replay",
        // Each entry knows its day's board: a day's page is one index's range.
        "ALTER TABLE entries ADD COLUMN daily TEXT",
        "UPDATE entries SET daily = (SELECT daily FROM runs WHERE runs.id = entries.run)",
        "CREATE INDEX entries_daily_rank ON entries (daily, score DESC, id)",
        // The entries of each board ('' all of time, else the day) counted by
        // score, and by 256, 65,536 and 16,777,216 scores: a rank or a total
        // is a sum over at most 4 x 255 rows, however big the board.
        "CREATE TABLE tally (board TEXT NOT NULL, level INTEGER NOT NULL, bucket BIGINT NOT NULL, "
        "n BIGINT NOT NULL, PRIMARY KEY (board, level, bucket))",
        "{tally}",
    },
    // The games' keys by what decides their play (the stored runs proven
    // again: Store::migrate's rekey), each game's copies after its first
    // entry on the board taken off it.
    {"{rekey}"},
    // The tally's upper levels in parts: every submission adds to the same
    // few rows there (a board's counts by 65,536 and 16,777,216 scores,
    // and those by 256 that most scores fall in), each row held from its
    // update to its commit, so commits queued one behind the other for the
    // disk. A submission's counts go to one part of PARTS (count_in); a
    // count is the sum over them.
    {
        "CREATE TABLE tally_parts (board TEXT NOT NULL, level INTEGER NOT NULL, "
        "bucket BIGINT NOT NULL, part INTEGER NOT NULL DEFAULT 0, n BIGINT NOT NULL, "
        "PRIMARY KEY (board, level, bucket, part))",
        "INSERT INTO tally_parts (board, level, bucket, part, n) "
        "SELECT board, level, bucket, 0, n FROM tally",
        "DROP TABLE tally",
        "ALTER TABLE tally_parts RENAME TO tally",
    },
    // For the moderators: where each run came from (forgotten after a
    // while: the partial indexes hold only the runs still remembered), and
    // runs hidden from the board, their entries kept aside in a table of
    // their own so that no board's read and no tally ever sees them, with
    // every hide and unhide said and why.
    {
        "ALTER TABLE runs ADD COLUMN address TEXT",
        "CREATE INDEX runs_address ON runs (address) WHERE address IS NOT NULL",
        "CREATE INDEX runs_address_kept ON runs (submitted) WHERE address IS NOT NULL",
        "CREATE TABLE hidden (run BIGINT PRIMARY KEY REFERENCES runs(id), reason TEXT NOT NULL, "
        "by_whom TEXT NOT NULL, at TEXT NOT NULL)",
        "CREATE TABLE hidden_entries (id BIGINT PRIMARY KEY, run BIGINT NOT NULL REFERENCES "
        "runs(id), game INTEGER NOT NULL, score BIGINT NOT NULL, initials TEXT NOT NULL, "
        "game_key TEXT NOT NULL UNIQUE, daily TEXT)",
        "CREATE INDEX hidden_entries_run ON hidden_entries (run)",
        "CREATE TABLE moderation (id {id}, run BIGINT NOT NULL REFERENCES runs(id), "
        "action TEXT NOT NULL, reason TEXT NOT NULL, by_whom TEXT NOT NULL, at TEXT NOT NULL)",
        "CREATE INDEX moderation_run ON moderation (run)",
    },
};

// The tally made from the entries.
const std::vector<std::string> TALLY = {
    "INSERT INTO tally (board, level, bucket, n) SELECT '', 0, score, COUNT(*) FROM entries "
    "GROUP BY score",
    "INSERT INTO tally (board, level, bucket, n) SELECT daily, 0, score, COUNT(*) FROM entries "
    "WHERE daily IS NOT NULL GROUP BY daily, score",
    "INSERT INTO tally (board, level, bucket, n) SELECT board, 1, bucket / 256, SUM(n) FROM tally "
    "WHERE level = 0 GROUP BY board, bucket / 256",
    "INSERT INTO tally (board, level, bucket, n) SELECT board, 2, bucket / 256, SUM(n) FROM tally "
    "WHERE level = 1 GROUP BY board, bucket / 256",
    "INSERT INTO tally (board, level, bucket, n) SELECT board, 3, bucket / 256, SUM(n) FROM tally "
    "WHERE level = 2 GROUP BY board, bucket / 256",
};

constexpr int LEVELS = 4;
// The parts each count above a score's own is kept in (schema 4).
constexpr int PARTS = 8;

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

// The entries of `board` with a better score than `score`: at each level,
// the buckets after the score's own within the same bucket of the level
// above.
int64_t better_than(Sql& sql, const std::string& board, uint32_t score) {
    static const std::string q = [] {
        std::string t = "SELECT ";
        for (int level = 0; level < LEVELS; level++)
            t += std::string(level ? " + " : "") +
                 "(SELECT COALESCE(SUM(n), 0) FROM tally WHERE board = $1 AND level = " +
                 std::to_string(level) + " AND bucket > $" + std::to_string(2 * level + 2) +
                 " AND bucket <= $" + std::to_string(2 * level + 3) + ")";
        return t;
    }();
    std::vector<Sql::Value> params;
    params.emplace_back(board);
    for (int level = 0; level < LEVELS; level++) {
        const int64_t at = int64_t{score} >> (8 * level);
        params.emplace_back(at);
        params.emplace_back(at | 255);
    }
    return integer(sql.run(q, params).at(0).at(0));
}

int64_t with_score(Sql& sql, const std::string& board, uint32_t score) {
    const auto rows = sql.run(
        "SELECT COALESCE(SUM(n), 0) FROM tally WHERE board = $1 AND level = 0 AND bucket = $2",
        {board, int64_t{score}});
    return integer(rows.at(0).at(0));
}

// Entries added to (`sign` 1) or taken from (-1) the board of all time and
// their day's, counted at every level, in one order for every
// transaction: two submissions never wait for each other's rows in
// opposite orders. Above a score's own count, in the run's part (by its
// file's hash: spread evenly, and the same each time the run is counted,
// so that hiding a run takes its counts from where they were put).
void count_in(Sql& sql, const std::string& hash, const std::string& daily,
              const std::vector<uint32_t>& scores, int64_t sign = 1) {
    const int64_t part = std::strtol(hash.substr(0, 2).c_str(), nullptr, 16) % PARTS;
    std::map<std::tuple<std::string, int, int64_t>, int64_t> add;
    for (const uint32_t score : scores)
        for (int level = 0; level < LEVELS; level++) {
            add[{"", level, int64_t{score} >> (8 * level)}] += sign;
            if (!daily.empty()) add[{daily, level, int64_t{score} >> (8 * level)}] += sign;
        }
    for (const auto& [key, count] : add) {
        std::vector<Sql::Value> params(5);
        params[0] = std::get<0>(key);
        params[1] = int64_t{std::get<1>(key)};
        params[2] = std::get<2>(key);
        params[3] = count;
        params[4] = std::get<1>(key) == 0 ? 0 : part;
        sql.run("INSERT INTO tally (board, level, bucket, part, n) VALUES ($1, $2, $3, $5, $4) "
                "ON CONFLICT (board, level, bucket, part) DO UPDATE SET n = tally.n + $4",
                params);
    }
}

// The board's where: all of time, or the day's ($1). $1 is named either
// way (PostgreSQL wants every parameter placed); for all of time it is a
// constant, which takes no index away.
std::string on_board(const std::string& daily) {
    return daily.empty() ? "$1 = '' AND " : "e.daily = $1 AND ";
}

} // namespace

Store::Store(std::unique_ptr<Database> db) : db_(std::move(db)) {}

void Store::migrate(const Rekey& rekey) {
    db_->transaction(
        [this, &rekey](Sql& sql) {
            sql.run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
            const auto rows = sql.run("SELECT MAX(version) FROM schema_version");
            const int64_t now = rows.empty() ? 0 : integer(rows[0][0]);
            if (now > SCHEMA)
                throw SqlError("the database holds schema " + std::to_string(now) +
                               ", newer than this program's " + std::to_string(SCHEMA));
            for (int64_t v = now + 1; v <= SCHEMA; v++) {
                for (const std::string& s : MIGRATIONS[static_cast<size_t>(v - 1)]) {
                    if (s == "{rekey}") {
                        rekey_all(sql, rekey);
                    } else if (s == "{tally}") {
                        for (const std::string& t : TALLY) sql.run(t);
                    } else {
                        sql.run(dialect_of(s, db_->dialect()));
                    }
                }
                sql.run("INSERT INTO schema_version (version) VALUES ($1)", {v});
            }
            // A real write, every start: a store that can take none (a file
            // or a database for reading only) is said now, not at the first
            // run proven.
            sql.run("UPDATE schema_version SET version = version");
        },
        true);
}

void Store::rekey_all(Sql& sql, const Rekey& rekey) {
    if (!rekey) throw SqlError("the board's games are to be keyed again, and nothing here can");
    // Every run's keys: the files read a batch at a time, proven on every core.
    std::map<int64_t, std::map<unsigned, std::string>> keys;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (int64_t from = 0;;) {
        const auto rows = sql.run("SELECT r.id, r.file_name, p.bytes FROM runs r "
                                  "JOIN replays p ON p.run = r.id WHERE r.id > $1 "
                                  "ORDER BY r.id LIMIT $2",
                                  {from, int64_t{cores} * 16});
        if (rows.empty()) break;
        std::vector<std::future<std::map<unsigned, std::string>>> done;
        for (const auto& row : rows)
            done.push_back(std::async(std::launch::async, rekey, text(row[2]), text(row[1])));
        for (size_t i = 0; i < rows.size(); i++) keys[integer(rows[i][0])] = done[i].get();
        from = integer(rows.back()[0]);
    }
    // In the board's order: the first entry of a game keeps its place.
    std::set<std::string> seen;
    for (const auto& row : sql.run("SELECT id, run, game, game_key FROM entries "
                                   "ORDER BY score DESC, id")) {
        const auto& run_keys = keys[integer(row[1])];
        const auto key = run_keys.find(static_cast<unsigned>(integer(row[2])));
        const std::string k = key == run_keys.end() ? text(row[3]) : key->second;
        if (!seen.insert(k).second) {
            sql.run("DELETE FROM entries WHERE id = $1", {integer(row[0])});
        } else if (k != text(row[3])) {
            sql.run("UPDATE entries SET game_key = $1 WHERE id = $2", {k, integer(row[0])});
        }
    }
    sql.run("DELETE FROM tally");
    for (const std::string& t : TALLY) sql.run(t);
}

int64_t Store::holding(const std::string& hash) {
    int64_t id = 0;
    db_->read([&](Sql& sql) {
        const auto rows = sql.run("SELECT id FROM runs WHERE hash = $1", {hash});
        if (!rows.empty()) id = integer(rows[0][0]);
    });
    return id;
}

std::optional<Run> Store::add(const NewRun& n, int64_t& existing) {
    // The run that holds this file or one of its games, or 0.
    auto holder = [&n](Sql& sql) -> int64_t {
        auto rows = sql.run("SELECT id FROM runs WHERE hash = $1", {n.hash});
        if (!rows.empty()) return integer(rows[0][0]);
        for (const NewRun::Game& g : n.entries) {
            // A hidden run's games are not to come back under other names.
            rows = sql.run("SELECT run FROM entries WHERE game_key = $1 UNION ALL "
                           "SELECT run FROM hidden_entries WHERE game_key = $1",
                           {g.key});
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
            const auto rows =
                sql.run("INSERT INTO runs (hash, file_name, version, played, submitted, daily, "
                        "address) VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id",
                        {n.hash, n.file_name, n.version, n.played, n.submitted, daily,
                         n.address.empty() ? Sql::Value{nullptr} : Sql::Value{n.address}});
            const int64_t id = integer(rows.at(0).at(0));
            sql.run("INSERT INTO replays (run, bytes) VALUES ($1, $2)", {id, n.replay});
            for (const NewRun::Game& g : n.entries)
                sql.run("INSERT INTO entries (run, game, score, initials, game_key, daily) "
                        "VALUES ($1, $2, $3, $4, $5, $6)",
                        {id, int64_t{g.game}, int64_t{g.score}, g.initials, g.key, daily});
            // Last: the counts' rows are the ones every submission shares,
            // held from here to the commit only.
            std::vector<uint32_t> scores;
            for (const NewRun::Game& g : n.entries) scores.push_back(g.score);
            count_in(sql, n.hash, n.daily, scores);
            added = run_in(sql, id);
        });
    } catch (const SqlError& e) {
        // Another process added the same run between the look and the insert.
        if (!e.unique) throw;
        db_->read([&](Sql& sql) { existing = holder(sql); });
        if (!existing) throw;
    }
    return added;
}

Page Store::board(const std::string& daily, int64_t limit, int64_t offset,
                  const std::optional<After>& after) {
    Page page;
    db_->read([&](Sql& sql) {
        const std::string from = std::string("SELECT ") + ENTRY_COLUMNS +
                                 " FROM entries e JOIN runs r ON r.id = e.run WHERE " +
                                 on_board(daily);
        std::vector<Sql::Row> rows;
        if (after) {
            // Past the cursor: its score's later entries, then the lower scores.
            rows = sql.run(from + "e.score = $2 AND e.id > $3 ORDER BY e.id LIMIT $4",
                           {daily, int64_t{after->score}, after->id, limit});
            if (static_cast<int64_t>(rows.size()) < limit) {
                auto lower = sql.run(
                    from + "e.score < $2 ORDER BY e.score DESC, e.id LIMIT $3",
                    {daily, int64_t{after->score}, limit - static_cast<int64_t>(rows.size())});
                rows.insert(rows.end(), lower.begin(), lower.end());
            }
        } else {
            // The entries skipped are skipped in the index alone, never joined.
            rows = sql.run(std::string("SELECT ") + ENTRY_COLUMNS +
                               " FROM (SELECT e.id FROM entries e WHERE " + on_board(daily) +
                               "1 = 1 ORDER BY e.score DESC, e.id LIMIT $2 OFFSET $3) p "
                               "JOIN entries e ON e.id = p.id JOIN runs r ON r.id = e.run "
                               "ORDER BY e.score DESC, e.id",
                           {daily, limit, offset});
        }
        for (const auto& row : rows) page.entries.push_back(entry_of(row));
        page.total = total_in(sql, daily);
        if (page.entries.empty()) return;
        // An entry's rank is one more than the entries better than it. The
        // page's first score is counted; every lower score on the page comes
        // after all of the first score's entries and the page's own between.
        const uint32_t first = page.entries[0].score;
        const int64_t above = better_than(sql, daily, first);
        const int64_t below_first = above + with_score(sql, daily, first);
        size_t of_first = 0, start = 0;
        for (size_t i = 0; i < page.entries.size(); i++) {
            Entry& e = page.entries[i];
            if (e.score == first) {
                e.rank = above + 1;
                of_first++;
                continue;
            }
            if (e.score != page.entries[i - 1].score) start = i;
            e.rank = below_first + static_cast<int64_t>(start - of_first) + 1;
        }
        const Entry& last = page.entries.back();
        page.next = std::to_string(last.score) + "." + std::to_string(last.id);
    });
    return page;
}

int64_t Store::total_in(Sql& sql, const std::string& daily) {
    const auto rows =
        sql.run("SELECT COALESCE(SUM(n), 0) FROM tally WHERE board = $1 AND level = $2",
                {daily, int64_t{LEVELS - 1}});
    return integer(rows.at(0).at(0));
}

int64_t Store::count(const std::string& daily) {
    int64_t n = 0;
    db_->read([&](Sql& sql) { n = total_in(sql, daily); });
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
        r.entries.back().rank = better_than(sql, "", r.entries.back().score) + 1;
    }
    return r;
}

std::optional<Run> Store::run(int64_t id) {
    std::optional<Run> r;
    db_->read([&](Sql& sql) {
        // A hidden run is on no board; its replay stays, for review.
        if (sql.run("SELECT 1 FROM hidden WHERE run = $1", {id}).empty()) r = run_in(sql, id);
    });
    return r;
}

std::optional<std::string> Store::replay(int64_t id) {
    std::optional<std::string> bytes;
    db_->read([&](Sql& sql) {
        const auto rows = sql.run("SELECT bytes FROM replays WHERE run = $1", {id});
        if (!rows.empty()) bytes = text(rows[0][0]);
    });
    return bytes;
}

namespace {

// The entries of run `id` moved from one table to the other, the tally
// following them; whether there was the run, and whether it was not
// already where it is to go.
Moderated move_entries(Sql& sql, int64_t id, bool hide, const std::string& reason,
                       const std::string& by, const std::string& at) {
    const auto run = sql.run("SELECT hash FROM runs WHERE id = $1", {id});
    if (run.empty()) return Moderated::NoRun;
    const bool hidden = !sql.run("SELECT 1 FROM hidden WHERE run = $1", {id}).empty();
    if (hidden == hide) return Moderated::Already;
    const std::string from = hide ? "entries" : "hidden_entries";
    const std::string to = hide ? "hidden_entries" : "entries";
    const auto rows = sql.run("SELECT score, daily FROM " + from + " WHERE run = $1", {id});
    // Every entry of a run has the run's day.
    std::vector<uint32_t> scores;
    std::string daily;
    for (const auto& row : rows) {
        scores.push_back(static_cast<uint32_t>(integer(row[0])));
        daily = text(row[1]);
    }
    sql.run("INSERT INTO " + to +
                " (id, run, game, score, initials, game_key, daily) "
                "SELECT id, run, game, score, initials, game_key, daily FROM " +
                from + " WHERE run = $1",
            {id});
    sql.run("DELETE FROM " + from + " WHERE run = $1", {id});
    if (hide)
        sql.run("INSERT INTO hidden (run, reason, by_whom, at) VALUES ($1, $2, $3, $4)",
                {id, reason, by, at});
    else
        sql.run("DELETE FROM hidden WHERE run = $1", {id});
    sql.run("INSERT INTO moderation (run, action, reason, by_whom, at) VALUES ($1, $2, $3, $4, $5)",
            {id, std::string(hide ? "hide" : "unhide"), reason, by, at});
    count_in(sql, text(run[0][0]), daily, scores, hide ? -1 : 1);
    return Moderated::Done;
}

} // namespace

Moderated Store::hide(int64_t id, const std::string& reason, const std::string& by,
                      const std::string& at) {
    Moderated m = Moderated::NoRun;
    db_->transaction([&](Sql& sql) { m = move_entries(sql, id, true, reason, by, at); });
    return m;
}

Moderated Store::unhide(int64_t id, const std::string& reason, const std::string& by,
                        const std::string& at) {
    Moderated m = Moderated::NoRun;
    db_->transaction([&](Sql& sql) { m = move_entries(sql, id, false, reason, by, at); });
    return m;
}

std::vector<Submission> Store::from_address(const std::string& address) {
    std::vector<Submission> out;
    db_->read([&](Sql& sql) {
        for (const auto& row :
             sql.run("SELECT r.id, r.submitted, r.file_name, r.address, h.reason FROM runs r "
                     "LEFT JOIN hidden h ON h.run = r.id WHERE r.address = $1 ORDER BY r.id",
                     {address})) {
            Submission s;
            s.id = integer(row[0]);
            s.submitted = text(row[1]);
            s.file_name = text(row[2]);
            s.address = text(row[3]);
            s.hidden = text(row[4]);
            for (const auto& g : sql.run("SELECT game, score, initials FROM entries WHERE run = $1 "
                                         "UNION ALL SELECT game, score, initials FROM "
                                         "hidden_entries WHERE run = $1 ORDER BY 1",
                                         {s.id}))
                s.games.push_back({static_cast<unsigned>(integer(g[0])),
                                   static_cast<uint32_t>(integer(g[1])), text(g[2])});
            out.push_back(std::move(s));
        }
    });
    return out;
}

int64_t Store::forget_addresses(const std::string& before) {
    int64_t n = 0;
    db_->transaction([&](Sql& sql) {
        n = static_cast<int64_t>(sql.run("UPDATE runs SET address = NULL WHERE address IS NOT "
                                         "NULL AND submitted < $1 RETURNING id",
                                         {before})
                                     .size());
    });
    return n;
}

bool Store::healthy(std::string& why) {
    try {
        db_->read([](Sql& sql) { sql.run("SELECT 1"); });
        return true;
    } catch (const SqlError& e) {
        why = e.what();
        return false;
    }
}

} // namespace quelm::board
