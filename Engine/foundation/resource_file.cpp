#include "Engine/foundation/resource_file.h"

#include "Engine/foundation/byte_io.h"
#include "Platform/byte_order.h"
#include "Platform/file.h"
#include "Platform/mapped_file.h"
#include "Platform/paths.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr int ENTRY_SIZE = 12;
constexpr int TYPE_RECORD_SIZE = 12;
constexpr size_t NAME_MAX_CHARS = 259;

// A type record whose entry table has been checked to lie inside the directory.
struct Type_Record {
    uint32_t tag;
    uint32_t table; // offset of the entry table in the directory
    uint32_t count;
};

struct Archive {
    std::string name;
    plat_mapped_file* map = nullptr;
    const uint8_t* base = nullptr; // mapping base, null in read mode
    int fd = -1;                   // kept open in read mode, -1 when mapped
    std::vector<uint8_t> dir_copy; // read mode: the file's first directory-size bytes
    const uint8_t* dir = nullptr;
    uint32_t dir_size = 0;
    uint64_t file_size = 0;
    std::vector<Type_Record> types;

    ~Archive() {
        plat_unmap_file(map);
        plat_file_close(fd);
    }
};

std::vector<std::unique_ptr<Archive>>& archives() {
    static std::vector<std::unique_ptr<Archive>> list;
    return list;
}

// The header's directory size must cover the header and fit in the file.
bool directory_size_ok(int32_t dir_size, uint64_t file_size) {
    return dir_size >= RESOURCE_HEADER_SIZE && static_cast<uint64_t>(dir_size) <= file_size;
}

// Keeps the type records that lie inside the directory and whose entry tables do too; the
// others are dropped, so a lookup never reads outside the directory.
void read_type_records(Archive& a) {
    Byte_Reader r(a.dir, a.dir_size);
    r.seek(76);
    const int32_t type_count = r.i32();
    const uint64_t fit = (a.dir_size - RESOURCE_HEADER_SIZE) / TYPE_RECORD_SIZE;
    const uint64_t n = type_count < 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(type_count), fit);
    r.seek(RESOURCE_HEADER_SIZE);
    for (uint64_t i = 0; i < n; ++i) {
        const uint32_t tag = r.u32();
        const uint32_t table = r.u32();
        const int32_t count = r.i32();
        if (count <= 0) continue;
        if (static_cast<uint64_t>(table) + static_cast<uint64_t>(count) * ENTRY_SIZE > a.dir_size) continue;
        a.types.push_back({tag, table, static_cast<uint32_t>(count)});
    }
}

bool open_mapped(Archive& a, const std::string& path) {
    a.map = plat_map_file(path.c_str());
    if (!a.map) return false;
    a.base = plat_mapped_data(a.map);
    a.file_size = plat_mapped_size(a.map);
    if (a.file_size < RESOURCE_HEADER_SIZE) return false;
    Byte_Reader r(a.base, RESOURCE_HEADER_SIZE);
    r.seek(80);
    const int32_t dir_size = r.i32();
    if (!directory_size_ok(dir_size, a.file_size)) return false;
    a.dir = a.base;
    a.dir_size = static_cast<uint32_t>(dir_size);
    return true;
}

bool open_read(Archive& a, const std::string& path) {
    a.fd = plat_file_open(path.c_str(), plat_open_mode::read_only);
    if (a.fd < 0) return false;
    const int64_t size = plat_file_size(a.fd);
    if (size < RESOURCE_HEADER_SIZE) return false;
    a.file_size = static_cast<uint64_t>(size);
    uint8_t header[RESOURCE_HEADER_SIZE];
    if (plat_file_read_at(a.fd, header, sizeof header, 0) != RESOURCE_HEADER_SIZE) return false;
    Byte_Reader r(header, sizeof header);
    r.seek(80);
    const int32_t dir_size = r.i32();
    if (!directory_size_ok(dir_size, a.file_size)) return false;
    try {
        a.dir_copy.resize(static_cast<size_t>(dir_size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (plat_file_read_at(a.fd, a.dir_copy.data(), a.dir_copy.size(), 0) != dir_size) return false;
    a.dir = a.dir_copy.data();
    a.dir_size = static_cast<uint32_t>(dir_size);
    return true;
}

// Checks an entry's data against the file; bad entries are treated as absent.
bool read_entry(const Archive& a, const uint8_t* entry, uint32_t& offset, int32_t& size) {
    offset = plat_load_le32(entry + 4);
    size = static_cast<int32_t>(plat_load_le32(entry + 8));
    return size >= 0 && static_cast<uint64_t>(offset) + static_cast<uint64_t>(size) <= a.file_size;
}

// Lowest entry whose number is not below the wanted one (unsigned), if it is the wanted one.
const uint8_t* search(const Archive& a, const Type_Record& t, uint32_t number) {
    const uint8_t* table = a.dir + t.table;
    uint32_t lo = 0, hi = t.count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (plat_load_le32(table + static_cast<size_t>(mid) * ENTRY_SIZE) < number)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < t.count && plat_load_le32(table + static_cast<size_t>(lo) * ENTRY_SIZE) == number)
        return table + static_cast<size_t>(lo) * ENTRY_SIZE;
    return nullptr;
}

struct Found {
    const Archive* archive = nullptr;
    uint32_t offset = 0;
    int32_t size = 0;
};

bool locate(uint32_t type, uint32_t number, Found& found) {
    for (const auto& a : archives()) {
        for (const Type_Record& t : a->types) {
            if (t.tag != type) continue;
            const uint8_t* entry = search(*a, t, number);
            if (entry && read_entry(*a, entry, found.offset, found.size)) {
                found.archive = a.get();
                return true;
            }
        }
    }
    return false;
}

} // namespace

void VOK_Resource_File::open_archive(const char* file_name, const char* archive_tag, const char* folder,
                                     int read_mode) {
    if (!file_name) return;
    const std::string path = std::string(folder ? folder : "") + file_name;
    auto a = std::make_unique<Archive>();
    const bool opened = read_mode ? open_read(*a, path) : open_mapped(*a, path);
    if (!opened) return;
    a->name = std::string(file_name).substr(0, NAME_MAX_CHARS);
    read_type_records(*a);
    // The tag and the version are compared in the original design, but neither result keeps an
    // archive out of the list, so they are only read for tools that want to show them.
    (void)archive_tag;
    archives().push_back(std::move(a));
}

void VOK_Resource_File::close_archive(const char* file_name) {
    if (!file_name) return;
    auto& list = archives();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->name == file_name) {
            list.erase(it);
            return;
        }
    }
}

