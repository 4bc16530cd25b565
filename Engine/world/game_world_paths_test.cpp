#include "Engine/world/game_world.h"

#include "Engine/foundation/save_stream.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/move_node.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/passability_map.h"
#include "Engine/map/path_finder.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/world/world_test_support.h"
#include "Platform/file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

template <class Write> std::vector<uint8_t> save_to_bytes(Write write) {
    const char* file = "world_paths.bin";
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create(file, plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    write(fd);
    VOK_Save_Stream::close(fd);
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(file);
    return bytes;
}

std::vector<uint8_t> save_ring(const VOK_Game_World& w) {
    return save_to_bytes([&](int fd) { w.save_paths(fd); });
}

// The map block and the path ring, in the saved game's order.
std::vector<uint8_t> save_map_and_paths(const VOK_Game_World& w) {
    return save_to_bytes([&](int fd) {
        w.map->save_game_map(fd);
        w.save_paths(fd);
    });
}

struct Walker : VOK_Static_Object {
    using VOK_Static_Object::VOK_Static_Object;
    float max_speed() const override { return 1.0f; }
};

// A world after a new game on a 120 x 120 blank map, terrain 1 closed to walkers.
struct New_Game {
    VOK_Game_World w;
    std::unique_ptr<VOK_Master_Static_Object> type = world_test::make_type(5, 70, "Walker");
    std::unique_ptr<Walker> unit;

    New_Game() {
        world_test::fill_definitions(w);
        w.terrain_restrictions = {{1.0f, 0.0f, 1.0f}};
        type->size_x = type->size_y = 0.2f;
        type->terrain_restriction = 0;
        EXPECT_TRUE(w.new_blank_map_game(1, 120, 120, 5, 1));
        unit = std::make_unique<Walker>(type.get(), w.get_player(1), 2.5f, 60.5f, 0.0f, 0);
        unit->id = 1;
        // The application's default path-finding level.
        w.path_finder().set_budget_level(2);
    }
    // A wall of closed terrain across x = 60 with one gap at y = 80, as a map loaded with it would
    // have: the world prepares the finder again for the loaded map.
    void build_wall() {
        for (int y = 0; y < 120; ++y)
            if (y != 80) w.map->tile_at(60, y)->terrain = 1;
        w.prepare_path_finding();
    }
    int route(VOK_Waypoint_List* list, int32_t target = -1) {
        return w.path_finder().find_path(2, 60, 115, 60, unit.get(), 0.0f, target, nullptr, -1, -1, list, 0);
    }
};

std::vector<std::pair<float, float>> points(const VOK_Waypoint_List& l) {
    std::vector<std::pair<float, float>> v;
    for (int32_t i = 0; i < l.point_count(); ++i)
        v.push_back({l.get_point(i).x, l.get_point(i).y});
    return v;
}

} // namespace

