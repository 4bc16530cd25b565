#pragma once
// A small world for the tests and benchmarks of the computer player's target search and landing
// points: player 1, a computer player, is the enemy of player 2 and the ally of player 3; the path
// questions are answered by a stub.
#include "Engine/data/master_combat_object.h"
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/moving_object.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/world/world_settings.h"
#include "Engine/world/world_test_support.h"
#include "Game/ai/morak_inf_ai_module.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/units/master_types.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"
#include "Platform/clock.h"

#include <memory>
#include <set>
#include <vector>

namespace ai_targets_test {

// Path answers chosen by the test: which targets a route reaches, which tiles, the walls in the way;
// the targets tried and the avoid areas given are recorded.
struct Stub_Paths : MORAK_Target_Paths {
    std::set<int32_t> reachable, by_transport, reachable_tiles;
    std::vector<int32_t> walls;
    std::vector<int32_t> tried;
    std::vector<MORAK_Avoid_Area> avoid_seen;
    int reach(VOK_Moving_Object*, VOK_Static_Object* target, float,
              const std::vector<MORAK_Avoid_Area>& avoid) override {
        tried.push_back(target->id);
        if (!avoid.empty()) avoid_seen = avoid;
        return reachable.count(target->id) ? 1 : 0;
    }
    int transport_reach(VOK_Moving_Object*, VOK_Static_Object* target, float) override {
        return by_transport.count(target->id) ? 1 : 0;
    }
    int find_obstacles(VOK_Moving_Object*, VOK_Static_Object*, float, int, const std::vector<int32_t>&,
                       std::vector<int32_t>& out) override {
        out = walls;
        return out.empty() ? 0 : 1;
    }
    int reach_tile(VOK_Moving_Object*, int x, int y) override {
        return reachable_tiles.count(y * 1000 + x) ? 1 : 0;
    }
    int reach_near_tile(VOK_Moving_Object* unit, int x, int y) override { return reach_tile(unit, x, y); }
};

constexpr int16_t type_soldier = 20, type_boat = 21, type_house = 70, type_sound = 104, type_relic_cart = 276,
                  type_wall = 72, type_tower = 79, type_carrier = 22;

// A 24 x 24 blank map of three players: player 1 a computer player, player 2 its enemy, player 3 its
// ally. Everyone knows soldiers (class 11, range 1), boats (water units), houses, walls (class 6),
// towers (buildings of range 6), type 104 and type 276.
struct Target_Game {
    std::vector<std::unique_ptr<VOK_Player_Visible_Map>> sight;
    MORAK_World world;
    Stub_Paths paths;
    MORAK_Target_Group group;

    Target_Game() {
        world_test::fill_definitions(world);
        // Table 1 walks on land (terrains 0 and 2), table 2 swims (1 and 2).
        std::vector<float> land(32, 0.0f), water(32, 0.0f);
        land[0] = land[2] = 1.0f;
        water[1] = water[2] = 1.0f;
        world.terrain_restrictions = {std::vector<float>(32, 1.0f), land, water};
        VOK_World_Settings settings;
        settings.map_width = settings.map_height = 24;
        settings.player_count = 3;
        if (!world.new_blank_map_game(settings, 5)) return;
        world.game_state = 0;
        for (int i = 1; i <= 3; ++i) {
            give_types(player(i));
            player(i)->start_computer_player(i == 1, "b", "c", "r");
        }
        player(1)->set_diplomacy_stance(2, 3);
        player(2)->set_diplomacy_stance(1, 3);
        player(1)->set_diplomacy_stance(3, 0);
        player(3)->set_diplomacy_stance(1, 0);
        for (int t = 0; t < 4; ++t)
            world.map->terrains[t].enabled = 1;
        if (!player(1)->visible_map) {
            sight.push_back(std::make_unique<VOK_Player_Visible_Map>(world.map.get(), player(1)));
            player(1)->visible_map = sight.back().get();
        }
        player(1)->visible_map->add_sight_rect(0, 0, 23, 23, 1);
        info().read_map_size();
        info().set_target_paths(&paths);
        ready = true;
    }
    bool ready = false;
    static void give_types(MORAK_Player* p) {
        p->master_types.resize(300);
        auto unit = [&](int16_t id, int16_t object_class, uint8_t code, int16_t hp, float range,
                        int16_t table) {
            auto t = objects_test::zero_type<MORAK_Master_Combat_Object>(id, code, hp);
            t->object_class = object_class;
            t->size_x = t->size_y = 0.25f;
            t->missile_type_id = -1;
            t->default_task = -1;
            t->max_range = range;
            t->reload_time = 2.0f;
            t->speed = 1.0f;
            t->terrain_restriction = table;
            t->attacks = {{4, 6}};
            t->armors = {{4, 0}};
            p->master_types[static_cast<size_t>(id)] = std::move(t);
        };
        unit(type_soldier, 11, 70, 40, 1.0f, 1);
        unit(type_boat, 13, 70, 60, 3.0f, 2);
        p->master_types[type_boat]->placement_byte = 2; // a water unit
        unit(type_carrier, 20, 70, 60, 0.0f, 2);
        p->master_types[type_carrier]->placement_byte = 2;
        unit(type_house, 9, 80, 120, 0.0f, 0);
        unit(type_sound, 3, 70, 100, 0.0f, 1);
        unit(type_relic_cart, 12, 70, 100, 0.0f, 1);
        unit(type_wall, 6, 80, 200, 0.0f, 0);
        unit(type_tower, 9, 80, 300, 6.0f, 0);
    }
    MORAK_Player* player(int n) { return dynamic_cast<MORAK_Player*>(world.get_player(n)); }
    MORAK_InfAIModule& info() { return player(1)->playerAI->information; }
    // A strait across the map: land west of x = 8 and east of x = 14, beaches on those columns, water
    // between them.
    VOK_Map& paint_strait() {
        VOK_Map& map = *world.map;
        for (int y = 0; y < map.height; ++y)
            for (int x = 0; x < map.width; ++x)
                map.tiles[static_cast<size_t>(y * map.width + x)].terrain =
                    static_cast<uint8_t>(x == 8 || x == 14 ? 2 : x > 8 && x < 14 ? 1 : 0);
        return map;
    }
    VOK_Static_Object* make(int owner, int16_t type, float x, float y) {
        VOK_Static_Object* o = player(owner)->make_object(type, x, y, 0.0f, 1);
        if (o && o->state != 2) o->set_state(2);
        return o;
    }
    // An object of another player, seen and remembered.
    int32_t enemy(int owner, int16_t type, float x, float y) {
        VOK_Static_Object* o = make(owner, type, x, y);
        info().remember_object(o, 0);
        return o->id;
    }
    void soldiers(int count, float x, float y) {
        for (int i = 0; i < count; ++i)
            group.members.push_back(make(1, type_soldier, x + static_cast<float>(i), y)->id);
    }
    int32_t evaluate(int target, int transport = 0, int* same_zone = nullptr,
                     int* needs_transport = nullptr) {
        return info().evaluate_targets(target, group, timeGetTime(), same_zone, 0, transport,
                                       needs_transport);
    }
};

} // namespace ai_targets_test
