#pragma once
// One input and one output interface for the data-file and saved-game records of the definitions, so
// that every reader and writer works alike on the save stream (the game) and on memory (tests, tools,
// fuzzers). Readers never fail loudly: a short read yields zeros and sets the sticky error flag, and a
// reader that meets a value it must refuse (a count, an id or a code outside what the file can hold)
// calls fail() with a message. The caller tests failed() once after the record and refuses the load.
#include <cstddef>
#include <cstdint>
#include <string>

class Byte_Reader;
class Byte_Writer;

class VOK_Data_In {
  public:
    virtual ~VOK_Data_In() = default;

    // transfers
    // Exactly n bytes; on a short read the missing bytes are zeros and the error flag is set.
    virtual void read(void* buffer, size_t n) = 0;
    // Bytes that can still be left: exact for memory, the most the rest of its body can decode to for
    // the save stream (SIZE_MAX when it cannot tell).
    virtual size_t remaining() const = 0;
    // True when nothing is left to read: a file must end where its last record ends.
    virtual bool at_end() { return remaining() == 0; }

    // fields
    uint8_t u8();
    int8_t i8() { return static_cast<int8_t>(u8()); }
    int16_t i16();
    uint16_t u16() { return static_cast<uint16_t>(i16()); }
    int32_t i32();
    uint32_t u32() { return static_cast<uint32_t>(i32()); }
    float f32();

    // errors
    // Marks the input as refused; the first message is kept.
    void fail(const char* message);
    bool failed() const { return failed_ || source_failed(); }
    const std::string& message() const { return message_; }
    // True when count records of record_size bytes can still be there.
    bool can_hold(int64_t count, size_t record_size) const;

  protected:
    virtual bool source_failed() const = 0;

  private:
    bool failed_ = false;
    std::string message_;
};

class VOK_Data_Out {
  public:
    virtual ~VOK_Data_Out() = default;
    virtual void write(const void* buffer, size_t n) = 0;
    virtual bool failed() const = 0;

    void u8(uint8_t v) { write(&v, 1); }
    void i16(int16_t v);
    void u16(uint16_t v) { i16(static_cast<int16_t>(v)); }
    void i32(int32_t v);
    void u32(uint32_t v) { i32(static_cast<int32_t>(v)); }
    void f32(float v);
};

// Memory input over a byte reader (which keeps the position and the short-read flag).
class VOK_Memory_In : public VOK_Data_In {
  public:
    explicit VOK_Memory_In(Byte_Reader& reader) : reader_(reader) {}
    void read(void* buffer, size_t n) override;
    size_t remaining() const override;

  protected:
    bool source_failed() const override;

  private:
    Byte_Reader& reader_;
};

// Input from the open save stream descriptor; VOK_Save_Stream::read_error is its short-read flag.
class VOK_Stream_In : public VOK_Data_In {
  public:
    explicit VOK_Stream_In(int stream) : stream_(stream) {}
    void read(void* buffer, size_t n) override;
    size_t remaining() const override;
    bool at_end() override;

  protected:
    bool source_failed() const override;

  private:
    int stream_;
};

class VOK_Memory_Out : public VOK_Data_Out {
  public:
    explicit VOK_Memory_Out(Byte_Writer& writer) : writer_(writer) {}
    void write(const void* buffer, size_t n) override;
    bool failed() const override { return false; }

  private:
    Byte_Writer& writer_;
};

// A text field of a saved block: its length (32-bit), then its characters.
inline void write_sized_text(VOK_Data_Out& out, const std::string& text) {
    out.i32(static_cast<int32_t>(text.size()));
    if (!text.empty()) out.write(text.data(), text.size());
}

// Reads a text field of at most `max` characters; a longer or cut one fails the input with `too_long`.
inline bool read_sized_text(VOK_Data_In& in, size_t max, std::string& text, const char* too_long) {
    const int32_t n = in.i32();
    if (in.failed()) return false;
    if (n < 0 || static_cast<size_t>(n) > max || !in.can_hold(n, 1)) {
        in.fail(too_long);
        return false;
    }
    text.assign(static_cast<size_t>(n), '\0');
    if (n > 0) in.read(text.data(), static_cast<size_t>(n));
    return !in.failed();
}

// Output to the open save stream descriptor; VOK_Save_Stream::write_error is its failure flag.
class VOK_Stream_Out : public VOK_Data_Out {
  public:
    explicit VOK_Stream_Out(int stream) : stream_(stream) {}
    void write(const void* buffer, size_t n) override;
    bool failed() const override;

  private:
    int stream_;
};
