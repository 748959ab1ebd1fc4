// quelm-board: a hall of fame that proves every score by playing its replay.
//
//   quelm-board serve [--listen ADDR:PORT] [--db URL] [--web DIR] ...
//   quelm-board submit URL FILE...
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "board.h"
#include "cors.h"
#include "machine/host/host.h"
#include "moderation.h"
#include "proxy.h"

using namespace quelm;

// Turns the command line into one call and returns its result as the exit status. The submit,
// backup and moderation commands get the rest of the arguments as they stand and check them on
// their own. For serve, each option overwrites a field of a Config that starts with its defaults,
// so the last of a repeated option counts, except for the two that append to a list. The helpers
// that read a value end the process through bad at the first wrong one, so serve runs only after
// the whole line has been read.
static const char* const HELP =
    "Usage: quelm-board serve [OPTIONS]\n"
    "       quelm-board submit URL FILE...\n"
    "       quelm-board hide|unhide|runs|backup ...\n"
    "A hall of fame for QUELM that proves every score by playing its replay again.\n"
    "\n"
    "serve: answer the board's HTTP interface (man quelm-board)\n"
    "  --listen ADDR:PORT   where to listen (default 127.0.0.1:8080; port 0: any)\n"
    "  --db URL             sqlite:PATH (default sqlite:quelm-board.sqlite) or\n"
    "                       postgresql://... shared by any number of serve processes\n"
    "  --web DIR            the browser build, served under /play/ to watch replays\n"
    "  --workers N          threads proving replays (default: one a core)\n"
    "  --queue N            submissions that may wait for a worker (default: as many\n"
    "                       as workers); more are answered 503\n"
    "  --rate N             submissions a minute from one address (default 30; 0: any)\n"
    "  --wall-time MS       the most a replay may take to prove (default 10000)\n"
    "  --per-address N      connections open at once from one address (default 512;\n"
    "                       0: any); more are answered 503\n"
    "  --deadline MS        the most a request may take to arrive, and its answer to\n"
    "                       be sent, however slowly its bytes come (default 30000)\n"
    "  --reads N            reads at the store at once (default: four for each of\n"
    "                       its read connections); more are answered 503 at once\n"
    "  --writes N           submissions in hand at once (default: the workers twice\n"
    "                       and the queue); more are answered 503 at once\n"
    "  --allow-origin ORIGIN  pages of ORIGIN (https://host[:port], or * for any) may\n"
    "                       use the interface; repeatable\n"
    "  --trust-proxy ADDR[/BITS]  a proxy whose X-Forwarded-For names the client\n"
    "                       (for the rate and the address kept) and whose\n"
    "                       X-Forwarded-Prefix the links go under; repeatable\n"
    "  --keep-addresses DAYS  how long the address a run came from is kept for its\n"
    "                       moderators (default 30; 0: never kept)\n"
    "  --log text|json      one line a request and a verdict on standard error, as\n"
    "                       text (default) or as JSON objects\n"
    "\n"
    "hide RUN --reason TEXT [--db URL] [--by NAME]: take a run off every board\n"
    "unhide RUN [--reason TEXT] [--db URL] [--by NAME]: put it back\n"
    "runs --address ADDR [--db URL]: the runs sent from ADDR, hidden or not\n"
    "backup FILE [--db sqlite:PATH]: a whole copy of a SQLite board, while it serves\n"
    "                       (PostgreSQL: pg_dump)\n"
    "  --live-runs N        live runs at once (default 1000); more are answered 503\n"
    "  --live-per-address N live runs at once from one address (default 4; 0: any)\n"
    "  --live-lines N       lines a second a live run may send (default 1000)\n"
    "  --live-silence MS    a live run that sends nothing this long is lost\n"
    "                       (default 60000)\n"
    "\n"
    "submit: send each replay to the board at URL and print its answer; exit\n"
    "status 0 when all were accepted, 1 when any was refused, 2 when the board\n"
    "could not be reached.\n";

// Callers rely on this never returning: number and the value lambda have no other way out on bad
// input. The text goes through host::printable because it often quotes an argument as typed.
[[noreturn]] static void bad(const std::string& what) {
    std::fprintf(stderr, "quelm-board: %s\n(try quelm-board --help)\n",
                 host::printable(what).c_str());
    std::exit(2);
}

// strtoul alone is too lenient, so each test closes a gap. Empty text would read as 0, *end
// catches trailing letters as in "10x", and a leading minus would wrap, "-1" becoming the largest
// unsigned long. errno is cleared first because strtoul sets it on overflow but never resets it.
// Only the upper limit is checked here; a caller that can't take 0 must refuse it itself.
static unsigned long number(const std::string& opt, const char* text, unsigned long most) {
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (!text[0] || *end || errno || text[0] == '-' || v > most)
        bad(opt + ": a whole number up to " + std::to_string(most) + ", not " + text);
    return v;
}

