// libFuzzer: the --input script parser, whatever its text. A script is
// either refused with one line that names what is wrong, or gives its events
// in the order of their ticks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "machine/host/host.h"
#include "machine/replay/script.h"

using namespace quelm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A small bound on the events, so that the bound is reached too.
    constexpr size_t MOST = 4096;
    const script::Script s =
        script::parse(std::string_view(reinterpret_cast<const char*>(data), size), MOST);
    if (s.ok()) {
        if (s.events.size() > MOST) std::abort();
        for (size_t i = 1; i < s.events.size(); i++)
            if (s.events[i].tick < s.events[i - 1].tick) std::abort();
    } else {
        if (!s.events.empty() || s.error.empty()) std::abort();
        for (const char c : host::printable(s.error))
            if (c < 0x20 || c > 0x7e) std::abort();
    }
    return 0;
}
