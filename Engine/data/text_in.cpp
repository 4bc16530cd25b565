/*
 * Turns whitespace-separated text into words and numbers, from an open file or from memory.
 * Characters come through get and unget, at_end skips blanks, token gathers one word, and the
 * number readers convert it. The first failure sticks: token then refuses every read, so a caller
 * can read a whole record and test once.
 */
#include "Engine/data/text_in.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

void VOK_Text_In::fail(const std::string& message) {
    if (!failed_) message_ = message;
    failed_ = true;
}

int VOK_Text_In::get() {
    // Bytes come back as 0 to 255, so none can be mistaken for EOF and isspace gets a valid
    // argument.
    if (file_) return std::fgetc(file_);
    return pos_ < size_ ? static_cast<unsigned char>(text_[pos_++]) : EOF;
}

void VOK_Text_In::unget(int c) {
    if (c == EOF) return;
    if (file_)
        std::ungetc(c, file_);
    else if (pos_ > 0)
        --pos_;
}

bool VOK_Text_In::at_end() {
    int c;
    while ((c = get()) != EOF && std::isspace(c)) {
    }
    if (c == EOF) return true;
    unget(c);
    return false;
}

bool VOK_Text_In::token(char* buf, size_t size, const char* what) {
    if (failed_ || size == 0) return false;
    if (at_end()) {
        fail(std::string("text table ends before its ") + what);
        return false;
    }
    size_t n = 0;
    int c;
    while ((c = get()) != EOF && !std::isspace(c)) {
        // Keeps one place for the terminator: a buffer of 64 takes 63 characters.
        if (n + 1 >= size) {
            fail(std::string("text table: ") + what + " is too long");
            return false;
        }
        buf[n++] = static_cast<char>(c);
    }
    buf[n] = '\0';
    return true;
}

bool VOK_Text_In::word(char* out, size_t size, const char* what) {
    if (size) out[0] = '\0';
    return token(out, size, what);
}

namespace {
bool parse_long(const char* s, long long& v) {
    errno = 0;
    char* end = nullptr;
    v = std::strtoll(s, &end, 10);
    // Refuses an empty parse, trailing characters as in "12x", and values too large for long long.
    return end != s && *end == '\0' && errno == 0;
}
} // namespace

int16_t VOK_Text_In::i16(const char* what) {
    // Keeps the low 16 bits: 65535 gives -1.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(i32(what))));
}

int32_t VOK_Text_In::i32(const char* what) {
    char buf[64];
    if (!token(buf, sizeof buf, what)) return 0;
    long long v = 0;
    // Accepts signed and unsigned 32-bit spellings alike, so 4294967295 gives -1 and u32 turns it
    // back.
    if (!parse_long(buf, v) || v < INT32_MIN || v > static_cast<long long>(UINT32_MAX)) {
        fail(std::string("text table: ") + what + " is not a number: " + buf);
        return 0;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

uint32_t VOK_Text_In::u32(const char* what) {
    return static_cast<uint32_t>(i32(what));
}

float VOK_Text_In::f32(const char* what) {
    char buf[64];
    if (!token(buf, sizeof buf, what)) return 0.0f;
    char* end = nullptr;
    float f = std::strtof(buf, &end);
    if (end == buf || *end != '\0' || std::isnan(f)) {
        fail(std::string("text table: ") + what + " is not a number: " + buf);
        return 0.0f;
    }
    return f;
}
