// The board as a web page: the best hundred, each with its replay. Every text
// a player gave (initials, file names) is escaped where it is shown. Every
// link is relative: a proxy may serve the board under any path.
#include "page.h"

#include <string>
#include <vector>

#include "machine/headless/verify.h"

namespace quelm::board {

// Builds the board's two HTML pages as strings. Each page is put together in order from head, one
// or more tables and foot; head leaves the body open and foot closes it, so they must be used as a
// pair. Links carry a prefix that leads from the page to the board's root, which is empty for the
// front page and "../" for a day's page. Text values pass through escaped on their way in, and it
// covers both quote marks, so its result also fits inside an attribute.
std::string escaped(std::string_view s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

namespace {

// The page's head and title; `up` leads from the page to the board's root
// ("" on the front page, "../" a day's).
std::string head(const std::string& title) {
    // The title is escaped here, so callers pass it plain. The raw string is split around it, and
    // the body is left open for what follows.
    return R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)" + escaped(title) +
           R"(</title>
<style>
body { background: #000; color: #ccc; font: 16px/1.4 monospace; margin: 2em auto; max-width: 46em; }
h1 { color: #f44; } h2 { color: #fc4; } a { color: #4cf; }
table { border-collapse: collapse; width: 100%; }
th, td { padding: 0.2em 0.6em; text-align: left; } td.n { text-align: right; }
tr:nth-child(even) { background: #111; }
</style>
</head>
<body>
)";
}

// `up` must lead from the page to the board's root. The watch link names the replay
// percent-encoded, as it is a query value: for run 7 it decodes to "../api/v1/runs/7/replay",
// which from play/ leads back to the root and down to the interface.
std::string table(const std::vector<Entry>& top, bool watch, const std::string& up) {
    if (top.empty()) return "<p>No runs yet.</p>\n";
    std::string h = "<table>\n<tr><th>Rank</th><th>Initials</th><th>Score</th><th>Played</th>"
                    "<th>Version</th>";
    // The empty heading matches the cell each row gets when `watch` is set, so header and rows
    // keep the same number of columns.
    if (watch) h += "<th></th>";
    h += "</tr>\n";
    for (const Entry& e : top) {
        h += "<tr><td class=\"n\">" + std::to_string(e.rank) + "</td><td>" + escaped(e.initials) +
             "</td><td class=\"n\">" + verify::grouped(e.score) + "</td><td>" + escaped(e.played) +
             "</td><td>" + escaped(e.version) + "</td>";
        // The player's page fetches the replay relative to itself.
        if (watch)
            h += "<td><a href=\"" + up + "play/?replay=..%2Fapi%2Fv1%2Fruns%2F" +
                 std::to_string(e.run) + "%2Freplay\">watch</a></td>";
        h += "</tr>\n";
    }
    return h + "</table>\n";
}

// Only a total of 1 reads "entry"; 0 and 2 both read "entries". The total must not be negative, as
// the cast would make it a huge number.
std::string counted(int64_t total) {
    return verify::grouped(static_cast<uint64_t>(total)) + (total == 1 ? " entry" : " entries");
}

std::string foot(const std::string& up) {
    return "<p>The interface: <a href=\"" + up +
           "api/v1/openapi.json\">api/v1/openapi.json</a>.</p>\n"
           "</body>\n</html>\n";
}

} // namespace

std::string page(const Listing& all, const Listing& today, const std::vector<std::string>& before,
                 bool watch, const std::string& live_now) {
    std::string h = head("QUELM: the world's hall of fame");
    h += R"(<h1>QUELM: the world's hall of fame</h1>
<p>Every score here was proven by playing its replay again: this input, played by this version
of the game, makes this score. It cannot prove that a person typed the input.</p>
)";
    // Goes in as it is, without escaping, so the caller must hand over finished HTML in which
    // players' texts are already escaped. The default, an empty string, adds nothing.
    h += live_now;
    h += table(all.entries, watch, "");
    h += "<p>" + counted(all.total) + ".</p>\n";
    h += "<h2>Today's challenge, " + escaped(today.date) + "</h2>\n" +
         table(today.entries, watch, "");
    h += "<p>" + counted(today.total) + ": <a href=\"daily/" + escaped(today.date) +
         "\">the whole day</a>. The days before:";
    // The days appear in the order given, each linked below daily/ from the root.
    for (const std::string& day : before)
        h += " <a href=\"daily/" + escaped(day) + "\">" + escaped(day) + "</a>";
    h += ".</p>\n";
    return h + foot("");
}

std::string day_page(const Listing& day, const std::string& previous, const std::string& next,
                     bool watch) {
    // Passed unescaped because head escapes its title; doing it twice would show the entities as
    // text. The heading below is written directly and needs its own call.
    std::string h = head("QUELM: the daily challenge of " + day.date);
    h += "<h1>The daily challenge of " + escaped(day.date) + "</h1>\n";
    // A day's page lies one level below the root, hence "../" here and in foot. The links to the
    // days beside it are bare dates, which the browser resolves within the same level.
    h += table(day.entries, watch, "../");
    h += "<p>" + counted(day.total) + ". The day before: <a href=\"" + escaped(previous) + "\">" +
         escaped(previous) + "</a>";
    // With no next day the whole clause is left out, so there is no empty link; the previous day
    // is linked in any case.
    if (!next.empty())
        h += "; the day after: <a href=\"" + escaped(next) + "\">" + escaped(next) + "</a>";
    h += ". <a href=\"../\">The hall of fame</a>.</p>\n";
    return h + foot("../");
}

} // namespace quelm::board