TEST(WorldPaths, RingRoundTripAndNextId) {
    VOK_Game_World w;
    VOK_Waypoint_List* a = w.create_path();
    w.create_path();
    VOK_Waypoint_List* c = w.create_path();
    a->add_point(XYZPoint{1.5f, 0.0f, 2.5f});
    c->add_point(XYZPoint{3.5f, 0.0f, 4.5f});
    w.delete_path_by_id(2);
    const std::vector<uint8_t> bytes = save_ring(w);
    ASSERT_FALSE(bytes.empty());

    VOK_Game_World v;
    int fd = VOK_Save_Stream::open_memory(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_EQ(v.load_paths(fd), 1);
    VOK_Save_Stream::close(fd);
    ASSERT_EQ(v.path_count(), 2);
    EXPECT_EQ(v.find_path(3)->get_point(0).y, 4.5f);
    EXPECT_EQ(v.find_path(1)->point_count(), 1);
    EXPECT_EQ(v.create_path()->id(), 4);

    // An empty ring: the next path gets id 1, never the sentinel's 0.
    VOK_Game_World empty;
    const std::vector<uint8_t> none = save_ring(empty);
    fd = VOK_Save_Stream::open_memory(none.data(), static_cast<int>(none.size()));
    ASSERT_EQ(v.load_paths(fd), 1);
    VOK_Save_Stream::close(fd);
    EXPECT_EQ(v.path_count(), 0);
    EXPECT_EQ(v.create_path()->id(), 1);
}

TEST(WorldPaths, MoveNodesReleaseTheWorldsPaths) {
    VOK_Game_World w;
    w.game_state = 0;
    VOK_Waypoint_List* p = w.create_path();
    {
        VOK_Move_Node a(w.path_ring()), b(w.path_ring());
        a.set_path(p);
        b.set_path(p);
        a.clear_chain();
        EXPECT_EQ(w.path_count(), 1);
        EXPECT_EQ(p->reference_count, 1);
    }
    EXPECT_EQ(w.path_count(), 0);
    // Loading or set-up: counts stay.
    VOK_Waypoint_List* q = w.create_path();
    w.game_state = 2;
    {
        VOK_Move_Node a(w.path_ring());
        a.set_path(q);
    }
    EXPECT_EQ(q->reference_count, 1);
    EXPECT_EQ(w.path_count(), 1);
}

// After a new game the finder knows the world's map, time, terrain tables and objects.
TEST(WorldPaths, LongRouteAfterNewGame) {
    New_Game g;
    g.w.world_time = 4321;
    VOK_Waypoint_List list;
    ASSERT_EQ(g.route(&list), 1);
    EXPECT_EQ(points(list), (std::vector<std::pair<float, float>>{{2.5f, 60.5f}, {115.5f, 60.5f}}));
    EXPECT_EQ(list.creation_time, 4321);

    // The closed terrain reaches the grid: the route turns through the gap.
    g.build_wall();
    ASSERT_EQ(g.route(&list), 1);
    bool through_gap = false;
    for (const auto& p : points(list))
        through_gap = through_gap || (p.first >= 59.5f && p.first <= 61.5f && p.second >= 79.5f);
    EXPECT_GT(list.point_count(), 2);
    EXPECT_TRUE(through_gap);

    // A target is found by its id in the world: the route ends beside it.
    VOK_Static_Object* target = world_test::add_object(g.w, g.w.get_player(1), g.type.get(), 115.5f, 60.5f);
    ASSERT_EQ(g.route(&list, target->id), 1);
    const XYZPoint end = list.get_point(list.point_count() - 1);
    EXPECT_LE(std::abs(end.x - 115.5f), 1.0f);
    EXPECT_LE(std::abs(end.y - 60.5f), 1.0f);

    // The nature player's type 83 gives the game a passability map, which the path choice's tile
    // search then uses for walkers of the same terrain table.
    EXPECT_EQ(g.w.passability_maps->count(), 0);
    VOK_Player* nature = g.w.get_player(0);
    nature->master_types.resize(84);
    nature->master_types[83] = world_test::make_type(83, 70, "Villager");
    g.w.make_passability_maps();
    ASSERT_EQ(g.w.passability_maps->count(), 1);
    float length = 0.0f;
    EXPECT_EQ(g.w.path_finder().find_unit_path(g.unit.get(), &length, 2.5f, 60.5f, 115.5f, 60.5f, 0.0f, -1, -1,
                                             &list, 1, nullptr, 0, nullptr),
              1);
    EXPECT_GT(list.point_count(), 2); // the tile search's route, around the wall
    EXPECT_GT(length, 113.0f);        // in tiles, not sixteenths

    // A cleared world (its tiles gone) leaves the finder searching nothing until a game prepares it.
    g.unit->owner = nullptr; // the walker is in no player's lists; its player goes with the clear
    g.w.clear();
    EXPECT_EQ(g.route(&list), 0);
    EXPECT_EQ(list.point_count(), 0);

    // Without a map the finder answers 0 rather than searching a stale one.
    g.w.map.reset();
    g.w.prepare_path_finding();
    EXPECT_EQ(g.route(&list), 0);
}

// The map block and the path ring of a world holding routes load back and save to the same bytes;
// the finder then searches the loaded map.
TEST(WorldPaths, SaveLoadSaveIsByteIdentical) {
    New_Game g;
    g.build_wall();
    for (int i = 0; i < 3; ++i) {
        VOK_Waypoint_List* p = g.w.create_path();
        ASSERT_EQ(g.route(p), 1);
        p->flags = static_cast<uint32_t>(i);
        const int32_t ids[2] = {7, 9 + i};
        p->set_objects(ids, 1 + i % 2);
    }
    g.w.delete_path_by_id(2);
    const std::vector<uint8_t> first = save_map_and_paths(g.w);

    New_Game h;
    const int fd = VOK_Save_Stream::open_memory(first.data(), static_cast<int>(first.size()));
    ASSERT_TRUE(h.w.map->load_game_map(fd));
    h.w.prepare_path_finding();
    ASSERT_EQ(h.w.load_paths(fd), 1);
    VOK_Save_Stream::close(fd);
    EXPECT_EQ(h.w.path_count(), 2);
    EXPECT_EQ(save_map_and_paths(h.w), first);
    EXPECT_EQ(h.w.create_path()->id(), 4);

    // The loaded wall stands in the way.
    VOK_Waypoint_List list;
    ASSERT_EQ(h.route(&list), 1);
    EXPECT_EQ(points(list), points(*g.w.find_path(1)));
}

// A unit's search walks through its formation's other members, or else through the moving objects
// of its id list.
TEST(WorldPaths, MovingCompanions) {
    struct Mover : Walker {
        using Walker::Walker;
        int moving = 0;
        int has_velocity() const override { return moving; }
    };
    New_Game g;
    std::deque<Mover> others;
    for (int i = 0; i < 3; ++i) {
        Mover& m = others.emplace_back(g.type.get(), g.w.get_player(1), 5.5f + i, 5.5f, 0.0f, 0);
        m.id = 10 + i;
        m.moving = i != 1;
        g.w.add_object(&m);
    }
    g.unit->id = 1;
    g.w.add_object(g.unit.get());
    for (int32_t id : {10, 11, 1, 999, 12})
        g.unit->add_to_id_list(id);
    int32_t ids[8];
    ASSERT_EQ(g.w.moving_companions(g.unit.get(), ids, 8), 2); // the still one, itself and no object left out
    EXPECT_EQ(ids[0], 10);
    EXPECT_EQ(ids[1], 12);
    EXPECT_EQ(g.w.moving_companions(g.unit.get(), ids, 1), 1);

    VOK_Formation* f = g.w.create_formation(1);
    f->members = {10, 1, 11};
    g.unit->formation_id = f->id;
    ASSERT_EQ(g.w.moving_companions(g.unit.get(), ids, 8), 2); // moving or not, all but itself
    EXPECT_EQ(ids[0], 10);
    EXPECT_EQ(ids[1], 11);
    // In no formation the world holds, or in an inactive one, the id list counts again.
    f->active = 0;
    EXPECT_EQ(g.w.moving_companions(g.unit.get(), ids, 8), 2);
    EXPECT_EQ(ids[1], 12);
    g.unit->formation_id = f->id + 1;
    EXPECT_EQ(g.w.moving_companions(g.unit.get(), ids, 8), 2);
    g.unit->formation_id = -1;
    for (int32_t id : {10, 11, 12, 1})
        g.w.remove_object(id);
}
