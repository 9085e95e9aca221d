// Reads 8-bit text files line by line, by the rules every text file of the
// kit follows: a line ends at a carriage return and a line feed right after it
// belongs to that line end; a lone line feed is an ordinary character; the
// byte 0x1A ends the file wherever it stands; reading past the end gives empty
// lines and no error. Lines may be of any length: the caller keeps as much of
// a line as its buffer holds and learns the whole length.
#pragma once

#include <cstddef>

// Where the bytes come from: a file on Windows, memory in tests and tools.
class ByteSource {
public:
    // Fills `buffer` with up to `capacity` bytes and sets `received`; zero bytes
    // means the end of the data. Returns false on a read error.
    virtual bool Read(char* buffer, std::size_t capacity, std::size_t* received) = 0;

protected:
    ~ByteSource() = default;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const char* data, std::size_t size) : data_(data), size_(size) {}
    bool Read(char* buffer, std::size_t capacity, std::size_t* received) override;

private:
    const char* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

class LineReader {
public:
    // What NextChar() returns besides a byte value (0 to 255).
    static constexpr int LineEnd = -1;
    static constexpr int ReadError = -2;

    explicit LineReader(ByteSource& source) : source_(source) {}
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next byte of the current line, or LineEnd once the line is over
    // (its line end consumed; the following call starts the next line), or
    // ReadError.
    int NextChar();

    // Reads one whole line. Keeps its first capacity - 1 bytes, zero-terminated,
    // in `text` (which may be null when capacity is 0) and sets `length` to the
    // length of the whole line. Returns false on a read error.
    bool ReadLine(char* text, std::size_t capacity, std::size_t* length);

    // True when nothing more can be read: the data is over or a 0x1A is next.
    // Sets `failed` instead when the look-ahead hits a read error.
    bool AtEnd(bool* failed);

private:
    static constexpr int EndOfData = -3;
    int Peek();
    int Take();

    ByteSource& source_;
    char buffer_[512];
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    bool ended_ = false;
};