int main(int argc, char** argv) {
    // With no argument the command is the empty string, which matches no command below and ends in
    // the list of commands to choose from.
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h") {
        std::fputs(HELP, stdout);
        return 0;
    }
    if (command == "submit") {
        // Four is the least that works: the program, "submit", the URL and one file.
        if (argc < 4) bad("submit needs the board's URL and one or more files");
        return board::submit(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    }
    // argv + 2 is within the array here, as a command that matched came from argv[1]; with nothing
    // after it the vector is simply empty.
    if (command == "backup") return board::backup(std::vector<std::string>(argv + 2, argv + argc));
    if (command == "hide" || command == "unhide" || command == "runs")
        return board::moderate(command, std::vector<std::string>(argv + 2, argv + argc));
    if (command != "serve")
        bad(command.empty() ? "serve, submit, hide, unhide, runs or backup?"
                            : "unknown command " + command);

    board::Config c;
    for (int i = 2; i < argc; i++) {
        const std::string a = argv[i];
        // Takes the argument after the option and moves i onto it, so a branch must call it
        // exactly once: for "--queue 5" at i = 2 it returns argv[3], and the loop's own step goes
        // on to 4. Whatever follows is taken as the value, even if it starts with dashes.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) bad(a + " needs a value");
            return argv[++i];
        };
        if (a == "--listen") {
            const std::string v = value();
            // The last colon splits address from port, since an IPv6 address has colons of its
            // own: "[::1]:8080" splits at index 5 into "[::1]" and "8080". A colon at index 0
            // means there is no address.
            const size_t colon = v.rfind(':');
            if (colon == std::string::npos || colon == 0) bad("--listen: ADDR:PORT, not " + v);
            c.host = v.substr(0, colon);
            // [::1]:8080: the brackets are the URL's, not the address's.
            if (c.host.size() > 2 && c.host.front() == '[' && c.host.back() == ']')
                c.host = c.host.substr(1, c.host.size() - 2);
            // The port's text is the tail of v after the colon; if nothing follows it, number
            // refuses the empty string. The limit of 65535 keeps the cast to int exact.
            c.port = static_cast<int>(number("--listen", v.c_str() + colon + 1, 65535));
        } else if (a == "--db") {
            c.db = value();
        } else if (a == "--web") {
            c.web = value();
        } else if (a == "--workers") {
            // The limit given to number, here and in the options below, is far under what an
            // unsigned holds, so the narrowing casts lose nothing.
            c.workers = static_cast<unsigned>(number(a, value(), 1024));
        } else if (a == "--queue") {
            c.waiting = static_cast<unsigned>(number(a, value(), 100000));
        } else if (a == "--rate") {
            c.rate = static_cast<unsigned>(number(a, value(), 1000000));
        } else if (a == "--per-address") {
            c.per_address = static_cast<unsigned>(number(a, value(), 1000000));
        } else if (a == "--deadline") {
            c.deadline = std::chrono::milliseconds(number(a, value(), 3600000));
            // number lets 0 through, so a deadline of no time at all has to be refused apart.
            if (c.deadline.count() == 0) bad("--deadline: at least 1 ms");
        } else if (a == "--reads" || a == "--writes") {
            (a == "--reads" ? c.reads : c.writes) =
                static_cast<unsigned>(number(a, value(), 100000));
        } else if (a == "--wall-time") {
            c.bounds.wall = std::chrono::milliseconds(number(a, value(), 3600000));
        } else if (a == "--allow-origin") {
            // Checked before it is stored, so the list holds only origins that valid_origin
            // accepted. The option may be repeated, and each use adds one.
            const std::string v = value();
            if (!board::valid_origin(v))
                bad("--allow-origin: scheme://host[:port] as a browser sends it, or *, not " + v);
            c.allow_origins.push_back(v);
        } else if (a == "--trust-proxy") {
            // The text is what the Config keeps. The Proxies built from it below is thrown away at
            // once: its constructor parses the network and throws on a bad one, which turns a
            // typing mistake into a usage error here.
            c.trust_proxies.push_back(value());
            try {
                board::Proxies{{c.trust_proxies.back()}};
            } catch (const std::invalid_argument& e) {
                bad(e.what());
            }
        } else if (a == "--keep-addresses") {
            c.keep_addresses = static_cast<unsigned>(number(a, value(), 36500));
        } else if (a == "--log") {
            const std::string v = value();
            // Only the two exact spellings pass, so the comparison after it can treat anything but
            // "json" as text.
            if (v != "text" && v != "json") bad("--log: text or json, not " + v);
            c.log_json = v == "json";
        } else if (a == "--live-runs") {
            c.live.most = static_cast<unsigned>(number(a, value(), 1000000));
        } else if (a == "--live-per-address") {
            c.live.per_address = static_cast<unsigned>(number(a, value(), 1000000));
        } else if (a == "--live-lines") {
            c.live.lines = static_cast<unsigned>(number(a, value(), 1000000));
            // As with the deadline, 0 passes number's check and is refused here.
            if (c.live.lines == 0) bad("--live-lines: at least 1");
        } else if (a == "--live-silence") {
            c.live.silence = std::chrono::milliseconds(number(a, value(), 3600000));
            if (c.live.silence.count() == 0) bad("--live-silence: at least 1 ms");
        } else if (a == "--help") {
            // Options are read in order, so a wrong one before --help ends the process first;
            // nothing has been started at this point.
            std::fputs(HELP, stdout);
            return 0;
        } else {
            // A stray word without dashes ends up here too, as serve takes no plain arguments.
            bad("unknown option " + a);
        }
    }
    return board::serve(c);
}
