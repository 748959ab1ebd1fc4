// The byte-file layer: one file open at a time, read or written a byte at a
// time. Underneath, the machine reads a file whole and replaces a file whole,
// so a half-written score file can never be left behind: what was written
// since the file was opened for writing reaches the disk at the flush, as one
// new file in place of the old one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quelm {

class Machine;

class ByteFile {
public:
    explicit ByteFile(Machine& machine) : m(machine) {}

    // The most a file opened for reading gives; the game's one file is 140 bytes.
    static constexpr size_t READ_LIMIT = 4096;

    // mode "rb" or "wb"; 0 when open, FFh when not. Opening for writing only
    // starts the new contents: the file itself is left alone until the flush.
    uint8_t openfile(const char* path, const char* mode);
    // The next byte; 0 at the end of the file.
    uint8_t readbyte();
    void writebyte(uint8_t b);
    void flushbuffer();
    void closefile();

    // Why the last "rb" open failed: the file is there but could not be read
    // (no permission, a folder, a read error), as opposed to no file at all.
    bool unreadable() const { return unreadable_; }
    // Whether the last flush reached the disk.
    bool written() const { return written_; }

private:
    Machine& m;
    enum class Mode { closed, read, write } mode_ = Mode::closed;
    std::string path_;
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
    bool dirty_ = false;
    bool unreadable_ = false;
    bool written_ = false;
};

} // namespace quelm
