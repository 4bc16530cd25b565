// The information module: its object memory and counts, events and sectors, resource sites, placement
// records, wall lines, goals and unit lines, its saved block (and the short block of older saved
// games) and its learning files.
#include "Game/ai/morak_inf_ai_module.h"

#include "Engine/data/data_io.h"
#include "Engine/data/data_test_support.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/sim_context.h"
#include "Engine/map/passability_map.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/world_settings.h"
#include "Engine/world/world_test_support.h"
#include "Game/ai/morak_learning_file.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"
#include "Platform/paths.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

namespace morak_inf_ai_module_tests {

// A 16 x 16 blank-map game of three players; player 2 is a computer player.
struct Info_Game {
    // The types outlive the world, whose objects use them until it is gone.
    std::vector<std::unique_ptr<VOK_Master_Static_Object>> types;
    MORAK_World world;

    Info_Game() {
        world_test::fill_definitions(world);
        VOK_World_Settings settings;
        settings.map_width = settings.map_height = 16;
        settings.player_count = 3;
        EXPECT_TRUE(world.new_blank_map_game(settings, 5));
        world.game_state = 0;
        for (int i = 1; i <= 3; ++i)
            player(i)->start_computer_player(i == 2, "b", "c", "r");
        player(2)->set_diplomacy_stance(1, 3);
        player(2)->set_diplomacy_stance(3, 3);
        info().read_map_size();
    }
    MORAK_Player* player(int n) { return dynamic_cast<MORAK_Player*>(world.get_player(n)); }
    MORAK_PlayerAI& ai() { return *player(2)->playerAI; }
    MORAK_InfAIModule& info() { return ai().information; }
    VOK_Master_Static_Object* type(int16_t id, int16_t object_class) {
        types.push_back(world_test::make_type(id, object_class, "t"));
        return types.back().get();
    }
    VOK_Static_Object* add(int owner, VOK_Master_Static_Object* t, float x, float y) {
        return world_test::add_object(world, world.get_player(owner), t, x, y);
    }
};

std::vector<uint8_t> saved_info(const MORAK_InfAIModule& m) {
    return data_test::bytes_of([&](VOK_Data_Out& out) { m.save(out); });
}

bool load_info(MORAK_InfAIModule& m, const std::vector<uint8_t>& bytes, size_t length) {
    Byte_Reader r(bytes.data(), length);
    VOK_Memory_In in(r);
    return m.load(in) && r.remaining() == 0;
}

VOK_Wall_Run_List run_list(std::initializer_list<VOK_Wall_Run> list) {
    VOK_Wall_Run_List l;
    l.runs = list;
    l.count = static_cast<int32_t>(l.runs.size());
    return l;
}

} // namespace morak_inf_ai_module_tests
using namespace morak_inf_ai_module_tests;

TEST(MorakInfAIModule, CategoriesAndPlacementCategories) {
    struct Case {
        int type, object_class, category;
    };
    const Case categories[] = {
        {323, 7, 0},   {84, 7, 20},  {530, 7, 20},   {1479, 12, 39}, {1010, 12, 85},
        {636, 12, 86}, {500, 8, 35}, {500, 50, 33},  {500, 51, 33},  {500, 58, 34},
        {33, 12, -1},  {-5, 12, -1}, {1600, 12, -1},
    };
    for (const Case& c : categories)
        EXPECT_EQ(MORAK_InfAIModule::get_category(c.type, c.object_class), c.category)
            << c.type << " " << c.object_class;
    struct Placement {
        int type, power, category;
    };
    const Placement placements[] = {{323, 0, 1},  {319, 0, 2},  {236, 0, 3},  {195, 0, 4},
                                    {999, 0, 5},  {999, 1, 16}, {276, 1, 6},  {45, 0, 7},
                                    {50, 0, 8},   {109, 0, 9},  {70, 0, 10},  {562, 0, 11},
                                    {598, 0, 12}, {584, 0, 13}, {335, 0, 14}, {12, 0, 15}};
    for (const Placement& c : placements)
        EXPECT_EQ(MORAK_InfAIModule::get_placement_category(c.type, c.power), c.category) << c.type;
}

// Footprints: a whole radius reaches one tile less on the high sides than a radius with a fraction.
TEST(MorakInfAIModule, FootprintsAndPlacementRecords) {
    struct Case {
        float x, y, radius;
        int x0, y0, x1, y1;
    };
    const Case cases[] = {{10.5f, 10.5f, 1.5f, 9, 9, 11, 11},
                          {10.0f, 10.0f, 1.0f, 9, 9, 10, 10},
                          {10.9f, 3.2f, 2.0f, 8, 1, 11, 4},
                          {5.5f, 5.5f, 0.5f, 5, 5, 5, 5}};
    for (const Case& c : cases) {
        int x0, y0, x1, y1;
        MORAK_InfAIModule::get_footprint(c.x, c.y, c.radius, x0, y0, x1, y1);
        EXPECT_EQ((std::vector<int>{x0, y0, x1, y1}), (std::vector<int>{c.x0, c.y0, c.x1, c.y1})) << c.radius;
    }
    Info_Game g;
    MORAK_InfAIModule& m = g.info();
    // Same type and tile: the state changes in place; the 201st record doubles the array.
    EXPECT_EQ(m.set_placement_record(30, 4, 4, 0), 1);
    EXPECT_EQ(m.set_placement_record(30, 4, 4, 1), 1);
    EXPECT_EQ(m.placement_records()[0].state, 1);
    EXPECT_EQ(m.placement_records()[1].type, -1);
    EXPECT_EQ(m.placed_near(30, 6, 2, 2), 1);
    EXPECT_EQ(m.placed_near(30, 7, 4, 2), 0);
    EXPECT_EQ(m.placed_near(31, 4, 4, 2), 0);
    for (int i = 1; i < 201; ++i)
        m.set_placement_record(40, i % 200, i / 200, 2);
    EXPECT_EQ(m.placement_records().size(), 400u);
    EXPECT_EQ(m.placement_records()[200].type, 40);
    EXPECT_EQ(m.placement_records()[201].state, 2); // new free records take the given state
    // State 3 frees the record; an unknown one answers the record count.
    EXPECT_EQ(m.update_placement_record(30, 4, 4, 3), 0);
    EXPECT_EQ(m.placement_records()[0].type, -1);
    EXPECT_EQ(m.update_placement_record(30, 4, 4, 1), 400);
}

