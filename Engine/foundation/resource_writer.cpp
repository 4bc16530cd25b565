/*
 * Collects resources in memory and lays them out as one archive. Adding records the pair in a set,
 * which catches duplicates, and the bytes in a list, whose order fixes the order of types.
 * Building groups and sorts pointers to the items, checks the sizes, then emits header, type
 * records, entry tables and data in one pass each; writing to disk builds first.
 */
#include "Engine/foundation/resource_writer.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/resource_file.h"
#include "Platform/file.h"
#include "Platform/paths.h"

#include <algorithm>

// Null data gives an empty resource whatever the size says.
bool VOK_Resource_Writer::add(uint32_t type, uint32_t number, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    return add(type, number, std::vector<uint8_t>(p, p + (p ? size : 0)));
}

bool VOK_Resource_Writer::add(uint32_t type, uint32_t number, std::vector<uint8_t> data) {
    if (!keys_.insert({type, number}).second)
        return false;
    items_.push_back({type, number, std::move(data)});
    return true;
}

bool VOK_Resource_Writer::contains(uint32_t type, uint32_t number) const {
    return keys_.count({type, number}) != 0;
}

bool VOK_Resource_Writer::build(std::vector<uint8_t>& out, const char* archive_tag,
                                const char* version) const {
    // Cleared first, so a refused build leaves out empty.
    out.clear();
    // Types in order of first appearance; each with its items sorted by number.
    std::vector<uint32_t> types;
    for (const Item& i : items_)
        if (std::find(types.begin(), types.end(), i.type) == types.end())
            types.push_back(i.type);
    std::vector<std::vector<const Item*>> groups(types.size());
    for (const Item& i : items_)
        groups[std::find(types.begin(), types.end(), i.type) - types.begin()].push_back(&i);
    // Numbers are unique within a type, so the unstable sort still gives one fixed order.
    for (auto& g : groups)
        std::sort(g.begin(), g.end(), [](const Item* a, const Item* b) { return a->number < b->number; });

    const uint64_t dir_size = RESOURCE_HEADER_SIZE + 12 * static_cast<uint64_t>(types.size()) +
                              12 * static_cast<uint64_t>(items_.size());
    uint64_t total = dir_size;
    for (const Item& i : items_) {
        if (i.data.size() > 0x7FFFFFFFu)
            return false;
        total += i.data.size();
    }
    // This bound also covers the table positions, data offsets and counts, so the 32-bit casts
    // below lose nothing.
    if (total > 0x7FFFFFFFu)
        return false;

    // The fields must add up to the header size: 60 + 4 + 11 + 1 + 4 + 4 = 84.
    Byte_Writer w;
    w.text("Tarnholt resource archive", 60);
    w.text(version ? version : "", 4);
    w.text(archive_tag ? archive_tag : "", 11); // the twelfth byte always terminates the tag
    w.u8(0);
    w.i32(static_cast<int32_t>(types.size()));
    w.i32(static_cast<int32_t>(dir_size));
    // With two types of 3 and 1 items, the tables start at 108 and 108 + 36 = 144.
    uint64_t table = RESOURCE_HEADER_SIZE + 12 * static_cast<uint64_t>(types.size());
    for (size_t t = 0; t < types.size(); ++t) {
        w.u32(types[t]);
        w.u32(static_cast<uint32_t>(table));
        w.i32(static_cast<int32_t>(groups[t].size()));
        table += 12 * static_cast<uint64_t>(groups[t].size());
    }
    uint64_t offset = dir_size;
    for (const auto& g : groups) {
        for (const Item* i : g) {
            w.u32(i->number);
            w.u32(static_cast<uint32_t>(offset));
            w.i32(static_cast<int32_t>(i->data.size()));
            offset += i->data.size();
        }
    }
    // Must walk the items in the same order as the loop above, or the stored offsets would point
    // at other data.
    for (const auto& g : groups)
        for (const Item* i : g)
            w.bytes(i->data.data(), i->data.size());
    out = w.take();
    return true;
}

bool VOK_Resource_Writer::write(const char* path, const char* archive_tag, const char* version) const {
    if (!path)
        return false;
    std::vector<uint8_t> bytes;
    // Returning here leaves an existing file at the path untouched.
    if (!build(bytes, archive_tag, version))
        return false;
    return plat_write_file_replacing(plat_path(path).c_str(), bytes.data(), bytes.size());
}
