// A 16-bit PCM WAV file written as samples come, its sizes filled in at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace quelm {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter() { close(); }
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool open(const std::string& path, unsigned rate, unsigned channels);
    // Interleaved frames when there are several channels.
    void write(const int16_t* samples, size_t n);
    // Fills in the sizes; true when every byte reached the file.
    bool close();

private:
    std::FILE* f_ = nullptr;
    uint64_t data_bytes_ = 0;
    bool ok_ = true;
};

} // namespace quelm
