#include "tools/tool_commands.h"

#include "Engine/foundation/file.h"
#include "Engine/foundation/resource_file.h"
#include "tools/content_output.h"
#include "tools/id_table.h"
#include "tools/slp_reader.h"
#include "tools/text_util.h"

#include <map>

namespace {

const char* usage_text =
    "usage: tarnholt-tool COMMAND ...\n"
    "  stream-pack OUT [--header-hex HEX] [--chunk N] < BODY\n"
    "  stream-unpack IN [--header-size N] > BODY\n"
    "  drs-list ARCHIVE\n"
    "  drs-extract ARCHIVE TYPE NUMBER OUT\n"
    "  drs-build OUT SPEC            (SPEC: lines \"TYPE NUMBER FILE\")\n"
    "  slp-info FILE\n"
    "  slp-render FILE FRAME OUT.bmp [--palette PAL] [--player-colour V] [--mirror] [--background INDEX]\n"
    "  crc32 FILE\n";

struct Failure {
    int code;
    std::string message;
};

// A four-character type tag from its text: "slp" and "slp " both give 'slp '.
bool parse_type(const std::string& s, uint32_t& tag) {
    if (s.empty() || s.size() > 4) return false;
    std::string t = s;
    t.resize(4, ' ');
    tag = 0;
    for (char c : t)
        tag = (tag << 8) | uint8_t(c);
    return true;
}

std::string type_text(uint32_t tag) {
    return resource_type_name(tag);
}

// Opens one archive by its path for the engine's reader; its name in the reader's list is the
// file name. Closed again by the guard.
struct Open_Archive {
    std::string name;
    bool ok = false;
    explicit Open_Archive(const std::string& path) {
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        name = slash == std::string::npos ? path : path.substr(slash + 1);
        VOK_Resource_File::close_all();
        VOK_Resource_File::open_archive(name.c_str(), "tkvf", folder.c_str(), 1);
        ok = VOK_Resource_File::archive_count() == 1;
    }
    ~Open_Archive() { VOK_Resource_File::close_all(); }
};

int drs_list(const std::vector<std::string>& a, FILE* out, std::string& error) {
    if (!VOK_File::exists(a[0].c_str())) {
        error = "cannot read " + a[0];
        return 1;
    }
    Open_Archive archive(a[0]);
    std::vector<VOK_Resource_Entry> entries;
    if (!archive.ok || !VOK_Resource_File::list(archive.name.c_str(), entries)) {
        error = a[0] + " is not a resource archive";
        return 1;
    }
    for (const VOK_Resource_Entry& e : entries)
        std::fprintf(out, "%s %u %d\n", type_text(e.type).c_str(), e.number, e.size);
    return 0;
}

int drs_extract(const std::vector<std::string>& a, std::string& error) {
    uint32_t tag = 0, number = 0;
    if (!parse_type(a[1], tag) || !parse_u32(a[2], number)) {
        error = "expected a type of 1 to 4 characters and an unsigned number";
        return 2;
    }
    if (!VOK_File::exists(a[0].c_str())) {
        error = "cannot read " + a[0];
        return 1;
    }
    Open_Archive archive(a[0]);
    if (!archive.ok) {
        error = a[0] + " is not a resource archive";
        return 1;
    }
    int ownership = -1;
    int32_t size = 0;
    const uint8_t* data = VOK_Resource_File::load(tag, number, &ownership, &size);
    if (!data) {
        error = "'" + type_text(tag) + "' " + std::to_string(number) + " is not in " + a[0];
        return 1;
    }
    const bool written = write_file(a[3], data, size_t(size));
    VOK_Resource_File::free_data(data, ownership);
    if (!written) {
        error = "cannot write " + a[3];
        return 1;
    }
    return 0;
}

int drs_build(const std::vector<std::string>& a, std::string& error) {
    std::string spec;
    if (!read_file(a[1], spec)) {
        error = "cannot read " + a[1];
        return 1;
    }
    // Files named in the spec are found beside it unless the path is absolute.
    const size_t slash = a[1].rfind('/');
    const std::string base = slash == std::string::npos ? "" : a[1].substr(0, slash + 1);
    std::vector<Archive_Resource> resources;
    const std::vector<std::string> lines = split_lines(spec);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::vector<std::string> w = split_words(strip_comment(lines[n]));
        if (w.empty()) continue;
        const std::string where = a[1] + ":" + std::to_string(n + 1) + ": ";
        Archive_Resource r;
        if (w.size() != 3 || !parse_type(w[0], r.type) || !parse_u32(w[1], r.number)) {
            error = where + "expected: TYPE NUMBER FILE";
            return 1;
        }
        const std::string path = w[2][0] == '/' ? w[2] : base + w[2];
        if (!read_file(path, r.data)) {
            error = where + "cannot read " + path;
            return 1;
        }
        resources.push_back(std::move(r));
    }
    if (!write_archive_file(a[0], resources, error)) return 1;
    return 0;
}

