#include "tools/content_output.h"

#include "Engine/foundation/byte_io.h"
#include "tools/id_table.h"
#include "tools/text_util.h"

#include <algorithm>

bool write_archive_file(const std::string& path, const std::vector<Archive_Resource>& resources,
                        std::string& error) {
    std::map<uint32_t, std::map<uint32_t, const Archive_Resource*>> types;
    for (const Archive_Resource& r : resources) {
        auto [at, added] = types[r.type].emplace(r.number, &r);
        if (!added) {
            error = "'" + resource_type_name(r.type) + "' " + std::to_string(r.number) + " is given twice";
            return false;
        }
    }
    size_t directory = 84 + 12 * types.size();
    for (const auto& [tag, entries] : types)
        directory += 12 * entries.size();

    Byte_Writer w;
    w.text("Tarnholt resource archive", 60);
    w.bytes("1.00", 4);
    w.text("tkvf", 12);
    w.i32(int32_t(types.size()));
    w.i32(int32_t(directory));
    size_t table = 84 + 12 * types.size();
    for (const auto& [tag, entries] : types) {
        w.u32(tag);
        w.u32(uint32_t(table));
        w.i32(int32_t(entries.size()));
        table += 12 * entries.size();
    }
    size_t data = directory;
    for (const auto& [tag, entries] : types)
        for (const auto& [number, r] : entries) {
            w.u32(number);
            w.u32(uint32_t(data));
            w.i32(int32_t(r->data.size()));
            data += r->data.size();
        }
    for (const auto& [tag, entries] : types)
        for (const auto& [number, r] : entries)
            w.bytes(r->data.data(), r->data.size());
    if (w.size() > 0x7FFFFFFF) {
        error = "archive larger than 2 GB";
        return false;
    }
    if (!write_file(path, w.data())) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool write_language_file(const std::string& path, const std::map<uint32_t, std::string>& strings,
                         std::string& error) {
    Byte_Writer w;
    w.bytes("TSTR", 4);
    w.u32(1);
    w.u32(uint32_t(strings.size()));
    for (const auto& [number, text] : strings) {
        w.u32(number);
        w.u32(uint32_t(text.size()));
        w.bytes(text.data(), text.size());
    }
    if (!write_file(path, w.data())) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
