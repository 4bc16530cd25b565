#pragma once
// Field-by-field reading of the map's records from memory or from the open save stream, through
// one interface so that the same parser serves loads, tests and fuzzers. A short read yields zeros
// and sets the sticky error flag, which the parser tests before it uses what it read.
#include "Engine/foundation/byte_io.h"
#include "Platform/byte_order.h"

#include <cstdint>
#include <cstring>

class VOK_Record_In {
  public:
    virtual ~VOK_Record_In() = default;
    // Copies n bytes or, on a short read, zeros and sets the error flag.
    virtual void bytes(void* out, size_t n) = 0;
    bool error() const { return error_; }

    uint8_t u8() {
        uint8_t b = 0;
        bytes(&b, 1);
        return b;
    }
    int16_t i16() {
        uint8_t b[2];
        bytes(b, 2);
        return static_cast<int16_t>(plat_load_le16(b));
    }
    int32_t i32() {
        uint8_t b[4];
        bytes(b, 4);
        return static_cast<int32_t>(plat_load_le32(b));
    }
    uint32_t u32() { return static_cast<uint32_t>(i32()); }
    float f32() {
        const uint32_t v = u32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }

  protected:
    bool error_ = false;
};

class VOK_Record_In_Memory : public VOK_Record_In {
  public:
    explicit VOK_Record_In_Memory(Byte_Reader& reader) : reader_(reader) {}
    void bytes(void* out, size_t n) override {
        reader_.bytes(out, n);
        error_ = error_ || reader_.error();
    }

  private:
    Byte_Reader& reader_;
};

// Reads through VOK_Save_Stream::read on the given descriptor.
class VOK_Record_In_Stream : public VOK_Record_In {
  public:
    explicit VOK_Record_In_Stream(int stream) : stream_(stream) {}
    void bytes(void* out, size_t n) override;

  private:
    int stream_;
};

// Writes a finished record to the open save stream; false when the stream reports a write error.
bool vok_write_record(int stream, const Byte_Writer& record);