int crc32(const std::vector<std::string>& a, FILE* out, std::string& error) {
    std::vector<uint8_t> probe;
    if (!VOK_File::exists(a[0].c_str()) || !read_file(a[0], probe)) {
        error = "cannot read " + a[0];
        return 1;
    }
    uint32_t crc = 0;
    // The engine's file checksum; an empty file has the start value 0.
    VOK_File file;
    if (!probe.empty() && !file.compute_crc(&crc, a[0].c_str())) {
        error = "cannot read " + a[0];
        return 1;
    }
    std::fprintf(out, "%08x\n", crc);
    return 0;
}

int slp_info(const std::vector<std::string>& a, FILE* out, std::string& error) {
    std::vector<uint8_t> image;
    if (!read_file(a[0], image)) {
        error = "cannot read " + a[0];
        return 1;
    }
    std::vector<Slp_Frame_Info> frames;
    if (!slp_read_frames(image, frames, error)) {
        error = a[0] + ": " + error;
        return 1;
    }
    std::fprintf(out, "%zu\n", frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        std::fprintf(out, "%zu %d %d %d %d\n", i, frames[i].width, frames[i].height, frames[i].hot_x,
                     frames[i].hot_y);
    return 0;
}

} // namespace

int run_tool(const std::vector<std::string>& args, FILE* in, FILE* out, FILE* err) {
    (void)in;
    struct Command {
        size_t min_args, max_args;
    };
    static const std::map<std::string, Command> commands = {
        {"stream-pack", {1, 5}}, {"stream-unpack", {1, 3}}, {"drs-list", {1, 1}},    {"drs-extract", {4, 4}},
        {"drs-build", {2, 2}},   {"slp-info", {1, 1}},      {"slp-render", {3, 10}}, {"crc32", {1, 1}},
    };
    if (args.empty() || !commands.count(args[0])) {
        std::fputs(usage_text, err);
        return 2;
    }
    const std::string& name = args[0];
    const std::vector<std::string> a(args.begin() + 1, args.end());
    const Command& c = commands.at(name);
    if (a.size() < c.min_args || a.size() > c.max_args) {
        std::fprintf(err, "tarnholt-tool %s: wrong number of arguments\n", name.c_str());
        return 2;
    }
    std::string error;
    int code = 2;
    if (name == "drs-list")
        code = drs_list(a, out, error);
    else if (name == "drs-extract")
        code = drs_extract(a, error);
    else if (name == "drs-build")
        code = drs_build(a, error);
    else if (name == "slp-info")
        code = slp_info(a, out, error);
    else if (name == "crc32")
        code = crc32(a, out, error);
    else
        error = "not available yet in this build";
    if (code != 0) std::fprintf(err, "tarnholt-tool %s: %s\n", name.c_str(), error.c_str());
    return code;
}
