#pragma once
// Low-level file access by descriptor: the read-mode resource archives keep one open and read
// resources from it at their offsets. Also the temporary files that resources are extracted to.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Opens a Windows-style path (mapped as plat_path does) read-only; the descriptor, or -1.
int plat_fd_open_read(const char* windows_path);
// The size of the open file in bytes, or -1.
int64_t plat_fd_size(int fd);
// Reads up to n bytes at an absolute offset (retrying short reads); the bytes read, or -1 on error.
int64_t plat_fd_read_at(int fd, void* buffer, size_t n, uint64_t offset);
void plat_fd_close(int fd);

// The folder for temporary files: $TMPDIR, else /tmp, else ".".
std::string plat_temp_folder();
// Creates a new file with a unique name that starts with the prefix in the temporary folder, opened
// for reading and writing ("wb+"); its path goes to out_path. Null on failure (nothing is left).
FILE* plat_make_temp_file(const char* prefix, std::string& out_path);
