// Colour records and pictures in saved data, through the save stream.
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/graphics/bitmap.h"
#include "Engine/graphics/color_remap.h"

VOK_Color_Remap::VOK_Color_Remap(int stream) {
    uint8_t rec[36];
    VOK_Save_Stream::read(stream, rec, sizeof rec);
    Byte_Reader r(rec, sizeof rec);
    id = r.i32();
    player_colour = r.i32();
    outline_colour = r.i32();
    third = r.i32();
    fourth = r.i32();
    map_colour = r.i32();
    sixth = r.i32();
    seventh = r.i32();
    kind = r.i32();
    further[0] = further[1] = 0;
    for (uint8_t& b : bytes)
        b = 0;
    if (id == 10) {
        // The shadow table is never stored: it comes from its own file.
        table_storage_ = std::make_unique<uint8_t[]>(256);
        table = table_storage_.get();
        read_shadow_table(table);
    }
}

void VOK_Color_Remap::save(int stream) const {
    Byte_Writer w;
    w.i32(id);
    w.i32(player_colour);
    w.i32(outline_colour);
    w.i32(third);
    w.i32(fourth);
    w.i32(map_colour);
    w.i32(sixth);
    w.i32(seventh);
    w.i32(kind);
    VOK_Save_Stream::write(stream, w.data().data(), static_cast<int>(w.size()));
}

std::unique_ptr<VOK_Bitmap> VOK_Bitmap::load_from_stream(int stream, int transparency_flag) {
    // The stream's error flag is process-wide: watch it from a clean start, and leave it set
    // afterwards if it was set before.
    const int earlier = VOK_Save_Stream::read_error;
    VOK_Save_Stream::read_error = 0;
    auto bmp = read_record(
        [stream](void* p, size_t n) {
            VOK_Save_Stream::read(stream, p, static_cast<int>(n));
            return VOK_Save_Stream::read_error == 0;
        },
        transparency_flag);
    VOK_Save_Stream::read_error |= earlier;
    return bmp;
}

void VOK_Bitmap::save(int stream) const {
    write_record(
        [stream](const void* p, size_t n) { VOK_Save_Stream::write(stream, p, static_cast<int>(n)); });
}
