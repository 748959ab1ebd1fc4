// quelm-board backup FILE: a copy of a SQLite board that is whole and
// consistent while the board serves. Copying the file is none: in WAL mode
// the latest runs are in the -wal file beside it, and a copy made during a
// write is torn. SQLite's online backup reads every page in one read
// transaction, which in WAL mode never holds a writer off.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "machine/host/host.h"
#include "moderation.h"

namespace quelm::board {

namespace {

using Db = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

int failed(const std::string& why) {
    std::fprintf(stderr, "quelm-board: backup: %s\n", host::printable(why).c_str());
    return 1;
}

std::string error_of(sqlite3* db, int rc) {
    return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

} // namespace

int backup(const std::vector<std::string>& args) {
    std::string db_url = "sqlite:quelm-board.sqlite", file;
    for (size_t i = 0; i < args.size(); i++) {
        if (args[i] == "--db" && i + 1 < args.size()) {
            db_url = args[++i];
        } else if (args[i].rfind("--", 0) == 0 || !file.empty()) {
            std::fprintf(stderr, "quelm-board: backup FILE [--db sqlite:PATH]\n");
            return 2;
        } else {
            file = args[i];
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "quelm-board: backup FILE [--db sqlite:PATH]\n");
        return 2;
    }
    if (db_url.rfind("sqlite:", 0) != 0) {
        std::fprintf(stderr,
                     "quelm-board: backup: a PostgreSQL board is backed up with its own "
                     "tool: pg_dump -Fc -f FILE 'URL' (see the README's \"Run a board\")\n");
        return 2;
    }
    const std::string path = db_url.substr(7);

    sqlite3* s = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &s, SQLITE_OPEN_READONLY, nullptr);
    Db source(s, sqlite3_close);
    if (rc != SQLITE_OK) return failed("cannot open " + path + ": " + error_of(s, rc));
    sqlite3_busy_timeout(s, 5000);

    // Written beside the backup, then renamed over it: a backup cut short
    // never stands where the last good one was.
    const std::string part = file + ".part";
    unlink(part.c_str());
    sqlite3* d = nullptr;
    rc = sqlite3_open_v2(part.c_str(), &d, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Db dest(d, sqlite3_close);
    if (rc != SQLITE_OK) return failed("cannot write " + part + ": " + error_of(d, rc));

    sqlite3_backup* b = sqlite3_backup_init(d, "main", s, "main");
    if (!b) return failed(error_of(d, SQLITE_ERROR));
    // Every page in one step: one read transaction, one state of the board.
    rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        unlink(part.c_str());
        return failed("reading " + path + ": " + sqlite3_errstr(rc));
    }
    // One file that stands alone: out of WAL mode, checked whole.
    char* why = nullptr;
    std::string ok;
    if (sqlite3_exec(d, "PRAGMA journal_mode=DELETE", nullptr, nullptr, &why) != SQLITE_OK ||
        sqlite3_exec(
            d, "PRAGMA quick_check",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) += values[0] ? values[0] : "";
                return 0;
            },
            &ok, &why) != SQLITE_OK ||
        ok != "ok") {
        const std::string said = why ? why : ok;
        sqlite3_free(why);
        unlink(part.c_str());
        return failed("the copy does not hold: " + said);
    }
    dest.reset();
    if (std::rename(part.c_str(), file.c_str()) != 0) {
        unlink(part.c_str());
        return failed("cannot put it at " + file);
    }
    std::printf("%s: a backup of %s\n", host::printable(file).c_str(),
                host::printable(path).c_str());
    return 0;
}

} // namespace quelm::board
