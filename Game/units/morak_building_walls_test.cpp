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

} // namespace morak_building_walls_tests
