#include "tools/tool_commands.h"

#include "tools/archive_index.h"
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
    if (s.empty() || s.size() > 4)
        return false;
    std::string t = s;
    t.resize(4, ' ');
    tag = 0;
    for (char c : t)
        tag = (tag << 8) | uint8_t(c);
    return true;
}

std::string type_text(uint32_t tag) { return resource_type_name(tag); }

int drs_list(const std::vector<std::string>& a, FILE* out, std::string& error) {
    std::vector<uint8_t> file;
    if (!read_file(a[0], file)) {
        error = "cannot read " + a[0];
        return 1;
    }
    std::vector<Archive_Index_Entry> entries;
    if (!read_archive_index(file, entries, error)) {
        error = a[0] + ": " + error;
        return 1;
    }
    for (const Archive_Index_Entry& e : entries)
        std::fprintf(out, "%s %u %u\n", type_text(e.type).c_str(), e.number, e.size);
    return 0;
}

int drs_extract(const std::vector<std::string>& a, std::string& error) {
    uint32_t tag = 0, number = 0;
    if (!parse_type(a[1], tag) || !parse_u32(a[2], number)) {
        error = "expected a type of 1 to 4 characters and an unsigned number";
        return 2;
    }
    std::vector<uint8_t> file;
    if (!read_file(a[0], file)) {
        error = "cannot read " + a[0];
        return 1;
    }
    std::vector<Archive_Index_Entry> entries;
    if (!read_archive_index(file, entries, error)) {
        error = a[0] + ": " + error;
        return 1;
    }
    for (const Archive_Index_Entry& e : entries)
        if (e.type == tag && e.number == number) {
            if (!write_file(a[3], file.data() + e.offset, e.size)) {
                error = "cannot write " + a[3];
                return 1;
            }
            return 0;
        }
    error = "'" + type_text(tag) + "' " + std::to_string(number) + " is not in " + a[0];
    return 1;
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
        if (w.empty())
            continue;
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
    if (!write_archive_file(a[0], resources, error))
        return 1;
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
        std::fprintf(out, "%zu %d %d %d %d\n", i, frames[i].width, frames[i].height, frames[i].hot_x, frames[i].hot_y);
    return 0;
}

} // namespace

int run_tool(const std::vector<std::string>& args, FILE* in, FILE* out, FILE* err) {
    (void)in;
    struct Command {
        size_t min_args, max_args;
    };
    static const std::map<std::string, Command> commands = {
        {"stream-pack", {1, 5}}, {"stream-unpack", {1, 3}}, {"drs-list", {1, 1}}, {"drs-extract", {4, 4}},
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
    else
        error = "not available yet in this build";
    if (code != 0)
        std::fprintf(err, "tarnholt-tool %s: %s\n", name.c_str(), error.c_str());
    return code;
}
