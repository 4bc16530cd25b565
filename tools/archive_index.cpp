/*
 * Reads the directory in two levels: the fixed header gives the number of type records, and each
 * record points to a table of entries, which are copied out with that record's tag.
 */
#include "tools/archive_index.h"

#include "Engine/foundation/byte_io.h"

bool read_archive_index(const std::vector<uint8_t>& file, std::vector<Archive_Index_Entry>& out, std::string& error) {
    out.clear();
    Byte_Reader r(file.data(), file.size());
    if (file.size() < 84) {
        error = "shorter than the 84-byte archive header";
        return false;
    }
    r.seek(76);
    const int32_t types = r.i32();
    const int32_t directory = r.i32();
    // Dividing instead of multiplying keeps a huge count from overflowing: a directory size of 108
    // leaves room for (108 - 84) / 12 = 2 type records.
    if (directory < 84 || size_t(directory) > file.size() || types < 0 || size_t(types) > (size_t(directory) - 84) / 12) {
        error = "bad directory size or type count";
        return false;
    }
    for (int32_t t = 0; t < types; ++t) {
        r.seek(84 + 12 * size_t(t));
        const uint32_t tag = r.u32();
        const uint32_t table = r.u32();
        const int32_t count = r.i32();
        if (count < 0 || table > uint32_t(directory) || size_t(count) > (size_t(directory) - table) / 12) {
            error = "type record " + std::to_string(t) + " points outside the directory";
            return false;
        }
        Byte_Reader e(file.data(), file.size());
        e.seek(table);
        for (int32_t i = 0; i < count; ++i) {
            Archive_Index_Entry x;
            x.type = tag;
            x.number = e.u32();
            x.offset = e.u32();
            const int32_t size = e.i32();
            // The offset is tested first, so the subtraction cannot wrap. A failure here leaves
            // earlier entries in out, so callers must go by the return value.
            if (size < 0 || x.offset > file.size() || uint32_t(size) > file.size() - x.offset) {
                error = "entry " + std::to_string(x.number) + " lies outside the file";
                return false;
            }
            x.size = uint32_t(size);
            out.push_back(x);
        }
    }
    return true;
}
