/*
 * Prepares a world's map for play by replacing the map object, loading its ground tables and
 * giving the players visibility maps. The replacement carries the old map over by writing its
 * block to memory and reading it back into the new class. Visibility maps are built on the map the
 * world holds at that moment, so the replacement has to come first.
 */
#include "Game/world/game_map_install.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Game/world/morak_map.h"
#include "Game/world/morak_map_generator.h"

// The world's map is exchanged only at the end, so a refused block leaves the old one in place.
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
    // Taken before the move empties `m`; the world owns the map, and the caller only borrows it.
    if (map) *map = m.get();
    w.map = std::move(m);
    return true;
}

bool morak_load_ground_pictures(VOK_Map& map, const std::string& folder, std::string& error) {
    if (!map.read_terrain_table((folder + "terrain.txt").c_str())) {
        error = "cannot read " + folder + "terrain.txt";
        return false;
    }
    map.read_border_table((folder + "border.txt").c_str());
    map.load_terrain_shapes(nullptr, 0);
    map.load_border_shapes(nullptr, 0);
    // The tile geometry is the data file's (the content's pictures are 96 x 48 tiles).
    map.compute_screen_positions();
    return true;
}

int morak_give_visible_maps(VOK_Game_World& w, bool count_standing_sight) {
    if (!w.map) return 0;
    int made = 0;
    for (int pn = 0; pn < w.player_count(); ++pn) {
        VOK_Player* p = w.get_player(pn);
        // Players who already have a map are skipped, so a second call does not count their
        // objects' sight twice.
        if (!p || p->visible_map) continue;
        p->owned_visible_map = std::make_unique<VOK_Player_Visible_Map>(w.map.get(), p);
        p->visible_map = p->owned_visible_map.get();
        ++made;
        if (!count_standing_sight || !p->objects) continue;
        // In list order, as placing would have counted it: what stands on a tile and lives sees.
        for (VOK_Static_Object* o : p->objects->entries)
            if (o && o->owner == p && o->get_tile() && o->state == 2) o->add_sight(p, 0, -1, 0);
    }
    return made;
}
