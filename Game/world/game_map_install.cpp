#include "Game/world/game_map_install.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/map/map.h"
#include "Engine/world/game_world.h"
#include "Game/world/morak_map.h"
#include "Game/world/morak_map_generator.h"

bool morak_install_game_map(VOK_Game_World& w, MORAK_Map** map, std::string& error) {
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
