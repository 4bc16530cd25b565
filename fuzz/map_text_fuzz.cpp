// Reads arbitrary text as the map's three development tables (the first byte picks one) and then
// writes the map block: names stay within their fields, counts within the tables.
#include "Engine/foundation/byte_io.h"
#include "Engine/map/map.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    VOK_Map map;
    std::string messages;
    switch (data[0] % 3) {
    case 0:
        map.read_terrain_table_text(text, &messages);
        break;
    case 1:
        map.read_border_table_text(text, &messages);
        break;
    default:
        for (VOK_Terrain_Type& t : map.terrains)
            t.enabled = 1;
        map.read_terrain_object_table_text(text, &messages);
        break;
    }
    for (const VOK_Terrain_Type& t : map.terrains)
        if (t.object_count < 0 || t.object_count > terrain_object_limit || t.name[16] != 0 ||
            t.shape_file[16] != 0 || t.substitute < -1 || t.substitute >= map_terrain_count)
            std::abort();
    for (const VOK_Border_Type& b : map.borders)
        if (b.name[12] != 0 || b.shape_file[12] != 0) std::abort();
    if (map.terrain_count < 0 || map.terrain_count > map_terrain_count || map.border_count < 0 ||
        map.border_count > map_border_count)
        std::abort();
    Byte_Writer block;
    map.write_block(block);
    if (block.size() != size_t(map_block_size)) std::abort();
    // What the tables gave must pass the block reader's checks.
    VOK_Map back;
    Byte_Reader in(block.data().data(), block.size());
    if (!back.read_block(in)) std::abort();
    return 0;
}
