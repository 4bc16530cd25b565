#pragma once
// The language libraries ("language.dll", "language_x1.dll") are string tables of our own format,
// made by the content builder:
//   "TSTR", u32 version (1), u32 count, then count entries in ascending number order:
//   u32 number, u32 length, length bytes of text (no terminator).
// All integers little-endian.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

struct plat_language;
using HLANGUAGE = plat_language*;

// Loads a string table by its Windows-style path (mapped as plat_path does); null on a missing or
// malformed file.
HLANGUAGE plat_load_language(const char* path);
void plat_free_language(HLANGUAGE lib);
// Reads a string table from memory; null when malformed.
HLANGUAGE plat_parse_language(const void* data, size_t size);

// Copies text number `id` into buf (at most size - 1 bytes and a terminator) and returns the bytes
// copied; 0 when absent (buf then holds an empty string when size > 0).
int plat_load_string(HLANGUAGE lib, uint32_t id, char* buf, int size);

// The bytes of a loaded table as plat_write_language writes them (empty for null). A table read from
// bytes gives those very bytes back: the format has one way to write each table.
std::string plat_language_bytes(HLANGUAGE lib);

// Writes a string table (used by the content builder); false on failure.
bool plat_write_language(const char* path, const std::map<uint32_t, std::string>& strings);