// Remembering the same object twice keeps one record and one id per list; a new master type of
// another category moves one count of the owner; resource objects become sites.
TEST(MorakInfAIModule, RememberingObjectsKeepsOneRecordAndCountsByCategory) {
    Info_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    MORAK_InfAIModule& m = g.info();
    VOK_Static_Object* soldier = g.add(1, g.type(176, 12), 5.0f, 6.0f);
    EXPECT_EQ(m.remember_object(soldier, 0), 1);
    EXPECT_EQ(m.remember_object(soldier, 0), 1);
    EXPECT_EQ(std::count_if(m.seen_records().begin(), m.seen_records().end(),
                            [](const MORAK_Seen_Record& r) { return r.used(); }),
              1);
    EXPECT_EQ(m.seen_ids().count(), 1);
    EXPECT_EQ(m.unit_ids().count(), 1);
    EXPECT_EQ(m.get_player_category_count(1, 176), 1);
    EXPECT_EQ(m.get_other_object_count(1), 1);
    // Upgraded to a type of category 41: the count moves.
    soldier->master = g.type(182, 12);
    m.remember_object(soldier, 0);
    EXPECT_EQ(m.get_player_category_count(1, 176), 0);
    EXPECT_EQ(m.get_player_category_count(1, 182), 1);
    EXPECT_EQ(m.get_player_category_count(9, 182), -1);
    EXPECT_EQ(m.get_player_category_count(1, 33), -1);
    // Not of interest: a class-2 object. Special: class 26. A metal mine: a site, found (no main
    // building).
    EXPECT_EQ(m.remember_object(g.add(0, g.type(600, 2), 1.0f, 1.0f), 0), 0);
    VOK_Static_Object* relic = g.add(0, g.type(601, 26), 2.0f, 2.0f);
    EXPECT_EQ(m.remember_object(relic, 0), 1);
    EXPECT_EQ(m.special_ids().contains(relic->id), 1);
    EXPECT_EQ(m.resource_found(2), 0);
    VOK_Static_Object* mine = g.add(0, g.type(602, 30), 9.0f, 9.0f);
    m.remember_object(mine, 0);
    ASSERT_EQ(m.site_count(2), 1);
    EXPECT_EQ(m.site(2, 0)->id, mine->id);
    EXPECT_EQ(m.site(2, 0)->drop_distance, 255); // no drop site: the largest distances
    EXPECT_EQ(m.site(2, 0)->weighted_distance, 510);
    EXPECT_EQ(m.resource_found(2), 1);
    EXPECT_EQ(m.dropsite_min_distance(2), 255);
    // A hold of 3 set and found; an unknown site is not.
    EXPECT_EQ(m.set_site_hold(2, mine->id, 3), 1);
    EXPECT_EQ(m.site(2, 0)->hold, 3);
    EXPECT_EQ(m.set_site_hold(2, 12345, 3), 0);
    // A building of player 1 and the recount keeps only what was seen recently enough.
    VOK_Static_Object* tower = g.add(1, g.type(79, 9), 12.0f, 12.0f);
    m.write_seen_record(tower->id, 79, 9, 12, 12, 0, 1, 100, 0, 0, 5.0f, 2.0f, 7.0f, tower);
    EXPECT_EQ(m.get_building_count(1), 1);
    EXPECT_EQ(m.get_basic_building_count(1), 1);
    m.recount_players(2, 0);
    EXPECT_EQ(m.get_building_count(1), 1);
    EXPECT_EQ(m.get_player_category_count(1, 182), 1);
    m.recount_players(2, 1);
    EXPECT_EQ(m.get_building_count(1), 0);
    EXPECT_EQ(m.count_remembered_near(1, 12, 10, 2), 1);
    EXPECT_EQ(m.count_remembered_near(1, 12, 9, 2), 0);
    EXPECT_EQ(m.count_remembered_near(-1, 12, 10, 2), 1); // player 1 is an enemy
}

