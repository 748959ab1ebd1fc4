/*
 * Writes an event as one line of JSON straight to the stream, escaping text values but putting the
 * event's name and the keys in as they are.
 */
#include "machine/capture/trace.h"

namespace quelm {

static void json_string(std::FILE* f, const char* s) {
    std::fputc('"', f);
    for (; *s; s++) {
        const auto c = static_cast<unsigned char>(*s);
        if (c == '"' || c == '\\')
            std::fprintf(f, "\\%c", c);
        else if (c < 0x20)
            std::fprintf(f, "\\u%04x", c);
        else
            std::fputc(c, f);
    }
    std::fputc('"', f);
}

void write_trace_line(std::FILE* f, uint64_t tick, const char* event,
                      std::initializer_list<TraceField> fields) {
    std::fprintf(f, "{\"ev\":\"%s\",\"tick\":%llu", event, static_cast<unsigned long long>(tick));
    for (const TraceField& field : fields) {
        std::fprintf(f, ",\"%s\":", field.key);
        // A null text marks a number; an empty text is still a string.
        if (field.text)
            json_string(f, field.text);
        else
            std::fprintf(f, "%lld", field.value);
    }
    std::fputs("}\n", f);
}

} // namespace quelm
