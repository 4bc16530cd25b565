#include "Engine/graphics/file_bytes.h"

#include "Platform/paths.h"

#include <cstdio>

bool read_file_bytes(const char* windows_path, std::vector<uint8_t>& out, size_t max_bytes) {
    out.clear();
    if (!windows_path || !*windows_path)
        return false;
    const std::string path = plat_path(windows_path);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bool ok = true;
    uint8_t buf[65536];
    for (;;) {
        const size_t n = std::fread(buf, 1, sizeof buf, f);
        if (n == 0)
            break;
        if (out.size() + n > max_bytes) {
            ok = false;
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    if (std::ferror(f))
        ok = false;
    std::fclose(f);
    if (!ok)
        out.clear();
    return ok;
}