// Sites near an attacked unit are in danger, unless the attack came near the main building from
// something other than a tower-like building; covering enemies are those whose range reaches.
TEST(MorakInfAIModule, AttacksMarkNearbySitesAndCoveringEnemies) {
    Info_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    MORAK_InfAIModule& m = g.info();
    g.world.world_time = 5000;
    VOK_Static_Object* hall = g.add(2, g.type(109, 7), 2.0f, 2.0f);
    m.object_gained(hall);
    VOK_Static_Object* near_site = g.add(0, g.type(602, 30), 4.0f, 3.0f);
    VOK_Static_Object* far_site = g.add(0, g.type(603, 31), 13.0f, 13.0f);
    m.add_site(near_site);
    m.add_site(far_site);
    VOK_Static_Object* worker = g.add(2, g.type(83, 4), 4.0f, 4.0f);
    VOK_Static_Object* raider = g.add(1, g.type(176, 12), 5.0f, 5.0f);
    VOK_Static_Object* tower = g.add(1, g.type(79, 9), 9.0f, 9.0f);
    m.note_site_attack(worker->id, raider->id); // near the main building, not a tower: ignored
    EXPECT_EQ(m.site(2, 0)->danger_time, -1);
    m.note_site_attack(worker->id, tower->id);
    EXPECT_EQ(m.site(2, 0)->danger_time, 5000);
    EXPECT_EQ(m.site(1, 0)->danger_time, -1); // 9 tiles away
    worker->x = worker->y = 12.0f;            // far from the town: any attacker counts
    g.world.world_time = 6000;
    m.note_site_attack(worker->id, raider->id);
    EXPECT_EQ(m.site(1, 0)->danger_time, 6000);
    EXPECT_EQ(m.site(2, 0)->danger_time, 5000);
    // Covering: the tower's range 7 misses (4, 4) (7.07 away) and reaches (5, 5); the raider's 2
    // reaches both.
    tower->hit_points = raider->hit_points = 50.0f;
    m.write_seen_record(tower->id, 79, 9, 9, 9, 0, 1, 100, 0, 0, 5.0f, 2.0f, 7.0f, tower);
    m.write_seen_record(raider->id, 176, 12, 5, 5, 0, 1, 100, 0, 0, 5.0f, 2.0f, 2.0f, raider);
    VOK_Growable_Array covering;
    covering.add(99);
    m.collect_covering_enemies(4.0f, 4.0f, covering);
    EXPECT_EQ(covering.items(), (std::vector<int32_t>{raider->id}));
    m.collect_covering_enemies(5.0f, 5.0f, covering);
    EXPECT_EQ(covering.items(), (std::vector<int32_t>{tower->id, raider->id}));
    tower->hit_points = 0.0f;
    m.collect_covering_enemies(5.0f, 5.0f, covering);
    EXPECT_EQ(covering.items(), (std::vector<int32_t>{raider->id}));
}

// Resources found near the town: a later, larger camp distance turns the flag on, never off. Forage
// is too far until a forage site lies within 10 of a drop site.
TEST(MorakInfAIModule, ResourcesFoundAndForageDistance) {
    Info_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    MORAK_InfAIModule& m = g.info();
    g.ai().tactical.set_strategic_number(86, 5);
    m.object_gained(g.add(2, g.type(109, 7), 2.0f, 2.0f));
    m.remember_object(g.add(0, g.type(602, 30), 12.0f, 12.0f), 0);
    EXPECT_EQ(m.resource_found(2), 0);
    EXPECT_EQ(m.site(2, 0)->drop_distance, 14); // the main building takes metal
    g.ai().tactical.set_strategic_number(86, 20);
    EXPECT_EQ(m.resource_found(2), 1);
    g.ai().tactical.set_strategic_number(86, 1);
    EXPECT_EQ(m.resource_found(2), 1);
    EXPECT_EQ(m.resource_found(3), 0);
    m.compute_forage_too_far();
    EXPECT_EQ(m.forage_too_far(), 1);
    VOK_Static_Object* bush = g.add(0, g.type(604, 27), 13.0f, 2.0f);
    m.remember_object(bush, 0);
    m.compute_forage_too_far();
    EXPECT_EQ(m.forage_too_far(), 1); // 11 tiles from the main building
    bush->x = 12.0f;
    m.refresh_drop_distances(0);
    m.compute_forage_too_far();
    EXPECT_EQ(m.forage_too_far(), 0);
    EXPECT_EQ(m.dropsite_min_distance(0), 10);
    EXPECT_EQ(m.closest_site(0), bush->id);
}

// Drop distances look for drop sites in the site's own zone first: a nearer drop site across a
// zone border counts only when the site's zone has none.
TEST(MorakInfAIModule, DropSitesInTheSitesZoneComeFirst) {
    struct Zoned_Site : VOK_Static_Object {
        using VOK_Static_Object::VOK_Static_Object;
        int border = 8;
        int zone_at(int x, int) override { return x < border ? 1 : 2; }
    };
    Info_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    MORAK_InfAIModule& m = g.info();
    VOK_Static_Object* far_main = g.add(2, g.type(109, 7), 2.0f, 2.0f);
    VOK_Static_Object* near_main = g.add(2, g.type(109, 7), 10.0f, 10.0f);
    m.object_gained(far_main);
    m.object_gained(near_main);
    Zoned_Site site(g.type(602, 30), g.world.get_player(0), 7.0f, 7.0f, 0.0f, 0);
    int32_t drop = -1;
    EXPECT_FLOAT_EQ(m.drop_distance(&site, 1, drop), std::sqrt(50.0f));
    EXPECT_EQ(drop, far_main->id);
    site.border = 1; // the site's zone now holds no drop site: the nearest of the other zone
    EXPECT_FLOAT_EQ(m.drop_distance(&site, 1, drop), std::sqrt(18.0f));
    EXPECT_EQ(drop, near_main->id);
}

