#include "Engine/world/campaign_file.h"

#include "Engine/foundation/byte_io.h"
#include "Platform/file.h"

namespace {
constexpr size_t header_size = 264;
constexpr size_t entry_size = 520;
// A campaign holds a few dozen scenarios; a count beyond this is a damaged file.
constexpr int32_t max_scenarios = 4096;

std::string field_text(Byte_Reader& r, size_t width) {
    std::string s(width, '\0');
    r.bytes(s.data(), width);
    s.resize(s.find('\0') == std::string::npos ? width : s.find('\0'));
    return s;
}
} // namespace

VOK_Campaign_File::VOK_Campaign_File(const char* path) {
    name = "FILE NOT FOUND";
    const int fd = path ? plat_file_open(path, plat_open_mode::read_only) : -1;
    if (fd < 0) return;
    std::vector<uint8_t> bytes(header_size);
    if (plat_file_read(fd, bytes.data(), header_size)) {
        Byte_Reader r(bytes.data(), bytes.size());
        r.skip(260);
        const int32_t count = r.i32();
        if (count > 0 && count <= max_scenarios) {
            bytes.resize(header_size + entry_size * static_cast<size_t>(count));
            if (!plat_file_read(fd, bytes.data() + header_size, bytes.size() - header_size)) bytes.clear();
        }
        read(bytes.data(), bytes.size());
    }
    plat_file_close(fd);
}

VOK_Campaign_File::VOK_Campaign_File(const uint8_t* data, size_t size) {
    name = "FILE NOT FOUND";
    read(data, size);
}

void VOK_Campaign_File::read(const uint8_t* data, size_t size) {
    if (!data || size < header_size) return;
    Byte_Reader r(data, size);
    r.skip(4);
    std::string n = field_text(r, 256);
    const int32_t count = r.i32();
    if (count < 0 || count > max_scenarios || r.remaining() / entry_size < static_cast<size_t>(count)) return;
    std::vector<Entry> entries(static_cast<size_t>(count));
    for (Entry& e : entries) {
        e.size = r.u32();
        e.offset = r.u32();
        e.name = field_text(r, 255);
        e.file_name = field_text(r, 257);
    }
    if (!r.ok()) return;
    name = std::move(n);
    scenarios = std::move(entries);
}

const char* VOK_Campaign_File::get_scenario_name(int n) const {
    return n >= 0 && n < get_scenario_count() ? scenarios[static_cast<size_t>(n)].name.c_str() : nullptr;
}
