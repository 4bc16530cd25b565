/*
 * Maps a whole file into memory for reading and wraps the mapping in a handle. plat_map_file
 * either returns a complete handle or releases what it had taken and returns null; the data and
 * size calls read the handle until plat_unmap_file frees it.
 */
#include "Platform/mapped_file.h"

#include "Platform/file.h"
#include "Platform/paths.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

struct plat_mapped_file {
    void* address = nullptr; // null for an empty file
    uint64_t size = 0;
};

namespace {
// Gives an empty file a non-null data pointer, which sets it apart from a null handle. The size is
// 0, so no caller may read this byte.
const uint8_t empty_view[1] = {0};
}

plat_mapped_file* plat_map_file(const char* windows_path) {
    if (!windows_path) return nullptr;
    const std::string path = plat_path(windows_path);
    const int fd = plat_open_regular(path.c_str(), plat_o_rdonly);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < 0) {
        close(fd);
        return nullptr;
    }
    auto* map = new plat_mapped_file;
    map->size = static_cast<uint64_t>(st.st_size);
    // mmap refuses a length of 0, so an empty file skips it and keeps a null address.
    if (map->size > 0) {
        void* p = mmap(nullptr, static_cast<size_t>(map->size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            close(fd);
            delete map;
            return nullptr;
        }
        map->address = p;
    }
    // The view keeps the file alive.
    close(fd);
    return map;
}

const uint8_t* plat_mapped_data(const plat_mapped_file* map) {
    if (!map) return nullptr;
    return map->address ? static_cast<const uint8_t*>(map->address) : empty_view;
}

uint64_t plat_mapped_size(const plat_mapped_file* map) {
    return map ? map->size : 0;
}

void plat_unmap_file(plat_mapped_file* map) {
    if (!map) return;
    if (map->address) munmap(map->address, static_cast<size_t>(map->size));
    delete map;
}
