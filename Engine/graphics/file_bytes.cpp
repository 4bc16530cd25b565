/*
 * Reads a file into a byte vector that is emptied first, so a missing path or a failed read leaves
 * no old data in it.
 */
#include "Engine/graphics/file_bytes.h"

#include "Platform/file.h"
#include "Platform/paths.h"

bool read_file_bytes(const char* windows_path, std::vector<uint8_t>& out, size_t max_bytes) {
    out.clear();
    if (!windows_path || !*windows_path) return false;
    std::string data;
    if (!plat_read_whole_file(plat_path(windows_path).c_str(), &data, max_bytes)) return false;
    out.assign(data.begin(), data.end());
    return true;
}
