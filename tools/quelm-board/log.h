// The board's log: one line on standard error for each request answered,
// each submission's verdict and each start and stop, as text for a person
// or as JSON for a machine (--log json). Lines are written whole, never
// interleaved.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace quelm::board::log {

// A message of many lines (libpq's: "...failed: Connection refused\n\tIs
// the server running...") as one: each line trimmed, joined by "; ".
std::string whole(const std::string& message);

enum class Format { Text, Json };
void set_format(Format format);

using Fields = std::vector<std::pair<std::string, nlohmann::json>>;
// `event` and its fields, after the time: "2027-01-03T07:10:00.123Z
// request client=127.0.0.1 status=200", or that as one JSON object.
void line(const std::string& event, const Fields& fields);

} // namespace quelm::board::log
