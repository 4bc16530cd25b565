// Opens arbitrary bytes as a resource archive in both modes, reads every resource it lists, and
// extracts the first to files, which must hold exactly what loading gave (one only: every
// extraction writes and syncs two files).
#include "Engine/foundation/resource_file.h"
#include "Platform/file.h"
#include "Platform/paths.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
const std::string& scratch_path() {
    static const std::string path = [] {
        std::string p = plat_make_temp_file(nullptr, "resource_file_fuzz");
        std::atexit([] { std::remove(scratch_path().c_str()); });
        return p;
    }();
    return path;
}
void check_extracts(const VOK_Resource_Entry& e, const uint8_t* loaded, int32_t size) {
    const std::string want(reinterpret_cast<const char*>(loaded), static_cast<size_t>(size));
    std::string got;
    char temp_path[RESOURCE_PATH_SIZE];
    FILE* temp = nullptr;
    if (VOK_Resource_File::extract_to_temp_file(e.type, e.number, temp_path, &temp)) {
        std::fclose(temp);
        if (!plat_read_whole_file(temp_path, &got, want.size()) || got != want) std::abort();
        std::remove(temp_path);
    }
    const std::string out = scratch_path() + ".out";
    std::remove(out.c_str());
    if (VOK_Resource_File::extract_to_file(e.type, e.number, out.c_str())) {
        if (!plat_read_whole_file(out.c_str(), &got, want.size()) || got != want) std::abort();
        // A file of that name exists now: a second extract must leave it alone.
        if (VOK_Resource_File::extract_to_file(e.type, e.number, out.c_str())) std::abort();
        std::remove(out.c_str());
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = scratch_path();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const size_t slash = path.rfind('/');
    const std::string folder = path.substr(0, slash + 1), name = path.substr(slash + 1);
    for (int mode : {0, 1}) {
        VOK_Resource_File::open_archive(name.c_str(), "tkvf", folder.c_str(), mode);
        std::vector<VOK_Resource_Entry> entries;
        VOK_Resource_File::list(name.c_str(), entries);
        unsigned sum = 0;
        size_t extracted = 0;
        for (const VOK_Resource_Entry& e : entries) {
            int own = -1;
            int32_t got = 0;
            const uint8_t* p = VOK_Resource_File::load(e.type, e.number, &own, &got);
            if (!p) continue;
            if (got < 0 || got > static_cast<int32_t>(size)) std::abort();
            for (int32_t i = 0; i < got; ++i)
                sum += p[i];
            // The first archive holding a number wins: extract only what this entry is.
            const uint8_t* base = nullptr;
            uint32_t offset = 0;
            if (extracted < 1 &&
                VOK_Resource_File::find(e.type, e.number, nullptr, &offset, &base, nullptr) &&
                offset == e.offset) {
                check_extracts(e, p, got);
                ++extracted;
            }
            VOK_Resource_File::free_data(p, own);
        }
        // Numbers taken from the input itself, to reach every binary search path.
        for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
            const uint32_t n = data[i] | (data[i + 1] << 8) | (data[i + 2] << 16) |
                               (static_cast<uint32_t>(data[i + 3]) << 24);
            VOK_Resource_File::find(RESOURCE_BINA, n, nullptr, nullptr, nullptr, nullptr);
        }
        volatile unsigned sink = sum;
        (void)sink;
        VOK_Resource_File::close_all();
    }
    return 0;
}
