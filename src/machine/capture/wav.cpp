/*
 * Writes 16-bit PCM as it comes, behind a 44-byte header whose two size fields stay zero until
 * close seeks back and fills them in. A failed write is remembered in ok_, which close returns.
 */
#include "machine/capture/wav.h"

namespace quelm {

namespace {

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    put16(p, static_cast<uint16_t>(v));
    put16(p + 2, static_cast<uint16_t>(v >> 16));
}

} // namespace

bool WavWriter::open(const std::string& path, unsigned rate, unsigned channels) {
    // Finishes any earlier file first, so one writer can serve several in turn.
    close();
    f_ = std::fopen(path.c_str(), "wb");
    if (!f_) return false;
    data_bytes_ = 0;
    ok_ = true;
    uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, static_cast<uint16_t>(channels));
    put32(h + 24, rate);
    // Bytes a second: 48000 Hz in stereo gives 48000 * 2 * 2 = 192000.
    put32(h + 28, rate * channels * 2);
    put16(h + 32, static_cast<uint16_t>(channels * 2));
    put16(h + 34, 16);
    h[36] = 'd';
    h[37] = 'a';
    h[38] = 't';
    h[39] = 'a';
    ok_ = std::fwrite(h, sizeof h, 1, f_) == 1;
    return ok_;
}

// n counts single values, not stereo pairs. They go out in blocks of up to 2048, low byte first on
// any host.
void WavWriter::write(const int16_t* samples, size_t n) {
    if (!f_) return;
    uint8_t buf[4096];
    while (n > 0) {
        const size_t k = n < sizeof buf / 2 ? n : sizeof buf / 2;
        for (size_t i = 0; i < k; i++) put16(buf + 2 * i, static_cast<uint16_t>(samples[i]));
        ok_ = std::fwrite(buf, 2, k, f_) == k && ok_;
        data_bytes_ += 2 * k;
        samples += k;
        n -= k;
    }
}

bool WavWriter::close() {
    if (!f_) return ok_;
    // A RIFF file holds at most 4 GiB; longer captures keep their samples
    // but say the largest size.
    const uint32_t data =
        data_bytes_ > 0xffffffffu - 36 ? 0xffffffffu - 36 : static_cast<uint32_t>(data_bytes_);
    uint8_t v[4];
    put32(v, data + 36);
    // The size at offset 4 covers all after its own field: the 36 header bytes left plus the data.
    // Hence the cap 36 below the 32-bit limit.
    ok_ = std::fseek(f_, 4, SEEK_SET) == 0 && std::fwrite(v, 4, 1, f_) == 1 && ok_;
    put32(v, data);
    ok_ = std::fseek(f_, 40, SEEK_SET) == 0 && std::fwrite(v, 4, 1, f_) == 1 && ok_;
    ok_ = std::fclose(f_) == 0 && ok_;
    f_ = nullptr;
    return ok_;
}

} // namespace quelm
