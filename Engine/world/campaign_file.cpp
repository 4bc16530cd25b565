/*
 * Reads, serves and writes campaign files: a fixed header, a directory of fixed-size entries, then
 * the scenario files' bytes end to end. Both constructors pass header and directory to one parser,
 * which fills the name and scenario list only if all of it parses. Scenario bytes are fetched
 * later, when a scenario is opened as a save stream, from the file on disk or from the copy held
 * in memory. Writing goes the other way: the scenario files are gathered, laid out as one image in
 * memory, and put in place through a replacement file.
 */
#include "Engine/world/campaign_file.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/save_stream.h"
#include "Platform/file.h"
#include "Platform/paths.h"

#include <climits>
#include <cstdint>


namespace {
// 4 version bytes, 256 for the campaign name and 4 for the count.
constexpr size_t header_size = 264;
// Size and offset at 4 bytes each, then text fields of 255 and 257. The parser and build() must
// both keep to these widths.
constexpr size_t entry_size = 520;
// A campaign holds a few dozen scenarios; a count beyond this is a damaged file.
constexpr int32_t max_scenarios = 4096;

// Takes the whole field whatever the text's length, so the reader stands at the next field. Text
// ends at the first zero byte, or fills the width if there is none.
std::string field_text(Byte_Reader& r, size_t width) {
    std::string s(width, '\0');
    r.bytes(s.data(), width);
    s.resize(s.find('\0') == std::string::npos ? width : s.find('\0'));
    return s;
}
} // namespace

VOK_Campaign_File::VOK_Campaign_File(const char* path) {
    // Stays as the name unless read() accepts the data.
    name = "FILE NOT FOUND";
    const int fd = path ? plat_file_open(path, plat_open_mode::read_only) : -1;
    if (fd < 0) return;
    // Set only once the file has opened; an empty path_ makes open_scenario() read from memory_
    // instead.
    path_ = path;
    const int64_t end = plat_file_seek(fd, 0, 2);
    file_size_ = end > 0 ? static_cast<uint64_t>(end) : 0;
    plat_file_seek(fd, 0, 0);
    std::vector<uint8_t> bytes(header_size);
    if (plat_file_read(fd, bytes.data(), header_size)) {
        Byte_Reader r(bytes.data(), bytes.size());
        r.skip(260);
        const int32_t count = r.i32();
        // A count of 0 or out of range skips the directory; read() then judges the header alone,
        // taking 0 as an empty campaign and refusing the rest.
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
    if (data) memory_.assign(data, data + size);
    file_size_ = size;
    read(data, size);
}

void VOK_Campaign_File::read(const uint8_t* data, size_t size) {
    if (!data || size < header_size) return;
    Byte_Reader r(data, size);
    r.skip(4);
    std::string n = field_text(r, 256);
    const int32_t count = r.i32();
    // Dividing what remains avoids a product that could overflow, and the check comes before the
    // count sizes the vector.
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

const char* VOK_Campaign_File::get_scenario_file_name(int n) const {
    return n >= 0 && n < get_scenario_count() ? scenarios[static_cast<size_t>(n)].file_name.c_str() : nullptr;
}

// Returns a save stream handle, or -1 for a bad index, an entry reaching past the end of the
// campaign, or a failed open or seek.
int VOK_Campaign_File::open_scenario(int index) const {
    if (index < 0 || index >= get_scenario_count()) return -1;
    const Entry& e = scenarios[static_cast<size_t>(index)];
    // The sum is taken in 64 bits: offset 4294967295 plus size 10 would wrap to 9 in 32 bits and
    // pass. The size must also fit the int given to the stream.
    if (static_cast<uint64_t>(e.offset) + e.size > file_size_ || e.size > static_cast<uint32_t>(INT32_MAX))
        return -1;
    if (path_.empty())
        return VOK_Save_Stream::open_memory(memory_.data() + e.offset, static_cast<int>(e.size));
    const int fd = plat_file_open(path_.c_str(), plat_open_mode::read_only);
    if (fd < 0) return -1;
    if (plat_file_seek(fd, e.offset, 0) != static_cast<int64_t>(e.offset)) {
        plat_file_close(fd);
        return -1;
    }
    return VOK_Save_Stream::attach(fd, static_cast<int>(e.size));
}

std::vector<uint8_t> VOK_Campaign_File::build(const std::string& campaign_name,
                                              const std::vector<std::string>& scenario_names,
                                              const std::vector<std::string>& file_names,
                                              const std::vector<std::vector<uint8_t>>& files) {
    const size_t n = files.size();
    Byte_Writer out;
    out.bytes("1.00", 4);
    out.text(campaign_name.substr(0, 255), 256);
    out.i32(static_cast<int32_t>(n));
    // Data starts right after the directory: with two scenarios at 264 + 1040 = 1304, and if the
    // first holds 100 bytes the second starts at 1404.
    uint32_t offset = static_cast<uint32_t>(header_size + entry_size * n);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t size = static_cast<uint32_t>(files[i].size());
        out.u32(size);
        // An empty scenario keeps its entry, with offset 0.
        out.u32(size ? offset : 0);
        out.text(i < scenario_names.size() ? scenario_names[i].substr(0, 254) : std::string(), 255);
        out.text(i < file_names.size() ? file_names[i].substr(0, 256) : std::string(), 257);
        offset += size;
    }
    for (const auto& f : files)
        out.bytes(f.data(), f.size());
    return out.take();
}

// Returns 1 when read, 0 when there is no such file (*why untouched), and -1 for any other
// problem, told in *why. The bytes are left empty unless it returns 1.
int VOK_Campaign_File::read_scenario_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* why) {
    bytes->clear();
    const std::string real = plat_path(path.c_str());
    uint64_t size = 0;
    std::string problem = plat_regular_file_problem(real.c_str(), &size);
    // Matches the platform function's wording exactly, so the two texts must stay the same.
    if (problem == "no such file") return 0;
    if (problem.empty() && size > max_scenario_bytes)
        problem = "larger than " + std::to_string(max_scenario_bytes >> 20) + " MB, which no scenario is";
    const int fd = problem.empty() ? plat_file_open(path.c_str(), plat_open_mode::read_only) : -1;
    if (problem.empty() && fd < 0) problem = "not readable";
    if (fd >= 0) {
        // The size it had when looked at: a file that grows meanwhile is not read on without end.
        bytes->resize(static_cast<size_t>(size));
        const int64_t got = plat_file_read_some(fd, bytes->data(), bytes->size());
        plat_file_close(fd);
        if (got != static_cast<int64_t>(size)) problem = "not readable";
    }
    if (problem.empty()) return 1;
    bytes->clear();
    if (why) *why = path + ": " + problem;
    return -1;
}

