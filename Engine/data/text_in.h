#pragma once
// Formatted reading of the development text tables: whitespace-separated words and numbers, read in
// the orders the tables give. Unlike a bare scan into a fixed buffer, a word is read into a bounded
// buffer and an over-long word is refused; a missing or malformed value sets the sticky error flag with
// a message (the first one is kept), and every later read yields 0. Callers test failed() once after a
// record and refuse the table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class VOK_Text_In {
  public:
    // Reads an open text file from its current position (null reads as an empty file).
    explicit VOK_Text_In(std::FILE* file) : file_(file) {}
    // Reads a text held in memory (not copied: it must outlive the reader).
    VOK_Text_In(const char* text, size_t size) : text_(text), size_(size) {}

    // values
    // A word of at most size - 1 characters into out (zero-terminated); a longer word is refused.
    bool word(char* out, size_t size, const char* what);
    int16_t i16(const char* what = "number");
    // A value read as a 16-bit number of which a byte field keeps the low byte.
    uint8_t byte(const char* what = "number") { return static_cast<uint8_t>(i16(what)); }
    int32_t i32(const char* what = "number");
    uint32_t u32(const char* what = "number");
    float f32(const char* what = "number");

    // state
    // Skips blanks; true when nothing but blanks is left.
    bool at_end();
    void fail(const std::string& message);
    bool failed() const { return failed_; }
    const std::string& message() const { return message_; }
    std::FILE* file() const { return file_; }

  private:
    // The next token into buf; false at the end of the file (no error set).
    bool token(char* buf, size_t size, const char* what);
    int get();
    void unget(int c);

    std::FILE* file_ = nullptr;
    const char* text_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    bool failed_ = false;
    std::string message_;
};
