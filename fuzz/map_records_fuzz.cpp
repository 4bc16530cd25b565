// Reads arbitrary bytes as each of the map's records: the first byte picks the record, the rest is
// the record. Whatever a reader accepts must write back to the same bytes it read (the records have
// no slack) and must leave a map whose grid, footprints and visibility answer without faults.
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/record_io.h"
#include "Engine/map/map.h"
#include "Engine/map/tile_object_index.h"
#include "Engine/map/visible_map.h"
#include "Engine/map/zone_map.h"
#include "Engine/randommap/random_map_generator.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void same_or_abort(const uint8_t* data, size_t used, const Byte_Writer& again) {
    if (again.size() != used || std::memcmp(again.data().data(), data, used) != 0) std::abort();
}

// Walks what a loaded grid offers, so that a bad value left behind shows up under the sanitizers.
void exercise(VOK_Map& m) {
    for (int y = 0; y < m.height; y += 7)
        for (int x = 0; x < m.width; x += 7) {
            int a, b, c, d;
            m.find_footprint_anchor(x, y, &a, &b);
            m.get_footprint_rect(x, y, &a, &b, &c, &d);
            m.compute_tile_shape(x, y);
            m.get_terrain(x, y);
        }
    m.fix_elevation_rect(0, 0, 5, 5, 3);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t kind = data[0] % 6;
    ++data;
    --size;
    VOK_Game_World world;
    world.players.push_back(std::make_unique<VOK_Player>(&world, 0, 1));
    world.players.push_back(std::make_unique<VOK_Player>(&world, 1, 1));
    VOK_Player& p1 = *world.players[1];
    world.map = std::make_unique<VOK_Map>();
    VOK_Map& map = *world.map;
    map.world = &world;
    map.terrain_count = map_terrain_count;
    for (VOK_Terrain_Type& t : map.terrains)
        t.enabled = 1;
    Byte_Reader reader(data, size);
    Byte_Writer again;
    switch (kind) {
    case 0: // the data-file section: block and generator definitions
        if (map.read_block(reader)) {
            // The block's run-time fields are written as zeros and sounds as their linked ids, so
            // an accepted block must come back the same from its first rewrite on.
            VOK_Record_In_Memory in(reader);
            auto g = VOK_Random_Map_Generator::VOK_Random_Map_Generator_from_stream(in);
            map.write_block(again);
            if (g) g->write(again);
            VOK_Map second;
            Byte_Reader reread(again.data().data(), again.size());
            if (!second.read_block(reread)) std::abort();
            VOK_Record_In_Memory gin(reread);
            auto g2 = VOK_Random_Map_Generator::VOK_Random_Map_Generator_from_stream(gin);
            Byte_Writer third;
            second.write_block(third);
            if (g && !g2) std::abort();
            if (g2) g2->write(third);
            if (g && third.data() != again.data()) std::abort();
        }
        break;
    case 1:
        if (map.read_game_map(reader)) {
            map.write_game_map(again);
            same_or_abort(data, reader.position(), again);
            exercise(map);
        }
        break;
    case 2:
        if (map.read_scenario_map(reader)) {
            // The third byte of each tile is ignored on reading and written as 0.
            map.write_scenario_map(again);
            VOK_Map second;
            Byte_Reader reread(again.data().data(), again.size());
            if (!second.read_scenario_map(reread)) std::abort();
            Byte_Writer third;
            second.write_scenario_map(third);
            if (third.data() != again.data()) std::abort();
            exercise(map);
        }
        break;
    case 3: { // a player's visible map, then sight over the loaded counts
        map.new_map(16, 16);
        VOK_Record_In_Memory in(reader);
        if (auto v = VOK_Player_Visible_Map::from_record(in, &world)) {
            v->write(again);
            same_or_abort(data, reader.position(), again);
            v->add_sight(3, 3, 5, 0, 1);
            v->remove_sight(12, 12, 25, 1, 1);
            v->get_visibility(15, 15);
        }
        break;
    }
    case 4: { // visible object lists
        VOK_Record_In_Memory in(reader);
        if (auto v = VOK_Visible_Object_Lists::from_record(in, &p1)) {
            v->write(again);
            same_or_abort(data, reader.position(), again);
            for (int l = -1; l <= v->list_count(); ++l)
                v->find_nearest(5, 5, 0, l, nullptr, 0);
        }
        break;
    }
    default: { // the zone map list of a 12 x 9 map
        map.new_map(12, 9);
        VOK_Record_In_Memory in(reader);
        if (auto z = VOK_Zone_Map_List::from_record(in, &map, 12, 9)) {
            z->write(again);
            same_or_abort(data, reader.position(), again);
            for (int i = 0; i < z->get_count(); ++i) {
                VOK_Zone_Map* zm = z->get_map(i);
                zm->zones_connected(zm->get_zone(11, 8), zm->get_zone(0, 0));
                zm->get_zone_size(zm->get_zone(5, 5));
                zm->find_tile_in_zone(zm->get_zone(3, 3), 3, 3, 4.5f, nullptr, nullptr);
            }
        }
        break;
    }
    }
    return 0;
}