void VOK_Resource_File::close_all() {
    archives().clear();
}

int VOK_Resource_File::archive_count() {
    return static_cast<int>(archives().size());
}

int VOK_Resource_File::find(uint32_t type, uint32_t number, int* descriptor, uint32_t* offset,
                            const uint8_t** base, int32_t* size) {
    Found f;
    const bool ok = locate(type, number, f);
    if (descriptor) *descriptor = ok ? f.archive->fd : -1;
    if (offset) *offset = ok ? f.offset : 0;
    if (base) *base = ok ? f.archive->base : nullptr;
    if (size) *size = ok ? f.size : 0;
    return ok ? 1 : 0;
}

const uint8_t* VOK_Resource_File::load(uint32_t type, uint32_t number, int* ownership, int32_t* size) {
    int own = -1;
    int32_t got = 0;
    const uint8_t* data = nullptr;
    Found f;
    if (locate(type, number, f)) {
        if (f.archive->base) {
            data = f.archive->base + f.offset;
            own = 0;
            got = f.size;
        } else {
            // At least one byte so that an empty resource still gives a pointer to free.
            auto* copy = static_cast<uint8_t*>(std::malloc(f.size > 0 ? static_cast<size_t>(f.size) : 1));
            if (copy &&
                plat_file_read_at(f.archive->fd, copy, static_cast<size_t>(f.size), f.offset) == f.size) {
                data = copy;
                own = 1;
                got = f.size;
            } else {
                std::free(copy);
            }
        }
    }
    if (ownership) *ownership = own;
    if (size) *size = got;
    return data;
}

void VOK_Resource_File::free_data(const uint8_t* data, int ownership) {
    if (ownership == 1) std::free(const_cast<uint8_t*>(data));
}

int VOK_Resource_File::extract_to_temp_file(uint32_t type, uint32_t number, char* out_path, FILE** file) {
    if (file) *file = nullptr;
    if (!out_path || !file) return 0;
    out_path[0] = 0;
    int own = -1;
    int32_t size = 0;
    const uint8_t* data = load(type, number, &own, &size);
    if (!data) return 0;
    const std::string path = plat_make_temp_file(nullptr, "temp");
    const int fd = path.empty() ? -1 : plat_file_open(path.c_str(), plat_open_mode::read_write);
    bool ok = fd >= 0 && path.size() < RESOURCE_PATH_SIZE;
    if (ok && size > 0) ok = plat_file_write(fd, data, static_cast<size_t>(size));
    if (ok) ok = plat_file_seek(fd, 0, 0) == 0;
    FILE* f = ok ? plat_file_stream(fd, "wb+") : nullptr;
    free_data(data, own);
    if (!f) {
        if (fd >= 0) plat_file_close(fd);
        // The temporary file exists from its making on: it goes whatever step failed.
        if (!path.empty()) plat_delete_file(path.c_str());
        return 0;
    }
    std::memcpy(out_path, path.c_str(), path.size() + 1);
    *file = f;
    return 1;
}

int VOK_Resource_File::extract_to_file(uint32_t type, uint32_t number, const char* path) {
    if (!path) return 0;
    int own = -1;
    int32_t size = 0;
    const uint8_t* data = load(type, number, &own, &size);
    if (!data) return 0;
    // Written beside the target and put in place only when whole, and only when no file of that
    // name exists: an existing file is never overwritten, not even one made meanwhile.
    const int fd = plat_replace_begin(plat_path(path).c_str());
    bool ok = fd >= 0;
    if (ok && size > 0) ok = plat_file_write(fd, data, static_cast<size_t>(size));
    free_data(data, own);
    if (fd >= 0) {
        if (ok)
            ok = plat_replace_commit_new(fd);
        else
            plat_replace_abort(fd);
    }
    return ok ? 1 : 0;
}

int VOK_Resource_File::release_memory(const void* address, int32_t size) {
    return (address && size > 0) ? 1 : 0;
}

int VOK_Resource_File::list(const char* file_name, std::vector<VOK_Resource_Entry>& out) {
    out.clear();
    if (!file_name) return 0;
    for (const auto& a : archives()) {
        if (a->name != file_name) continue;
        for (const Type_Record& t : a->types) {
            for (uint32_t i = 0; i < t.count; ++i) {
                const uint8_t* entry = a->dir + t.table + static_cast<size_t>(i) * ENTRY_SIZE;
                VOK_Resource_Entry e{t.tag, plat_load_le32(entry), 0, 0};
                if (read_entry(*a, entry, e.offset, e.size)) out.push_back(e);
            }
        }
        return 1;
    }
    return 0;
}
