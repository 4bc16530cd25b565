#pragma once
// Where the builder's files are written: the resource archives and the string tables. Kept
// behind this small interface so that the builder writes through the engine's own writers.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Archive_Resource {
    uint32_t type = 0;
    uint32_t number = 0;
    std::vector<uint8_t> data;
};

// Writes an archive ("1.00", "tkvf", type records in tag order, entries by number); refuses a
// (type, number) pair given twice. False with a message.
bool write_archive_file(const std::string& path, const std::vector<Archive_Resource>& resources,
                        std::string& error);

// Writes a string table that stands in for a language library. False with a message.
bool write_language_file(const std::string& path, const std::map<uint32_t, std::string>& strings,
                         std::string& error);
