// The translucency tables' cache file, written and read through the save stream: the float 1.0,
// then the 20 levels of 256 rows of 256 bytes.
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/graphics/draw_area.h"
#include "Platform/file.h"

#include <climits>

namespace {
constexpr int blend_table_bytes = 20 * 256 * 256;
}

bool VOK_Draw_Area::load_translucency_tables(const char* file_name) {
    blend_tables.clear();
    blend_file_name = file_name ? file_name : "";
    if (blend_file_name.empty()) return false;
    return read_translucency_tables(VOK_Save_Stream::open(blend_file_name.c_str(), plat_o_rdonly));
}

bool VOK_Draw_Area::load_translucency_tables_from(const uint8_t* data, size_t size) {
    blend_tables.clear();
    if (size > static_cast<size_t>(INT_MAX)) return false; // no cache we write is this large
    return read_translucency_tables(VOK_Save_Stream::open_memory(data, static_cast<int>(size)));
}

bool VOK_Draw_Area::read_translucency_tables(int fd) {
    if (fd < 0) return false;
    uint8_t one[4];
    std::vector<uint8_t> tables(blend_table_bytes);
    VOK_Save_Stream::read(fd, one, 4); // the leading float is not used
    VOK_Save_Stream::read(fd, tables.data(), blend_table_bytes);
    bool ok = VOK_Save_Stream::read_error == 0;
    if (ok) {
        // Exactly the tables: a file that holds more is not one we wrote.
        uint8_t extra;
        VOK_Save_Stream::read(fd, &extra, 1);
        ok = VOK_Save_Stream::read_error != 0;
    }
    VOK_Save_Stream::close(fd);
    if (!ok) return false; // built and written again on the first translucent draw
    blend_tables = std::move(tables);
    return true;
}

void VOK_Draw_Area::write_translucency_tables() {
    if (blend_file_name.empty() || blend_tables.size() != static_cast<size_t>(blend_table_bytes)) return;
    const int saved_error = VOK_Save_Stream::write_error;
    VOK_Save_Stream::write_error = 0;
    const int fd =
        VOK_Save_Stream::create(blend_file_name.c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    if (fd >= 0) {
        Byte_Writer head;
        head.f32(1.0f);
        VOK_Save_Stream::write(fd, head.data().data(), static_cast<int>(head.size()));
        VOK_Save_Stream::write(fd, blend_tables.data(), blend_table_bytes);
        // A cache that could not be written whole never takes the old one's place.
        VOK_Save_Stream::close(fd);
    }
    VOK_Save_Stream::write_error = saved_error;
}