// When every record is used the next doubles the array and keeps the first ones.
TEST(MorakInfAIModule, SeenRecordsDoubleWhenFull) {
    Info_Game g;
    MORAK_InfAIModule& m = g.info();
    for (int i = 0; i < 501; ++i)
        ASSERT_NE(m.write_seen_record(100 + i, 4, 12, i % 16, 3, 0, 1, 10, 0, 0, 0, 0, 0, nullptr), nullptr);
    EXPECT_EQ(m.seen_capacity(), 1000);
    EXPECT_EQ(m.seen_records()[0].id, 100);
    EXPECT_EQ(m.seen_records()[499].id, 599);
    EXPECT_EQ(m.seen_records()[500].id, 600);
    EXPECT_FALSE(m.seen_records()[501].used());
    EXPECT_EQ(m.find_seen_record(-1), nullptr);
}

// Fights count in the sector of their centre; with all 25 records used the newest gives way.
TEST(MorakInfAIModule, EventsCountInSectorsAndTheNewestGivesWay) {
    Info_Game g;
    MORAK_InfAIModule& m = g.info();
    m.set_map_size(200, 100);
    struct Case {
        int x, y, attacking, attacked, column, row, which;
    };
    const Case cases[] = {{150, 20, 1, 2, 3, 0, 1}, {199, 99, 2, 3, 3, 3, 2}, {0, 60, 1, 3, 0, 2, -1}};
    for (const Case& c : cases) {
        m.record_point_event(0, c.x, c.y, c.attacking, c.attacked, 0, 0, 1000, -1);
        for (int which = 1; which < 3; ++which)
            EXPECT_EQ(m.sector_value(c.column, c.row, which), which == c.which ? 1 : 0) << c.x << " " << c.y;
    }
    for (int i = 3; i < 25; ++i)
        EXPECT_EQ(m.record_event(0, 1, 1, 2, 2, 1, 2, 0, 0, 5000 + static_cast<uint32_t>(i), -1), i);
    // Full: the record with the largest time (index 24) is overwritten; the others stay.
    EXPECT_EQ(m.record_event(0, 3, 3, 3, 3, 1, 2, 7, 0, 100, -1), 24);
    EXPECT_EQ(m.events()[24].value, 7);
    EXPECT_EQ(m.events()[23].time, 5023u);
    EXPECT_EQ(m.events()[0].x0, 150);
}

// Percentages, tiles left and gates of a wall line; what loading keeps.
TEST(MorakInfAIModule, WallLinesFollowProgressAndOfferGates) {
    Info_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    MORAK_InfAIModule& m = g.info();
    m.set_wall_line(0, run_list({{10, 1, 2, 3, 11, 3}}));
    EXPECT_EQ(m.get_wall_completed_percentage(0), 100); // disabled
    m.enable_wall_line(1);                              // no segments: stays disabled
    EXPECT_EQ(m.wall_line(1)->enabled, 0);
    m.enable_wall_line(0);
    EXPECT_EQ(m.get_wall_completed_percentage(0), 0);
    EXPECT_EQ(m.get_wall_invisible_percentage(0), 100);
    // Counted tiles: (unexplored, missing) for each step; the percentage that follows.
    struct Step {
        int unexplored, missing, percentage, left, segment;
    };
    const Step steps[] = {{4, 0, 60, 4, -1}, {0, 10, 0, 10, 0}, {0, 0, 100, 0, -1}};
    for (const Step& s : steps) {
        std::pair<int, int> counts{s.unexplored, s.missing};
        m.evaluate_wall_step(
            [](void* c, int, int, int, int, int* u, int* mm) {
                *u = static_cast<std::pair<int, int>*>(c)->first;
                *mm = static_cast<std::pair<int, int>*>(c)->second;
            },
            &counts);
        m.evaluate_wall_step(); // line 1: only the cursor moves
        EXPECT_EQ(m.get_wall_completed_percentage(0), s.percentage) << s.unexplored << " " << s.missing;
        EXPECT_EQ(m.get_wall_tiles_left(0), s.left);
        EXPECT_EQ(m.find_wall_segment(0), s.segment);
    }
    // A gate only on a segment for which a wall was ordered.
    float x = 0, y = 0;
    int segment = -1;
    EXPECT_EQ(m.find_gate_site(0, &segment, &x, &y, 1), -1);
    m.set_segment_wall_type(0, 0, 72);
    EXPECT_EQ(m.find_gate_site(0, &segment, &x, &y, 1), 487);
    EXPECT_EQ(segment, 0);
    EXPECT_FLOAT_EQ(x, 7.0f); // (2 + 11) / 2 + 0.5: an even tile count
    EXPECT_FLOAT_EQ(y, 3.5f);
    EXPECT_EQ(m.get_gate_count(0), 1);
    EXPECT_EQ(m.find_gate_site(0, &segment, &x, &y, 1), -1); // it has its gate
    // Gate types and points by segment shape.
    struct Gate {
        VOK_Wall_Run run;
        int type;
        float x, y;
    };
    const Gate gates[] = {{{5, 1, 4, 2, 4, 6}, 490, 4.5f, 4.0f},
                          {{4, 1, 4, 2, 4, 5}, 490, 4.5f, 4.0f},
                          {{5, 1, 2, 6, 6, 2}, 673, 5.0f, 4.0f},
                          {{4, 1, 2, 2, 5, 5}, 665, 4.0f, 4.0f},
                          {{5, 1, 2, 2, 6, 6}, 665, 4.0f, 4.0f}};
    for (const Gate& c : gates) {
        m.set_wall_line(1, run_list({c.run}));
        m.set_segment_wall_type(1, 0, 72);
        EXPECT_EQ(m.find_gate_site(1, &segment, &x, &y, 0), c.type) << c.run.length;
        EXPECT_FLOAT_EQ(x, c.x) << c.run.length;
        EXPECT_FLOAT_EQ(y, c.y) << c.run.length;
    }
    // A run given right to left is kept left to right.
    m.set_wall_line(1, run_list({{4, 0, 9, 1, 6, 4}}));
    EXPECT_EQ(m.wall_line(1)->segments[0].x0, 6);
    EXPECT_EQ(m.wall_line(1)->segments[0].y0, 4);
    EXPECT_EQ(m.wall_line(1)->segments[0].plain, 1);
    // Loading keeps gates and percentages.
    m.set_wall_line(1, VOK_Wall_Run_List{});
    MORAK_InfAIModule back(&g.ai());
    ASSERT_TRUE(load_info(back, saved_info(m), saved_info(m).size()));
    EXPECT_EQ(back.get_gate_count(0), 1);
    EXPECT_EQ(back.get_wall_completed_percentage(0), 100);
    EXPECT_EQ(back.wall_line(0)->segments[0].wall_type, 72);
    EXPECT_EQ(back.wall_line(1)->enabled, 0);
}

