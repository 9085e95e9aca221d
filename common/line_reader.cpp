#include "common/line_reader.h"

#include <cstring>

namespace {
constexpr int CtrlZ = 0x1A;
}

bool MemorySource::Read(char* buffer, std::size_t capacity, std::size_t* received) {
    std::size_t n = size_ - position_;
    if (n > capacity) n = capacity;
    std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    *received = n;
    return true;
}

int LineReader::Peek() {
    if (ended_) return EndOfData;
    if (position_ == filled_) {
        std::size_t received = 0;
        if (!source_.Read(buffer_, sizeof buffer_, &received)) return ReadError;
        position_ = 0;
        filled_ = received;
        if (received == 0) {
            ended_ = true;
            return EndOfData;
        }
    }
    int c = static_cast<unsigned char>(buffer_[position_]);
    if (c == CtrlZ) {
        // Nothing from a Ctrl-Z on is ever read.
        ended_ = true;
        return EndOfData;
    }
    return c;
}

int LineReader::Take() {
    int c = Peek();
    if (c >= 0) ++position_;
    return c;
}

int LineReader::NextChar() {
    int c = Take();
    if (c == ReadError) return ReadError;
    if (c == EndOfData) return LineEnd;
    if (c == '\r') {
        // The line feed of a CR LF pair belongs to the line end. A failed look
        // at it is left for the next read to report.
        if (Peek() == '\n') Take();
        return LineEnd;
    }
    return c;
}

bool LineReader::ReadLine(char* text, std::size_t capacity, std::size_t* length) {
    std::size_t n = 0;
    for (;;) {
        int c = NextChar();
        if (c == ReadError) return false;
        if (c == LineEnd) break;
        if (n + 1 < capacity) text[n] = static_cast<char>(c);
        ++n;
    }
    if (capacity > 0) text[n < capacity ? n : capacity - 1] = '\0';
    *length = n;
    return true;
}

bool LineReader::AtEnd(bool* failed) {
    int c = Peek();
    *failed = c == ReadError;
    return c == EndOfData;
}
