/*
 * Holds the open file's whole contents in memory: openfile fills or empties the buffer, readbyte
 * and writebyte work on it, and flushbuffer, which closefile also calls, hands it to the machine
 * in one piece.
 */
#include "score/bytefile.h"

#include <cstring>

#include "machine/machine.h"

namespace quelm {

uint8_t ByteFile::openfile(const char* path, const char* mode) {
    // Has to come before path_ changes, since it may still flush pending bytes to the previous
    // file.
    closefile();
    path_ = path;
    data_.clear();
    pos_ = 0;
    if (std::strcmp(mode, "rb") == 0) {
        data_.resize(READ_LIMIT);
        const long n = m.read_file(path_, data_.data(), data_.size());
        unreadable_ = n == Machine::FILE_UNREADABLE;
        if (n < 0) {
            data_.clear();
            return 0xff;
        }
        data_.resize(static_cast<size_t>(n));
        mode_ = Mode::read;
        return 0;
    }
    if (std::strcmp(mode, "wb") == 0) {
        mode_ = Mode::write;
        written_ = false;
        dirty_ = true; // even an empty file replaces the old one
        return 0;
    }
    return 0xff;
}

uint8_t ByteFile::readbyte() {
    if (mode_ != Mode::read || pos_ >= data_.size()) return 0;
    return data_[pos_++];
}

void ByteFile::writebyte(uint8_t b) {
    if (mode_ != Mode::write) return;
    data_.push_back(b);
    dirty_ = true;
}

void ByteFile::flushbuffer() {
    if (mode_ != Mode::write || !dirty_) return;
    written_ = m.write_file(path_, data_.data(), data_.size());
    // Cleared even when the write failed, so closefile does not try again; written_ keeps the
    // result.
    dirty_ = false;
}

void ByteFile::closefile() {
    flushbuffer();
    mode_ = Mode::closed;
    data_.clear();
    pos_ = 0;
}

} // namespace quelm