// The map's runs go diagonally until the map's edge and then along it: the line keeps such a run as
// two straight segments, drops a run off the map, and a game saved with them loads.
TEST(MorakInfAIModule, WallLinesFromRunsBentAtTheMapEdgeSaveAndLoad) {
    Info_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    MORAK_InfAIModule& m = g.info();
    m.set_map_size(120, 120);
    m.set_wall_line(0, run_list({{35, 1, 37, 1, 71, 0},
                                 {21, 1, 110, 40, 119, 60},
                                 {5, 1, 130, 5, 134, 5},
                                 {6, 0, 50, 70, 55, 70}}));
    m.enable_wall_line(0);
    struct Expected {
        int tiles, x0, y0, x1, y1;
    };
    const Expected expected[] = {{2, 37, 1, 38, 0},
                                 {33, 39, 0, 71, 0},
                                 {10, 110, 40, 119, 49},
                                 {11, 119, 50, 119, 60},
                                 {6, 50, 70, 55, 70}};
    const MORAK_Wall_Line& line = *m.wall_line(0);
    ASSERT_EQ(line.segments.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const MORAK_Wall_Segment& s = line.segments[i];
        const Expected& e = expected[i];
        EXPECT_EQ(s.tiles, e.tiles) << i;
        EXPECT_EQ(s.unexplored, e.tiles) << i;
        EXPECT_EQ(std::vector<int>({s.x0, s.y0, s.x1, s.y1}), std::vector<int>({e.x0, e.y0, e.x1, e.y1}))
            << i;
    }
    EXPECT_EQ(line.total, 62);
    EXPECT_EQ(line.long_segments, 3); // the short diagonal piece and the closed run are not long
    MORAK_InfAIModule back(&g.ai());
    ASSERT_TRUE(load_info(back, saved_info(m), saved_info(m).size()));
    ASSERT_EQ(back.wall_line(0)->segments.size(), std::size(expected));
    EXPECT_EQ(back.wall_line(0)->segments[1].x0, 39);
    EXPECT_EQ(back.get_wall_tiles_left(0), 62);
}

// Games saved before kept the bent run as one segment: such a game loads with the run split, while
// any other bend is refused.
TEST(MorakInfAIModule, WallLinesSavedBentAtTheMapEdgeLoadSplit) {
    Info_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    MORAK_InfAIModule& m = g.info();
    m.set_map_size(120, 120);
    m.set_wall_line(0, run_list({{6, 0, 50, 70, 55, 70}, {35, 1, 37, 1, 71, 1}}));
    m.enable_wall_line(0);
    m.set_segment_wall_type(0, 1, 72);
    m.evaluate_wall_step(); // the evaluation goes on at the second segment
    const std::vector<uint8_t> saved = saved_info(m);
    // The straight segment's fields as saved: plain, wall type, gates, tiles, unexplored, missing, ends.
    const int32_t fields[10] = {0, 72, 0, 35, 35, 0, 37, 1, 71, 1};
    std::vector<uint8_t> pattern;
    for (int32_t v : fields)
        for (int b = 0; b < 4; ++b)
            pattern.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
    const auto at = std::search(saved.begin(), saved.end(), pattern.begin(), pattern.end());
    ASSERT_NE(at, saved.end());
    const size_t last_y = static_cast<size_t>(at - saved.begin()) + 36;
    struct Case {
        int32_t y1;
        bool loads;
    };
    for (const Case& c : {Case{0, true}, Case{5, false}}) {
        std::vector<uint8_t> bytes = saved;
        bytes[last_y] = static_cast<uint8_t>(c.y1);
        MORAK_InfAIModule back(&g.ai());
        ASSERT_EQ(load_info(back, bytes, bytes.size()), c.loads) << c.y1;
        if (!c.loads) continue;
        const MORAK_Wall_Line& line = *back.wall_line(0);
        ASSERT_EQ(line.segments.size(), 3u);
        EXPECT_EQ(std::vector<int>({line.segments[1].tiles, line.segments[1].x0, line.segments[1].y0,
                                    line.segments[1].x1, line.segments[1].y1}),
                  std::vector<int>({2, 37, 1, 38, 0}));
        EXPECT_EQ(std::vector<int>({line.segments[2].tiles, line.segments[2].x0, line.segments[2].y0,
                                    line.segments[2].x1, line.segments[2].y1}),
                  std::vector<int>({33, 39, 0, 71, 0}));
        EXPECT_EQ(line.segments[2].wall_type, 72);
        EXPECT_EQ(line.position, 1);
        EXPECT_EQ(line.total, 41);
        // It saves straight and loads again.
        MORAK_InfAIModule again(&g.ai());
        EXPECT_TRUE(load_info(again, saved_info(back), saved_info(back).size()));
    }
}