int VOK_Campaign_File::create(const char* path, const char* campaign_name, int count, const char* const* file_names,
                              const char* const* scenario_names, const std::string& scenario_folder,
                              std::string* why) {
    if (!path || count < 0 || count > max_scenarios) return 0;
    std::vector<std::string> names, files_named;
    std::vector<std::vector<uint8_t>> files;
    uint64_t total = header_size + entry_size * static_cast<uint64_t>(count);
    for (int i = 0; i < count; ++i) {
        const char* f = file_names ? file_names[i] : nullptr;
        names.push_back(scenario_names && scenario_names[i] ? scenario_names[i] : "");
        files_named.push_back(f ? f : "");
        std::vector<uint8_t> bytes;
        // A missing file or a name that is not bare leaves an empty scenario in its place, so
        // indexes still match the names. Only a file that exists but cannot be taken stops the
        // campaign.
        if (f && plat_is_bare_name(f) && read_scenario_file(scenario_folder + f, &bytes, why) < 0) return 0;
        total += bytes.size();
        // Sizes and offsets are 32-bit.
        if (total > UINT32_MAX) {
            if (why) *why = "the campaign would be larger than 4 GB";
            return 0;
        }
        files.push_back(std::move(bytes));
    }
    const std::vector<uint8_t> bytes = build(campaign_name ? campaign_name : "", names, files_named, files);
    const std::string real = plat_path(path);
    plat_replace_remove_leftovers_beside(real.c_str());
    const int h = plat_replace_begin(real.c_str());
    if (h < 0) return 0;
    // The target path is replaced only by the commit, after the whole image is written; a failed
    // write drops the replacement.
    if (!plat_file_write(h, bytes.data(), bytes.size())) {
        plat_replace_abort(h);
        return 0;
    }
    if (!plat_replace_commit(h)) return 0;
    const std::string p = path;
    if (p.size() > 4) {
        // The path with its last letter turned to n, as .cpx gives .cpn, is deleted once the new
        // file is in place. A path already ending in n is left alone, or the file just written
        // would go.
        std::string sibling = p;
        sibling.back() = 'n';
        if (sibling != p) plat_delete_file(sibling.c_str());
    }
    return 1;
}
