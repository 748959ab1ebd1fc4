// What the board keeps: the runs submitted, each with the file as it came,
// and the hall-of-fame entries their games made. The same statements on
// either database; the schema is made or brought up to date at start.
#pragma once

#include <cstdint>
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
    Blob replay;
    struct Game {
        unsigned game;
        uint32_t score;
        std::string initials;
        std::string key; // the same game, whatever the file around it
    };
    std::vector<Game> entries;
};

class Store {
public:
    explicit Store(std::unique_ptr<Database> db);
    // Makes or upgrades the schema.
    void migrate();
    // The run and its entries, all at once; nullopt (nothing added) when the
    // same file or one of its games is on the board already: `existing` is
    // the run that holds it.
    std::optional<Run> add(const NewRun& run, int64_t& existing);
    // A board: all of time (`daily` empty) or one day's ("YYYY-MM-DD").
    std::vector<Entry> board(const std::string& daily, int64_t limit, int64_t offset);
    int64_t count(const std::string& daily);
    std::optional<Run> run(int64_t id);
    // The file as submitted.
    std::optional<std::string> replay(int64_t id);

    static constexpr int SCHEMA = 1;

private:
    std::optional<Run> run_in(Sql& sql, int64_t id);
    std::unique_ptr<Database> db_;
};

} // namespace quelm::board
