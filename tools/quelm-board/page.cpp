// The board as a web page: the best hundred, each with its replay. Every text
// a player gave (initials, file names) is escaped where it is shown.
#include <string>
#include <vector>

#include "machine/headless/verify.h"
#include "store.h"

namespace quelm::board {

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

std::string page(const std::vector<Entry>& top, int64_t total, bool watch,
                 const std::string& live_now) {
    std::string h = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>QUELM: the world's hall of fame</title>
<style>
body { background: #000; color: #ccc; font: 16px/1.4 monospace; margin: 2em auto; max-width: 46em; }
h1 { color: #f44; } a { color: #4cf; }
table { border-collapse: collapse; width: 100%; }
th, td { padding: 0.2em 0.6em; text-align: left; } td.n { text-align: right; }
tr:nth-child(even) { background: #111; }
</style>
</head>
<body>
<h1>QUELM: the world's hall of fame</h1>
<p>Every score here was proven by playing its replay again: this input, played by this version
of the game, makes this score. It cannot prove that a person typed the input.</p>
)";
    h += live_now;
    if (top.empty()) {
        h += "<p>No runs yet.</p>\n";
    } else {
        h += "<table>\n<tr><th>Rank</th><th>Initials</th><th>Score</th><th>Played</th>"
             "<th>Version</th>";
        if (watch) h += "<th></th>";
        h += "</tr>\n";
        for (const Entry& e : top) {
            h += "<tr><td class=\"n\">" + std::to_string(e.rank) + "</td><td>" +
                 escaped(e.initials) + "</td><td class=\"n\">" + verify::grouped(e.score) +
                 "</td><td>" + escaped(e.played) + "</td><td>" + escaped(e.version) + "</td>";
            if (watch)
                h += "<td><a href=\"/play/?replay=%2Fapi%2Fv1%2Fruns%2F" + std::to_string(e.run) +
                     "%2Freplay\">watch</a></td>";
            h += "</tr>\n";
        }
        h += "</table>\n";
    }
    h += "<p>" + verify::grouped(static_cast<uint64_t>(total)) +
         (total == 1 ? " entry" : " entries") +
         ". The interface: <a href=\"/api/v1/openapi.json\">/api/v1/openapi.json</a>.</p>\n"
         "</body>\n</html>\n";
    return h;
}

} // namespace quelm::board
