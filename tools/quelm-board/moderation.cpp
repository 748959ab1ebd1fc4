// hide, unhide and runs: the operator's commands on a board's store
// (moderation.h). They work beside a serving board: each is one transaction.
#include "moderation.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "log.h"
#include "machine/headless/verify.h"
#include "machine/host/host.h"
#include "proxy.h"
#include "store.h"

namespace quelm::board {

// Carries out the operator's hide, unhide and runs commands on the store. moderate first sorts the
// arguments into options and plain words, checks them for the command at hand, and only then opens
// and migrates the store, so a usage error never touches it. After that it either lists the runs
// from one address or changes one run, noting who, why and when. The exit status is 0 when done, 1
// when the store failed or the run could not be changed, and 2 for wrong usage.
std::string utc_text(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

namespace {

// Who is acting: the one sudo ran this for, else this process's user.
std::string operator_name() {
    // An empty SUDO_USER counts as unset. getpwuid gives null for a user without a passwd entry,
    // and then the bare number has to do.
    if (const char* s = std::getenv("SUDO_USER"); s && *s) return s;
    if (const passwd* p = getpwuid(geteuid())) return p->pw_name;
    return "uid " + std::to_string(geteuid());
}

// Returns the status instead of exiting, so that moderate can report and leave in one statement.
int usage(const std::string& command, const std::string& why) {
    std::fprintf(stderr, "quelm-board: %s: %s\n(try quelm-board --help)\n", command.c_str(),
                 host::printable(why).c_str());
    return 2;
}

} // namespace

int moderate(const std::string& command, const std::vector<std::string>& args) {
    std::string db_url = "sqlite:quelm-board.sqlite", reason, by = operator_name(), address;
    std::vector<std::string> plain;
    // Each option points at the local it fills, so the loop needs no branch for each name, and a
    // new option that takes a value is one more entry. Options left out keep the defaults above.
    const std::map<std::string, std::string*> options = {
        {"--db", &db_url}, {"--reason", &reason}, {"--by", &by}, {"--address", &address}};
    for (size_t i = 0; i < args.size(); i++) {
        const auto o = options.find(args[i]);
        if (o == options.end()) {
            // Only a word that starts with two dashes is an unknown option; others are kept, and
            // how many are allowed depends on the command.
            if (args[i].rfind("--", 0) == 0) return usage(command, "unknown option " + args[i]);
            plain.push_back(args[i]);
            continue;
        }
        if (i + 1 >= args.size()) return usage(command, args[i] + " needs a value");
        *o->second = args[++i];
    }
    int64_t id = 0;
    if (command == "runs") {
        if (address.empty() || !plain.empty()) return usage(command, "runs --address ADDR");
    } else {
        if (plain.size() != 1 || !address.empty())
            return usage(command, command + " RUN --reason TEXT");
        const std::string& r = plain[0];
        // At most 15 digits always fit an int64_t, so strtoll can't overflow. Refusing a leading 0
        // rules out the ID 0 as well as second spellings such as "007".
        if (r.empty() || r.size() > 15 || r.find_first_not_of("0123456789") != std::string::npos ||
            r[0] == '0')
            return usage(command, "a run ID is a whole number from 1, not " + r);
        id = std::strtoll(r.c_str(), nullptr, 10);
        // The default must come before the check for an empty reason: it lets unhide go without
        // --reason, while hide still has to give one.
        if (command == "unhide" && reason.empty()) reason = "shown again";
        if (reason.empty()) return usage(command, "say why with --reason TEXT");
    }

    try {
        Store store(open_database(db_url, 2));
        store.migrate();
        if (command == "runs") {
            // canonical brings different spellings of one address to the same text, so an IPv4
            // address written in its IPv6-mapped form is looked up in dotted form. Finding no run
            // is an answer, not a failure, and still returns 0.
            const auto runs = store.from_address(canonical(address));
            if (runs.empty())
                std::printf("no run from %s is kept (addresses are forgotten after "
                            "--keep-addresses days)\n",
                            host::printable(address).c_str());
            for (const Submission& s : runs) {
                std::string games;
                for (const Submission::Game& g : s.games)
                    games += (games.empty() ? "" : ", ") + verify::grouped(g.score) + " by " +
                             host::printable(g.initials);
                // The strings made within this call live until printf returns, so their c_str()
                // pointers stay valid. File names and initials go through host::printable, since
                // they reach the operator's terminal.
                std::printf(
                    "run %lld\t%s\t%s\t%s\t%s\n", static_cast<long long>(s.id), s.submitted.c_str(),
                    host::printable(s.file_name).c_str(), games.c_str(),
                    s.hidden.empty() ? "shown" : ("hidden: " + host::printable(s.hidden)).c_str());
            }
            return 0;
        }
        const bool hide = command == "hide";
        const std::string at = utc_text(std::time(nullptr));
        const Moderated m =
            hide ? store.hide(id, reason, by, at) : store.unhide(id, reason, by, at);
        const std::string run = "run " + std::to_string(id);
        // A missing run and one already in the wanted state both go to standard error with status
        // 1, so a script can tell them from a change made.
        if (m == Moderated::NoRun) {
            std::fprintf(stderr, "quelm-board: %s: no %s\n", command.c_str(), run.c_str());
            return 1;
        }
        if (m == Moderated::Already) {
            std::fprintf(stderr, "quelm-board: %s: %s is %s already\n", command.c_str(),
                         run.c_str(), hide ? "hidden" : "shown");
            return 1;
        }
        std::printf("%s %s by %s: %s\n", run.c_str(), hide ? "hidden" : "shown again",
                    host::printable(by).c_str(), host::printable(reason).c_str());
        return 0;
    } catch (const std::exception& e) {
        // Failures to open or migrate the store land here too. log::whole joins a message of many
        // lines into one before it is printed.
        std::fprintf(stderr, "quelm-board: %s: %s\n", command.c_str(),
                     host::printable(log::whole(e.what())).c_str());
        return 1;
    }
}

} // namespace quelm::board
