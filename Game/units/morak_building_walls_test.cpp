// Wall facets from the neighbours, gates that open for allies and close after half a second, and
// ground marks by culture.
#include "Game/units/building_test_support.h"

#include <gtest/gtest.h>

namespace morak_building_walls_tests {

using namespace building_test;

constexpr int16_t gate_closed = 33, gate_open = 34;

TEST(BuildingWalls, FacetsFollowTheNeighbours) {
    Fixture f;
    ASSERT_TRUE(f.w);
    MORAK_Building_Object* centre = f.make(wall, 10.5f, 10.5f);
    f.make(wall, 10.5f, 9.5f);
    MORAK_Building_Object* north_end = f.make(wall, 10.5f, 11.5f);
    // Pieces of another owner do not count.
    f.make(wall, 9.5f, 10.5f, 2);
    centre->join_neighbours(0);
    EXPECT_EQ(centre->facet, 1);
    MORAK_Building_Object* east = f.make(wall, 11.5f, 10.5f);
    ASSERT_TRUE(east);
    // A new piece joins at set-up and updates its neighbours: the centre is a junction now.
    EXPECT_EQ(centre->facet, 2);
    east->join_neighbours(0);
    EXPECT_EQ(east->facet, 2);
    // A diagonal: only NW and SE.
    MORAK_Building_Object* d = f.make(wall, 20.5f, 5.5f);
    f.make(wall, 19.5f, 4.5f);
    f.make(wall, 21.5f, 6.5f);
    d->join_neighbours(0);
    EXPECT_EQ(d->facet, 3);
    VOK_Static_Object* n[8];
    EXPECT_EQ(north_end->find_neighbours(n), 2); // south and south-east
}

struct Gate_Fixture : Fixture {
    MORAK_Building_Object* gate = nullptr;
    Gate_Fixture() {
        if (!w) return;
        for (int i = 0; i < w->get_player_count(); ++i) {
            auto closed = building_type(gate_closed, 8, 0.5f, 0, 100);
            closed->linked_type_id = gate_open;
            closed->obstruction_kind = 1;
            auto open = building_type(gate_open, 8, 0.5f, 0, 100);
            open->linked_type_id = gate_closed;
            w->get_player(i)->master_types[gate_closed] = std::move(closed);
            w->get_player(i)->master_types[gate_open] = std::move(open);
        }
        gate = finished(gate_closed, 10.5f, 10.5f);
    }
};

TEST(BuildingWalls, AGateOpensForAlliesAndClosesHalfASecondAfter) {
    struct Case {
        float tick;
        int ticks_to_close;
    };
    // Single precision: 0.5 less five steps of 0.1 stays just above 0.
    const Case cases[] = {{0.1f, 6}, {0.125f, 4}, {0.25f, 2}, {0.5f, 1}};
    for (const Case& c : cases) {
        Gate_Fixture f;
        ASSERT_TRUE(f.w && f.gate);
        f.w->tick_seconds = c.tick;
        VOK_Static_Object* u = f.player(1)->VOK_Player::make_object(soldier, 10.5f, 10.5f, 0.0f);
        f.gate->update_gate();
        ASSERT_EQ(f.gate->master->id, gate_open) << c.tick;
        u->set_position(3.5f, 3.5f, 0.0f);
        f.gate->update_gate(); // empty: the wait starts
        EXPECT_FLOAT_EQ(f.gate->gate_close_timer, 0.5f) << c.tick;
        int n = 0;
        while (f.gate->master->id == gate_open && n < 20) {
            f.gate->update_gate();
            ++n;
        }
        EXPECT_EQ(n, c.ticks_to_close) << c.tick;
        EXPECT_FLOAT_EQ(f.gate->gate_close_timer, 0.0f) << c.tick;
    }
}

TEST(BuildingWalls, EnemiesAndLocksKeepAGateShut) {
    Gate_Fixture f;
    ASSERT_TRUE(f.w && f.gate);
    VOK_Static_Object* enemy = f.player(2)->VOK_Player::make_object(soldier, 10.5f, 10.5f, 0.0f);
    ASSERT_TRUE(enemy);
    f.gate->update_gate();
    EXPECT_EQ(f.gate->master->id, gate_closed);
    EXPECT_EQ(f.gate->lets_pass(2), 0);
    EXPECT_EQ(f.gate->lets_pass(1), 1);
    f.player(1)->VOK_Player::make_object(soldier, 10.5f, 10.4f, 0.0f);
    f.gate->set_locked(1);
    f.gate->update_gate();
    EXPECT_EQ(f.gate->master->id, gate_closed);
    EXPECT_EQ(f.gate->lets_pass(1), 0);
    f.gate->set_locked(0);
    f.gate->update_gate();
    EXPECT_EQ(f.gate->master->id, gate_open);
}

TEST(BuildingWalls, GroundMarksByCulture) {
    struct Case {
        const char* what;
        uint8_t culture;
        int kind;
        uint8_t before;
        uint8_t after;
    };
    const Case cases[] = {
        {"a plain mark", 0, 7, 0, 7},
        {"culture 2's field", 2, 7, 0, 48},
        {"culture 2's farm ground", 2, 29, 0, 30},
        {"culture 6's cleared ground", 6, 27, 0, 6},
        {"water stays", 0, 7, 1, 1},
        {"water takes kind 28", 0, 28, 1, 28},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        MORAK_Building_Object* b = f.finished(hall, 10.5f, 10.5f);
        f.player(1)->culture = c.culture;
        for (int y = 9; y <= 11; ++y)
            for (int x = 9; x <= 11; ++x)
                f.w->map->tile_at(x, y)->terrain = c.before;
        b->apply_ground_mark(c.kind);
        EXPECT_EQ(f.w->map->tile_at(9, 9)->terrain, c.after) << c.what;
        EXPECT_EQ(f.w->map->tile_at(11, 11)->terrain, c.after) << c.what;
        EXPECT_EQ(f.w->map->tile_at(12, 11)->terrain, 0) << c.what;
    }
    // Off the map: nothing.
    Fixture f;
    MORAK_Building_Object* b = f.finished(hall, 10.5f, 10.5f);
    b->x = -50.0f;
    b->apply_ground_mark(7);
}

// The simulated ground takes a mark at once on every machine; what the viewing player is shown
// follows what it has seen: another owner's kinds 8 and 31 show as 27, and a mark under a building
// it does not see waits (with fog of war, or on ground it never explored) until the building is drawn.
TEST(BuildingWalls, GroundMarksShownByViewer) {
    enum Sight { visible, explored, unexplored };
    struct Case {
        const char* what;
        int viewer;
        int kind;
        Sight sight;
        uint8_t fog, all_explored;
        int shown_before_draw, shown_after_draw;
    };
    const Case cases[] = {
        {"the owner sees its own", 1, 8, unexplored, 1, 0, 8, 8},
        {"another sees 8 as 27", 2, 8, visible, 1, 0, 27, 27},
        {"another sees a plain mark", 2, 7, visible, 1, 0, 7, 7},
        {"under fog it waits for the drawing", 2, 7, explored, 1, 0, 0, 7},
        {"31 waits, then shows as 27", 2, 31, explored, 1, 0, 0, 27},
        {"without fog explored ground shows it", 2, 7, explored, 0, 0, 7, 7},
        {"without fog unexplored ground waits", 2, 7, unexplored, 0, 0, 0, 7},
        {"all explored without fog shows it", 2, 7, unexplored, 0, 1, 7, 7},
        {"all explored with fog waits", 2, 7, unexplored, 1, 1, 0, 7},
        {"kind 28 never waits", 2, 28, explored, 1, 0, 28, 28},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        MORAK_Building_Object* b = f.finished(hall, 10.5f, 10.5f);
        ASSERT_TRUE(b);
        VOK_Map& map = *f.w->map;
        map.fog_of_war = c.fog;
        map.all_explored = c.all_explored;
        f.w->viewed_player = static_cast<int16_t>(c.viewer);
        VOK_Player_Visible_Map* sight = f.w->get_player(c.viewer)->visible_map;
        if (c.sight != visible) sight->remove_sight_rect(0, 0, 29, 19, 1);
        if (c.sight == unexplored) sight->set_all(255); // 255: nothing explored
        ASSERT_EQ(sight->get_visibility(10, 10), c.sight == visible    ? 15
                                                 : c.sight == explored ? 128
                                                                       : 0)
            << c.what;
        b->mark_ground(c.kind);
        // The simulation's ground is the same whoever looks.
        EXPECT_EQ(map.tile_at(9, 9)->terrain, c.kind) << c.what;
        EXPECT_EQ(map.tile_at(9, 9)->drawn_terrain(), c.shown_before_draw) << c.what;
        EXPECT_EQ(map.tile_at(11, 11)->drawn_terrain(), c.shown_before_draw) << c.what;
        EXPECT_EQ(map.tile_at(12, 11)->drawn_terrain(), 0) << c.what;
        b->show_pending_ground_mark();
        EXPECT_EQ(map.tile_at(9, 9)->drawn_terrain(), c.shown_after_draw) << c.what;
        // A later change of the simulated terrain is shown as it is.
        map.set_tile_terrain(nullptr, 9, 9, 0, 0, 0);
        EXPECT_EQ(map.tile_at(9, 9)->drawn_terrain(), 0) << c.what;
    }
}

} // namespace morak_building_walls_tests
