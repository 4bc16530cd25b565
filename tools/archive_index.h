#pragma once
// The directory of a resource archive as the tools list it: every entry in the archive's own
// order (type records in order, each type's entries in order), checked against the file.
#include <cstdint>
#include <string>
#include <vector>

struct Archive_Index_Entry {
    uint32_t type = 0;
    uint32_t number = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
};

// False with a message when the directory does not fit the file or an entry's data lies
// outside it.
bool read_archive_index(const std::vector<uint8_t>& file, std::vector<Archive_Index_Entry>& out, std::string& error);
