// The board's log lines (log.h).
#include "log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "machine/host/host.h"

namespace quelm::board::log {

namespace {

// Read and set without the lock, which covers only the writing to stderr, so it belongs before
// other threads start logging.
Format format_ = Format::Text;
std::mutex mutex_;

std::string now() {
    const auto t = std::chrono::system_clock::now();
    const std::time_t s = std::chrono::system_clock::to_time_t(t);
    // Seconds and milliseconds come from the same instant, so they cannot disagree; 7 ms is
    // written as .007Z.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()) % 1000;
    std::tm tm{};
    gmtime_r(&s, &tm);
    char buf[40];
    const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(buf + n, sizeof buf - n, ".%03dZ", static_cast<int>(ms.count()));
    return buf;
}

// A value as text: bare when it is one word, else quoted with its quotes
// and backslashes escaped. What a player sent never breaks a line.
std::string shown(const nlohmann::json& v) {
    if (!v.is_string()) return v.dump();
    const std::string s = host::printable(whole(v.get<std::string>()));
    // An equals sign forces quotes too, since it separates key from value; an empty string is
    // shown as "".
    if (!s.empty() && s.find_first_of(" \t\"\\=") == std::string::npos) return s;
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

} // namespace

// Joins the lines of a message into one, trimmed and without blank ones: "one \n\n two" becomes
// "one; two".
std::string whole(const std::string& message) {
    std::string out;
    for (size_t at = 0; at < message.size();) {
        size_t end = message.find('\n', at);
        if (end == std::string::npos) end = message.size();
        const size_t first = message.find_first_not_of(" \t\r", at);
        // A message starting with a newline has end 0, where end - 1 would wrap round.
        size_t last = message.find_last_not_of(" \t\r", end == 0 ? 0 : end - 1);
        // Both searches can run past this line into its neighbours. On a blank line, first lands
        // at or beyond end, or nowhere, and the line is dropped.
        if (first != std::string::npos && first < end && last != std::string::npos && last >= first)
            out += (out.empty() ? "" : "; ") + message.substr(first, last - first + 1);
        at = end + 1;
    }
    return out;
}

void set_format(Format format) {
    format_ = format;
}

void line(const std::string& event, const Fields& fields) {
    std::string text;
    if (format_ == Format::Json) {
        nlohmann::json o = {{"time", now()}, {"event", event}};
        for (const auto& [key, value] : fields)
            o[key] = value.is_string() ? nlohmann::json(whole(value.get<std::string>())) : value;
        // Replaces invalid UTF-8 instead of throwing, so a bad byte in a field does not lose the
        // line.
        text = o.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } else {
        text = now() + " " + event;
        for (const auto& [key, value] : fields) text += " " + key + "=" + shown(value);
    }
    text += "\n";
    // The text is complete before the lock is taken and goes out in one write, so lines from
    // several threads do not mix.
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace quelm::board::log
