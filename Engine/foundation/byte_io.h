#pragma once
// Field-by-field access to little-endian file and network formats. The reader never reads past its
// end: a short read yields zeros and sets the error flag, which the caller checks once at the end.
#include "Platform/byte_order.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class Byte_Reader {
  public:
    Byte_Reader(const void* data, size_t size) : p_(static_cast<const uint8_t*>(data)), size_(size) {}

    size_t size() const { return size_; }
    size_t position() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    bool error() const { return error_; }
    bool ok() const { return !error_; }
    const uint8_t* data() const { return p_; }

    // Moves to an absolute offset; an offset past the end is an error.
    bool seek(size_t offset) {
        if (offset > size_) {
            error_ = true;
            return false;
        }
        pos_ = offset;
        return true;
    }
    bool skip(size_t n) { return n <= remaining() ? seek(pos_ + n) : (error_ = true, false); }

    // Copies n bytes; on a short read copies nothing, zero-fills and flags the error.
    bool bytes(void* out, size_t n) {
        if (n > remaining()) {
            std::memset(out, 0, n);
            error_ = true;
            pos_ = size_;
            return false;
        }
        std::memcpy(out, p_ + pos_, n);
        pos_ += n;
        return true;
    }
    uint8_t u8() {
        uint8_t v = 0;
        bytes(&v, 1);
        return v;
    }
    uint16_t u16() {
        uint8_t b[2];
        bytes(b, 2);
        return plat_load_le16(b);
    }
    uint32_t u32() {
        uint8_t b[4];
        bytes(b, 4);
        return plat_load_le32(b);
    }
    int8_t i8() { return static_cast<int8_t>(u8()); }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    float f32() {
        uint32_t v = u32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }

  private:
    const uint8_t* p_;
    size_t size_;
    size_t pos_ = 0;
    bool error_ = false;
};

class Byte_Writer {
  public:
    void bytes(const void* data, size_t n) {
        const auto* b = static_cast<const uint8_t*>(data);
        out_.insert(out_.end(), b, b + n);
    }
    void zeros(size_t n) { out_.insert(out_.end(), n, 0); }
    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void i8(int8_t v) { u8(static_cast<uint8_t>(v)); }
    void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    // A fixed-width text field: the text, cut to fit, zero-padded.
    void text(const std::string& s, size_t width) {
        size_t n = s.size() < width ? s.size() : width;
        bytes(s.data(), n);
        zeros(width - n);
    }
    // Overwrites 4 bytes at an earlier offset (for sizes and offsets known only later).
    void patch_u32(size_t offset, uint32_t v) { plat_store_le32(out_.data() + offset, v); }
    size_t size() const { return out_.size(); }
    const std::vector<uint8_t>& data() const { return out_; }
    std::vector<uint8_t> take() { return std::move(out_); }

  private:
    std::vector<uint8_t> out_;
};
