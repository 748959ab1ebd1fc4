// Running the whole program in-process on a headless machine.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "game.h"
#include "machine/headless/headless.h"

namespace quelm::test {

// How a run ended.
struct RunResult {
    bool exited = false; // the program ended itself (else the tick budget ran out)
    int code = 0;
    std::string console; // everything written to standard output
    std::string trace;   // the trace, one JSON object per line
};

// Runs the program with the given command line (without the program name)
// until it ends or `ticks` interrupts have passed; the game talks to
// `through` when given, a machine that stands in front of `m`.
inline RunResult run_program(HeadlessMachine& m, const std::vector<std::string>& args,
                             uint64_t ticks = 20000, Machine* through = nullptr) {
    RunResult r;
    // A run that chose neither its seed nor its date gets fixed ones: it
    // repeats, and it never starts on a memorial day.
    if (!m.have_seed) {
        m.have_seed = true;
        m.seed = 1;
        m.start_time = LocalTime{2026, 3, 1, 12, 0, 0};
    }
    m.tick_limit = ticks;
    char* buf = nullptr;
    size_t len = 0;
    std::FILE* trace = open_memstream(&buf, &len);
    m.trace_out = trace;
    std::vector<const char*> argv{"quelm"};
    for (const auto& a : args) argv.push_back(a.c_str());
    {
        Game g(through ? *through : m);
        try {
            g.prog.main(static_cast<int>(argv.size()), argv.data());
        } catch (const ProcessExit& e) {
            r.exited = true;
            r.code = e.code;
        } catch (const RunStopped&) {
        }
    }
    std::fclose(trace);
    m.trace_out = nullptr;
    r.trace.assign(buf, len);
    std::free(buf);
    r.console = m.console_text;
    return r;
}

// The lines of a trace whose event is `ev`.
inline std::vector<std::string> events(const std::string& trace, const std::string& ev) {
    std::vector<std::string> out;
    const std::string key = "{\"ev\":\"" + ev + "\"";
    size_t pos = 0;
    while (pos < trace.size()) {
        size_t end = trace.find('\n', pos);
        if (end == std::string::npos) end = trace.size();
        std::string line = trace.substr(pos, end - pos);
        if (line.rfind(key, 0) == 0) out.push_back(line);
        pos = end + 1;
    }
    return out;
}

// A number field of one trace line.
inline long long field(const std::string& line, const std::string& key) {
    const std::string k = "\"" + key + "\":";
    const size_t p = line.find(k);
    if (p == std::string::npos) return -1;
    return std::stoll(line.substr(p + k.size()));
}

} // namespace quelm::test