TEST(MorakInfAIModule, GoalsTributeAndUnitLines) {
    Info_Game g;
    MORAK_InfAIModule& m = g.info();
    EXPECT_EQ(m.set_goal(3, 9), 3);
    EXPECT_EQ(m.get_goal(3), 9);
    EXPECT_EQ(m.set_goal(75, 9), 75);
    EXPECT_EQ(m.get_goal(75), -1);
    EXPECT_EQ(m.get_goal(-1), -1);
    // Code 522's rows are players 1..8; columns resource numbers; both tables saturate.
    g.ai().add_to_counts(0, 2, 5);
    g.ai().add_to_counts(0, 2, INT32_MAX);
    EXPECT_EQ(m.get_tribute_total(1, 2), INT32_MAX);
    m.clear_tribute_memory(1, 2);
    EXPECT_EQ(m.get_tribute_memory(1, 2), 0);
    EXPECT_EQ(m.get_tribute_total(1, 2), INT32_MAX);
    EXPECT_EQ(m.get_tribute_total(9, 0), 0);
    // Line 2: A (40), B (41), C (42); with A and B available.
    MORAK_InfAIModule::Unit_Lines lines;
    lines.lines = {{}, {7}, {40, 41, 42}};
    lines.line_of.assign(50, 0);
    lines.line_of[7] = 1;
    for (int t : {40, 41, 42})
        lines.line_of[static_cast<size_t>(t)] = 2;
    lines.line_of[43] = -1;
    m.set_unit_lines(&lines);
    MORAK_Player* p = g.player(2);
    for (int t : {40, 41, 42}) {
        if (p->master_types.size() <= static_cast<size_t>(t))
            p->master_types.resize(static_cast<size_t>(t) + 1);
        p->master_types[static_cast<size_t>(t)] = world_test::make_type(static_cast<int16_t>(t), 12, "u");
        p->master_types[static_cast<size_t>(t)]->enabled = t != 42 ? 1 : 0;
    }
    struct Case {
        const char* what;
        int got, expected;
    };
    const Case cases[] = {
        {"line of A", m.get_unit_line(40), -2},
        {"line 0 type", m.get_unit_line(3), -1},
        {"line -1 type", m.get_unit_line(43), -1},
        {"type out of range", m.get_unit_line(500), -1},
        {"first of line 2", m.first_type_of_line(-2), 40},
        {"first of -1", m.first_type_of_line(-1), -1},
        {"first of 0", m.first_type_of_line(0), -1},
        {"first of -3", m.first_type_of_line(-3), -1},
        {"next of A", m.next_type_in_line(40), 41},
        {"next of C", m.next_type_in_line(42), -1},
        {"next in line 1", m.next_type_in_line(7), -1},
        {"first available", m.first_available_type_of_line(-2), 40},
        {"best", m.best_type_of_line(-2), 41},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
}

// Save, load, save gives the same bytes; a loaded module has no town threats and a redrawn threat
// time; every cut and each bad value is refused and leaves the module as it was.
TEST(MorakInfAIModule, SavedBlockRoundTripsAndRefusesDamage) {
    Info_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    MORAK_InfAIModule& m = g.info();
    m.doctrine = 4;
    m.set_goal(10, 77);
    m.add_resource_type(0, 59);
    m.mark_explored(3, 4);
    m.record_point_event(0, 5, 5, 1, 2, 0, 0, 900, -1);
    VOK_Static_Object* soldier = g.add(1, g.type(176, 12), 5.0f, 6.0f);
    m.remember_object(soldier, 0);
    m.remember_object(g.add(0, g.type(602, 30), 9.0f, 9.0f), 0);
    m.set_wall_line(0, run_list({{4, 1, 2, 2, 5, 5}, {3, 0, 5, 5, 5, 7}}));
    m.enable_wall_line(0);
    m.set_placement_record(30, 3, 3, 1);
    m.set_attack_flag_a(3, 1);
    m.add_attack_note(soldier->id, soldier->id);
    m.load_learning_file("scenario");
    const std::vector<uint8_t> bytes = saved_info(m);
    MORAK_InfAIModule back(&g.ai());
    ASSERT_TRUE(load_info(back, bytes, bytes.size()));
    EXPECT_EQ(saved_info(back), bytes);
    EXPECT_EQ(back.get_goal(10), 77);
    EXPECT_EQ(back.learning_name(), "learn\\scenario.2");
    back.set_learning_flag(1); // a name read from a saved game names no file to write
    EXPECT_EQ(back.write_learning_file(), 0);
    back.set_learning_flag(0);
    EXPECT_EQ(back.exploration_map().get_value(3, 4), 0);
    EXPECT_EQ(back.attack_notes().size(), 1u);
    EXPECT_LE(back.town_threat_time(), 7500u);
    // For the outside walker (tools/tests/info_module_checks.py).
    if (const char* folder = std::getenv("TARNHOLT_AI_RECORDS")) {
        FILE* f = std::fopen((std::string(folder) + "/information_block.bin").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }

    // Offsets of fields in the block.
    const size_t lists = 4 + 4 + 300 + 256;             // doctrine, random, goals, tribute
    const size_t map_at = lists + 4 + 4 + 4 + 4 + 4;    // four type lists (one id), then the map size
    const size_t seen_at = map_at + 12;                 // seen capacity
    const size_t placement_at = seen_at + 4 + 500 * 39; // placement capacity
    const size_t walls_at = placement_at + 4 + 200 * 8; // line 0
    const size_t segment_at = walls_at + 36;            // its first segment
    const size_t events_at = walls_at + 36 + 80 + 36;   // event capacity
    struct Bad {
        const char* name;
        size_t offset;
        int32_t value;
    };
    const Bad bad[] = {
        {"a type list longer than the types", lists, 1601},
        {"a map wider than the grid", map_at, 256},
        {"a seen capacity doubling never reaches", seen_at, 501},
        {"a seen capacity beyond play", seen_at, 500 << 11},
        {"a placement capacity below the first", placement_at, 100},
        {"an evaluation position past the segments", walls_at + 28, 2},
        {"a line of a negative segment count", walls_at + 4, -1},
        {"a segment's ends reversed", segment_at + 24, 6},
        {"a diagonal of unequal sides", segment_at + 36, 9},
        {"a segment off the map", segment_at + 40 + 36, 16},
        {"more unexplored tiles than tiles", segment_at + 16, 5},
        {"an event capacity play never has", events_at, 26},
    };
    for (const Bad& c : bad) {
        std::vector<uint8_t> v = bytes;
        std::memcpy(v.data() + c.offset, &c.value, 4);
        MORAK_InfAIModule refused(&g.ai());
        refused.set_goal(0, 5);
        EXPECT_FALSE(load_info(refused, v, v.size())) << c.name;
        EXPECT_EQ(refused.get_goal(0), 5) << c.name;
    }
    for (size_t cut = 0; cut < bytes.size(); cut += cut < 1024 || cut + 2048 > bytes.size() ? 1 : 211) {
        MORAK_InfAIModule refused(&g.ai());
        ASSERT_FALSE(load_info(refused, bytes, cut)) << cut;
    }
}

// A learning file written when the computer player goes is read by the next play of the scenario
// by the same player: fights, seen objects, sites and lists. A file of another map size, a damaged
// one and a name that is not a bare file name are ignored.
TEST(MorakInfAIModule, LearningFileCarriesAScenarioToItsNextPlay) {
    std::string written;
    {
        Info_Game g;
        VOK_Sim_Scope scope(g.world.sim_context());
        MORAK_InfAIModule& m = g.info();
        EXPECT_EQ(m.load_learning_file("Isle", "Ann"), 0); // no file yet: the name is formed
        EXPECT_EQ(m.learning_name(), "learn\\IsleAnn.2");
        m.record_point_event(0, 5, 5, 1, 2, 0, 0, 900, -1);
        m.record_point_event(0, 7, 5, 2, 1, 0, 0, 950, -1);
        m.remember_object(g.add(1, g.type(176, 12), 5.0f, 6.0f), 0);
        m.remember_object(g.add(0, g.type(602, 30), 9.0f, 9.0f), 0);
        m.remember_object(g.add(0, g.type(601, 28), 2.0f, 2.0f), 0);
        g.ai().tactical.set_strategic_number(105, 1);
        EXPECT_EQ(m.learning_flag(), 1);
        written = plat_user_path("learn\\IsleAnn.2");
        // The test's copy for the outside walker.
        if (const char* folder = std::getenv("TARNHOLT_AI_RECORDS")) {
            ASSERT_EQ(m.write_learning_file(), 1);
            std::filesystem::copy_file(written, std::string(folder) + "/learning.bin",
                                       std::filesystem::copy_options::overwrite_existing);
        }
    } // the computer player goes: its file is written
    ASSERT_TRUE(std::filesystem::exists(written));
    MORAK_Learning_Data data;
    std::string error;
    ASSERT_TRUE(morak_read_learning_file(written, data, error)) << error;
    EXPECT_EQ(data.events.size(), 2u);
    EXPECT_EQ(data.seen.size(), 2u); // the unit and the kaldrite (always defended)
    EXPECT_EQ(data.site_count[2], 1);
    EXPECT_EQ(data.site_capacity[2], 100);
    EXPECT_EQ(data.special.size(), 1u);
    EXPECT_EQ(data.defend.size(), 1u);
    {
        Info_Game g;
        VOK_Sim_Scope scope(g.world.sim_context());
        MORAK_InfAIModule& m = g.info();
        EXPECT_EQ(m.load_learning_file("Isle", "Ann"), 1);
        EXPECT_EQ(m.learned_events(), 2);
        EXPECT_EQ(m.learned_seen(), 2);
        EXPECT_EQ(m.sector_value(1, 1, 1), 1); // the fights count again in their sectors
        EXPECT_EQ(m.sector_value(1, 1, 2), 1);
        EXPECT_EQ(m.site_count(2), 1);
        EXPECT_EQ(m.special_ids().count(), 1);
        EXPECT_EQ(m.get_player_category_count(1, 176), 1);
        // Another player, another file; another map size: ignored.
        EXPECT_EQ(g.ai().information.load_learning_file("Isle", "Bob"), 0);
        m.set_map_size(20, 16);
        EXPECT_EQ(m.load_learning_file("Isle", "Ann"), 0);
    }
    // Damaged: cut short, or bytes of nonsense.
    std::vector<uint8_t> bytes;
    {
        FILE* f = std::fopen(written.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        uint8_t b[4096];
        for (size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;)
            bytes.insert(bytes.end(), b, b + n);
        std::fclose(f);
    }
    for (size_t length : {bytes.size() / 2, size_t{3}}) {
        FILE* f = std::fopen(written.c_str(), "wb");
        std::fwrite(bytes.data(), 1, length, f);
        std::fclose(f);
        Info_Game g;
        VOK_Sim_Scope scope(g.world.sim_context());
        EXPECT_EQ(g.info().load_learning_file("Isle", "Ann"), 0) << length;
        EXPECT_EQ(g.info().learned_seen(), 0);
    }
    // Names that would leave the learning folder form no name and write nothing.
    EXPECT_EQ(MORAK_InfAIModule::learning_file_name("../up", "", 1), "");
    EXPECT_EQ(MORAK_InfAIModule::learning_file_name("a", "/b", 1), "");
    EXPECT_EQ(MORAK_InfAIModule::learning_file_name(nullptr, nullptr, 3), "learn\\default.3");
    EXPECT_EQ(MORAK_InfAIModule::learning_file_name(std::string(260, 'a').c_str(), "", 1), "");
    Info_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    EXPECT_EQ(g.info().load_learning_file("a\\..\\b"), 0);
    g.info().set_learning_flag(1);
    EXPECT_EQ(g.info().write_learning_file(), 0);
}

// Blocks of saved games before 2.1 hold the short block: the module starts fresh with their map
// size, tribute tables and wall lines.
TEST(MorakInfAIModule, OlderComputerPlayerBlocksLoadWithAFreshModule) {
    Info_Game g;
    VOK_Sim_Scope scope(g.world.sim_context());
    MORAK_PlayerAI& ai = g.ai();
    ai.information.set_goal(1, 5);
    auto part = [&](const std::function<void(VOK_Data_Out&)>& f) { return data_test::bytes_of(f); };
    std::vector<uint8_t> old = part([&](VOK_Data_Out& out) {
        out.i32(0); // no owned units
        ai.build.save(out);
        ai.construction.save(out);
        ai.diplomacy.save(out);
        ai.emotional.save(out);
        // the short block: map 16 x 16, tribute 3 (total) and 4 (memory) at row 1 column 2, line 0 of one run
        out.i32(16);
        out.i32(16);
        for (int table = 0; table < 2; ++table)
            for (int i = 0; i < 32; ++i)
                out.i32(i == 1 * 4 + 2 ? 3 + table : 0);
        out.i32(1);
        out.i32(5);
        out.u8(1);
        for (int32_t v : {1, 1, 5, 1})
            out.i32(v);
        out.i32(0);
        ai.resource.save(out);
        ai.strategy.save(out);
        // the tactical module's least block: 242 numbers, 125 counters of three values
        for (int i = 0; i < 242 + 125 * 3; ++i)
            out.i32(i == 2 ? 66 : 0);
        for (int i = 0; i < 120 / 4; ++i)
            out.i32(i >= 20 ? -1 : 0); // counter, kept values, flags; no building chosen
    });
    Byte_Reader r(old.data(), old.size());
    VOK_Memory_In in(r);
    auto back = MORAK_PlayerAI::from_stream(2, "p", g.player(2), in, 2.0f);
    ASSERT_NE(back, nullptr) << in.message();
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(back->information.map_width(), 16);
    EXPECT_EQ(back->information.get_goal(1), -1);
    EXPECT_EQ(back->information.get_tribute_total(2, 2), 3);
    EXPECT_EQ(back->information.get_tribute_memory(2, 2), 4);
    ASSERT_EQ(back->information.wall_line(0)->segments.size(), 1u);
    EXPECT_EQ(back->information.wall_line(0)->total, 5);
    // The tactical module keeps the least block's numbers and starts the rest fresh.
    EXPECT_EQ(back->tactical.get_strategic_number(2), 66);
    EXPECT_EQ(back->tactical.group_count(), 0);
    EXPECT_EQ(back->tactical.last_phase_ms(), -1);
    // The same bytes read as a 2.3 block are refused.
    Byte_Reader r2(old.data(), old.size());
    VOK_Memory_In in2(r2);
    EXPECT_EQ(MORAK_PlayerAI::from_stream(2, "p", g.player(2), in2), nullptr);
}
