#pragma once
// Plain file handles for the engine: every path is a Windows-style path mapped by plat_path, every
// transfer is all-or-nothing, and a handle is a small integer (-1 none).
#include <cstddef>
#include <cstdint>
#include <string>

enum class plat_open_mode {
    read_only,      // an existing file, for reading
    read_write,     // an existing file, for reading and writing
    open_always,    // read and write, created empty when missing
    create_always,  // read and write, created or truncated to 0
    write_truncate, // write only, created or truncated to 0
    create_new,     // read and write, fails when the file exists
};

// Returns a handle or -1.
int plat_file_open(const char* windows_path, plat_open_mode mode);
// The close result of the system: 0 on success, -1 on failure (also for -1).
int plat_file_close(int handle);
// Reads up to n bytes (fewer only at the end of the file); -1 on failure.
int64_t plat_file_read_some(int handle, void* data, size_t n);
// True only when exactly n bytes were moved.
bool plat_file_read(int handle, void* data, size_t n);
bool plat_file_write(int handle, const void* data, size_t n);
// Reads up to n bytes at an absolute offset without moving the file position (fewer only at the
// end of the file); -1 on failure.
int64_t plat_file_read_at(int handle, void* data, size_t n, uint64_t offset);
// Moves to offset from origin (0 start, 1 current, 2 end); the new position or -1.
int64_t plat_file_seek(int handle, int64_t offset, int origin);
int64_t plat_file_tell(int handle);
// The size in bytes, or -1.
int64_t plat_file_size(int handle);
// Ends the file at length (growing it with zeros when shorter).
bool plat_file_truncate(int handle, int64_t length);
bool plat_file_flush(int handle);

// Writes a whole file through a temporary file beside it that is renamed over the old one, so a
// failure never leaves a half-written file. The path is a real path (not mapped).
bool plat_write_file_replacing(const char* real_path, const void* data, size_t n);
// Reads a whole file (real path); false when it cannot be read or exceeds max_bytes.
bool plat_read_whole_file(const char* real_path, std::string* out, size_t max_bytes);
