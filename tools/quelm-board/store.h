// What the board keeps: the runs submitted, each with the file as it came,
// and the hall-of-fame entries their games made. The same statements on
// either database; the schema is made or brought up to date at start.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sql.h"

namespace quelm::board {

// An entry as a board shows it.
struct Entry {
    int64_t id = 0, run = 0;
    int64_t rank = 0; // 1 for the best, in the board it is asked from
    unsigned game = 0;
    uint32_t score = 0;
    std::string initials, played, submitted, version, hash, daily;
};

struct Run {
    int64_t id = 0;
    std::string file_name, version, hash, played, submitted, daily;
    std::vector<Entry> entries; // with their ranks on the board of all time
};

// A proven run to be added.
struct NewRun {
    std::string file_name, version, hash, played, submitted, daily;
    std::string address; // where it came from, for the moderators; empty: not kept
    Blob replay;
    struct Game {
        unsigned game;
        uint32_t score;
        std::string initials;
        std::string key; // the same game, whatever the file around it
    };
    std::vector<Game> entries;
};

// Where a page of a board starts: after this entry.
struct After {
    uint32_t score = 0;
    int64_t id = 0;
};

struct Page {
    std::vector<Entry> entries;
    int64_t total = 0; // entries on the board
    std::string next;  // the cursor after the page's last entry ("SCORE.ID"), or empty
};

// A run as its moderators see it: where it came from (while kept), whether
// it is hidden and why, its games whether shown or not.
struct Submission {
    int64_t id = 0;
    std::string submitted, file_name, address, hidden;
    struct Game {
        unsigned game;
        uint32_t score;
        std::string initials;
    };
    std::vector<Game> games;
};

// What hiding or showing a run again came to.
enum class Moderated { Done, NoRun, Already };

class Store {
public:
    explicit Store(std::unique_ptr<Database> db);
    // A stored file's game keys by the game's place (NewRun::Game::key), or
    // none when it cannot be proven now.
    using Rekey = std::function<std::map<unsigned, std::string>(const std::string& bytes,
                                                                const std::string& file_name)>;
    // Makes or upgrades the schema; `rekey` keys stored games again where a
    // version asks for it.
    void migrate(const Rekey& rekey = {});
    // The run and its entries, all at once; nullopt (nothing added) when the
    // same file or one of its games is on the board already: `existing` is
    // the run that holds it.
    std::optional<Run> add(const NewRun& run, int64_t& existing);
    // The run that holds a file of this hash, or 0: looked up before any
    // proof.
    int64_t holding(const std::string& hash);
    // A page of a board: all of time (`daily` empty) or one day's
    // ("YYYY-MM-DD"), from `offset` or after a cursor. An entry's rank is one
    // more than the entries with better scores: equal scores share it.
    Page board(const std::string& daily, int64_t limit, int64_t offset,
               const std::optional<After>& after = std::nullopt);
    int64_t count(const std::string& daily);
    // Whether the store answers a read; why not when it does not.
    bool healthy(std::string& why);
    std::optional<Run> run(int64_t id);
    // The file as submitted.
    std::optional<std::string> replay(int64_t id);
    // Reads the store makes at once (its read connections).
    unsigned readers() const { return db_->readers(); }

    // A run taken off every board, rank and total (its entries kept aside,
    // its replay kept), or put back; each with who did it, when and why.
    Moderated hide(int64_t id, const std::string& reason, const std::string& by,
                   const std::string& at);
    Moderated unhide(int64_t id, const std::string& reason, const std::string& by,
                     const std::string& at);
    // The runs sent from an address, hidden or not, oldest first.
    std::vector<Submission> from_address(const std::string& address);
    // The addresses of runs submitted before `before` (the submitted
    // times' form) forgotten; how many.
    int64_t forget_addresses(const std::string& before);

    static constexpr int SCHEMA = 5;

private:
    std::optional<Run> run_in(Sql& sql, int64_t id);
    static int64_t total_in(Sql& sql, const std::string& daily);
    static void rekey_all(Sql& sql, const Rekey& rekey);
    std::unique_ptr<Database> db_;
};

} // namespace quelm::board
