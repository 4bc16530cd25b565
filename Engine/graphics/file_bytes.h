#pragma once
// Whole-file reads and writes by Windows-style path (mapped with plat_path), for the graphics
// readers and writers.
#include <cstdint>
#include <string>
#include <vector>

// Reads the whole file; false when it cannot be opened or read (or is over max_bytes).
bool read_file_bytes(const char* windows_path, std::vector<uint8_t>& out, size_t max_bytes = size_t(1) << 30);
