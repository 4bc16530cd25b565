#include "tools/data_world.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/map/map.h"
#include "Game/units/morak_civilization.h"
#include "Game/world/morak_map.h"
#include "Game/world/morak_map_generator.h"

namespace {

struct Data_World : MORAK_World {
    Data_World() {
        civilization_stream_maker = morak_make_civilization_stream;
        civilization_text_maker = morak_make_civilization_text;
    }
};

} // namespace

std::unique_ptr<MORAK_World> load_data_world(const std::string& path, MORAK_Map** map, std::string& error) {
    auto w = std::make_unique<Data_World>();
    if (!w->load_data_file(path.c_str(), nullptr, nullptr)) {
        error = path + ": " + w->data_file_error();
        return nullptr;
    }
    if (w->civilization_count() < 1) {
        error = path + ": the data file has no civilization";
        return nullptr;
    }
    if (!use_game_map(*w, map, error)) {
        error = path + ": " + error;
        return nullptr;
    }
    return w;
}

bool use_game_map(VOK_Game_World& w, MORAK_Map** map, std::string& error) {
    auto m = std::make_unique<MORAK_Map>();
    if (w.map) {
        Byte_Writer block;
        w.map->write_block(block);
        Byte_Reader reader(block.data().data(), block.size());
        if (!m->read_block(reader)) {
            error = "the map block is refused";
            return false;
        }
    }
    // The numeric map definitions come along, varied by the game's generator.
    if (w.map && w.map->generator)
        m->generator = MORAK_Random_Map_Generator::from_engine(std::move(*w.map->generator));
    m->terrain_count = map_terrain_count;
    for (int t = 0; t < map_terrain_count; ++t)
        m->terrains[t].enabled = 1;
    if (map) *map = m.get();
    w.map = std::move(m);
    return true;
}
