#pragma once
// One stream interface, many sources: a parser of outside input reads through VOK_Byte_Source, so
// the same parser reads a file, part of an archive or bytes already in memory (tests and fuzzers feed
// it from memory). Reads never go past the source's end: a short read returns what there was.
#include <cstddef>
#include <cstdint>
#include <vector>

class VOK_Byte_Source {
  public:
    virtual ~VOK_Byte_Source() = default;

    // ---- reading
    // Reads up to n bytes at the position and moves past them; fewer only at the end. -1 on failure.
    virtual int64_t read(void* out, size_t n) = 0;
    // Moves to an absolute offset; false (position unchanged) past the end.
    virtual bool seek(uint64_t offset) = 0;
    virtual uint64_t position() const = 0;
    // Bytes in the source.
    virtual uint64_t size() const = 0;

    // ---- helpers
    uint64_t remaining() const { return size() - position(); }
    // Everything from the position to the end; false on a read failure or when it is more than
    // max_bytes (nothing is read then).
    bool read_rest(std::vector<uint8_t>& out, size_t max_bytes);
};

// Bytes in memory, owned by the caller and alive as long as the source.
class VOK_Memory_Source : public VOK_Byte_Source {
  public:
    VOK_Memory_Source(const void* data, size_t size)
        : data_(static_cast<const uint8_t*>(data)), size_(size) {}

    int64_t read(void* out, size_t n) override;
    bool seek(uint64_t offset) override;
    uint64_t position() const override { return pos_; }
    uint64_t size() const override { return size_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A file of the platform's file layer: opened by Windows-style path (and closed with the source), or
// a handle the caller keeps, read from its current position on.
class VOK_File_Source : public VOK_Byte_Source {
  public:
    // Opens the file for reading; is_open() tells whether that worked.
    explicit VOK_File_Source(const char* windows_path);
    // Reads an open handle without taking it over; its size is taken now.
    explicit VOK_File_Source(int handle);
    ~VOK_File_Source() override;
    VOK_File_Source(const VOK_File_Source&) = delete;
    VOK_File_Source& operator=(const VOK_File_Source&) = delete;

    bool is_open() const { return handle_ >= 0; }
    int64_t read(void* out, size_t n) override;
    bool seek(uint64_t offset) override;
    uint64_t position() const override { return pos_; }
    uint64_t size() const override { return size_; }

  private:
    int handle_ = -1;
    bool owned_ = false;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
};
