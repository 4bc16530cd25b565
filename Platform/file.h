#pragma once
// Plain file handles for the engine: every path is a Windows-style path mapped by plat_path, every
// transfer is all-or-nothing, and a handle is a small integer (-1 none).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

enum class plat_open_mode {
    read_only,      // an existing file, for reading
    read_write,     // an existing file, for reading and writing
    open_always,    // read and write, created empty when missing
    create_always,  // read and write, created or truncated to 0
    write_truncate, // write only, created or truncated to 0
    create_new,     // read and write, fails when the file exists
};

// Open flags of the low-level descriptors (the save stream's open and create): the system's own
// values, checked in file.cpp, so that callers need no system header.
inline constexpr int plat_o_rdonly = 00;
inline constexpr int plat_o_wronly = 01;
inline constexpr int plat_o_rdwr = 02;
inline constexpr int plat_o_creat = 0100;
inline constexpr int plat_o_excl = 0200;
inline constexpr int plat_o_trunc = 01000;

// Returns a handle or -1. Only regular files open: a pipe, socket or device is refused at once (never
// waited on) with a line on stderr that names it; a folder is refused silently.
int plat_file_open(const char* windows_path, plat_open_mode mode);
// The same for a real path and POSIX open flags (plat_o_*).
int plat_open_regular(const char* real_path, int flags);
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

// ---- Replacing a file whole ------------------------------------------------------------------
// Every file the user or the build cares about is written this way, so that a failed or
// interrupted write leaves the old file whole: the bytes go to a new temporary file with a unique
// name beside the target; commit syncs it, renames it over the target and syncs the folder. The
// new file keeps the mode of the file it replaces (0644 for a new one). A symbolic link as the
// target is followed, also when the file it names does not exist yet: that file is written and the
// link stays. A character device
// (/dev/null) is written in place; a folder is refused. Paths are real paths (not mapped).

// Starts a replacement: a handle for plat_file_write and the other handle operations, or -1.
int plat_replace_begin(const char* real_path);
// Finishes it: true when the target now holds exactly what was written. On false the target is
// as it was and the temporary file is gone. The handle is closed either way.
bool plat_replace_commit(int handle);
// The same for a target that must not exist: false (target untouched) when it does, even when it
// was made after plat_replace_begin.
bool plat_replace_commit_new(int handle);
// Gives up: the temporary file is removed, the target untouched, the handle closed.
void plat_replace_abort(int handle);
// The temporary file's path of a running replacement (tests); empty for another handle.
std::string plat_replace_temp_path(int handle);
// Removes the temporary files that replacements of this target killed before their commit left
// beside it (regular files of this user only); a replacement this process is running is left alone.
// Returns how many were removed. A running replacement holds its temporary file locked (an advisory
// lock its process loses when killed): a file still locked is no leftover.
int plat_replace_remove_leftovers(const char* real_path);
// The same for every target in the folder that holds this path: each "<name>.new-XXXXXX" a killed
// replacement left there. A replacement running in any process holds its file locked and keeps it.
int plat_replace_remove_leftovers_beside(const char* real_path);
// Tests: a hook asked at each commit with the target's path; true fails that commit as a full disk
// would (the target stays as it was, errno ENOSPC). Null removes it.
using plat_replace_fault = bool (*)(const char* target);
void plat_set_replace_fault(plat_replace_fault hook);
// Moves a damaged file out of the way, to the first free "<path>.damaged", "<path>.damaged-2", ...;
// the new name, or empty when it could not be moved (the file is then where it was).
std::string plat_keep_aside(const char* real_path);
// begin, write, commit in one step.
bool plat_write_file_replacing(const char* real_path, const void* data, size_t n);
// Why a path cannot be read as a regular file, in a few words ("no such file", "a folder", "a pipe
// (FIFO)", "a dangling link", "a loop of links", "not readable", ...); empty when it can, with its
// size in *size. Nothing is opened that could block (a pipe) or never end (a device).
std::string plat_regular_file_problem(const char* real_path, uint64_t* size);
// Reads a whole file (real path); false when it cannot be read or exceeds max_bytes.
bool plat_read_whole_file(const char* real_path, std::string* out, size_t max_bytes);

// A C stream over a handle, for the interfaces that hand one out; the stream owns the handle
// (fclose closes it). Null on failure (the handle is then still the caller's).
std::FILE* plat_file_stream(int handle, const char* mode);
