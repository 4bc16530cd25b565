#include "Engine/objects/moving_object.h"

#include "Engine/data/master_moving_object.h"
#include "Engine/data/sprite.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/move_node.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/path_finder.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/objects/particle_system.h"
#include "Engine/world/world_services_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace moving_object_tests {

using objects_test::small_world;
using objects_test::record_of;
using objects_test::zero_type;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int walker_type = 6;  // speed 1, no outline
constexpr int soldier_type = 7; // speed 1, an outline of half extent 0.25

// Every player of the small world (30 x 20, half-second ticks) gets two moving types.
std::unique_ptr<VOK_Game_World> moving_world() {
    auto w = small_world();
    if (!w) return nullptr;
    for (int i = 0; i < w->get_player_count(); ++i) {
        VOK_Player* p = w->get_player(i);
        auto walker = zero_type<VOK_Master_Moving_Object>(walker_type, 30, 10);
        walker->speed = 1.0f;
        walker->turn_rate = walker->turn_reference_speed = VOK_Master_Static_Object::largest_float;
        walker->terrain_restriction = 0;
        p->master_types.push_back(std::move(walker));
        auto soldier = zero_type<VOK_Master_Moving_Object>(soldier_type, 30, 10);
        soldier->speed = 1.0f;
        soldier->turn_rate = soldier->turn_reference_speed = VOK_Master_Static_Object::largest_float;
        soldier->size_x = soldier->size_y = 0.25f;
        soldier->size_z = 1.0f;
        soldier->obstruction_kind = 3;
        soldier->obstruction_class = 1;
        soldier->terrain_restriction = 0;
        p->master_types.push_back(std::move(soldier));
    }
    return w;
}

VOK_Moving_Object* unit(VOK_Game_World& w, int player, int type, float x, float y) {
    VOK_Player* p = w.get_player(player);
    return static_cast<VOK_Moving_Object*>(p->get_master_type(type)->make_object(p, x, y, 0.0f));
}

// The world's shared paths, copied into a second world that is to load its units' records.
void copy_shared_paths(VOK_Game_World& from, VOK_Game_World& to) {
    for (const auto& [id, p] : from.paths) {
        auto copy = std::make_unique<VOK_Waypoint_List>(id);
        p->copy_to(copy.get());
        copy->reference_count = p->reference_count;
        to.paths[id] = std::move(copy);
    }
    to.next_path_id = from.next_path_id;
}

// One step as the action level will run it: the motion of the last step, then the path following.
int step(VOK_Game_World& w, VOK_Moving_Object* o) {
    w.world_time += 500;
    o->owner->path_searches = 0;
    o->update();
    return o->intelligentMovementUpdate();
}

} // namespace

TEST(MovingObject, MadeByTheMasterTypeAsLevelThirty) {
    auto w = moving_world();
    ASSERT_TRUE(w);
    VOK_Moving_Object* o = unit(*w, 1, walker_type, 5.5f, 5.5f);
    EXPECT_EQ(o->type_code, 30);
    EXPECT_EQ(o->get_position_vector().x, 5.5f);
    EXPECT_EQ(o->get_position_vector().z, 5.5f);
    EXPECT_EQ(o->max_speed(), 1.0f);
}

TEST(MovingObject, FacetsFromAnglesWithAFloorOfEight) {
    auto w = moving_world();
    ASSERT_TRUE(w);
    VOK_Moving_Object* o = unit(*w, 1, walker_type, 5.5f, 5.5f);
    VOK_Sprite sprite(int16_t(9));
    o->sprite = &sprite;
    const float q = 0.7853982f; // pi / 4
    struct Case {
        int16_t facets;
        float angle;
        int facet;
    } cases[] = {
        {8, q, 0},         {8, 2 * q, 1},     {8, 8 * q, 7},      {8, 0.0f, 0},
        {8, q * 1.49f, 0}, {8, q * 1.51f, 1}, {16, q, 0},         {16, 1.5f * q, 1},
        {4, 3 * q, 2}, // fewer than eight facets count as eight
        {1, 5 * q, 4},     {0, 3 * q, 0}, // no facets: facet 0
    };
    for (const Case& c : cases) {
        sprite.angle_count = c.facets;
        o->set_angle(c.angle);
        EXPECT_EQ(o->facet, c.facet) << c.facets << " facets at " << c.angle;
    }
    // turn_by's angle for facet f, (f + 1) * 2pi / n, gives facet f back.
    sprite.angle_count = 8;
    for (int f = 0; f < 8; ++f) {
        o->set_angle(static_cast<float>(f + 1) * q);
        EXPECT_EQ(o->facet, f);
    }
}

TEST(MovingObject, CreatedObjectsTakeTheirStateAndFacing) {
    // Scenario files and pasted areas make objects with a state and an angle.
    auto w = moving_world();
    ASSERT_TRUE(w);
    VOK_Player* p = w->get_player(1);
    const float angle = 2.5f;
    auto* turned = static_cast<VOK_Moving_Object*>(p->create_object(4.5f, 4.5f, 0.0f, walker_type, 2, angle));
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->get_angle(), angle);
    auto* unturned = static_cast<VOK_Moving_Object*>(
        p->create_object(6.5f, 4.5f, 0.0f, walker_type, 0, std::numeric_limits<float>::quiet_NaN()));
    ASSERT_TRUE(unturned);
    EXPECT_TRUE(std::isfinite(unturned->get_angle()));
    VOK_Static_Object* dying = p->create_object(8.5f, 4.5f, 0.0f, walker_type, 4, angle);
    ASSERT_TRUE(dying);
    EXPECT_EQ(dying->hit_points, 0.0f);
    EXPECT_NE(static_cast<VOK_Moving_Object*>(dying)->get_angle(), angle);
    EXPECT_EQ(p->create_object(8.5f, 4.5f, 0.0f, 999, 2, angle), nullptr);
}

TEST(MovingObject, TurningTowardAPoint) {
    auto w = moving_world();
    ASSERT_TRUE(w);
    VOK_Moving_Object* o = unit(*w, 1, walker_type, 5.5f, 5.5f);
    VOK_Sprite sprite(int16_t(9));
    sprite.angle_count = 8;
    o->sprite = &sprite;
    o->set_angle(0.0f);
    // A quarter turn to the point straight "up" in y is two facets.
    EXPECT_NEAR(o->angle_to_object(nullptr, 5.5f, 9.5f), 2.0f, 1e-5f);
    EXPECT_NEAR(o->angle_to_object(nullptr, 5.5f, 1.5f), -2.0f, 1e-5f);
    EXPECT_EQ(o->angle_to_object(nullptr, 5.5f, 5.5f), 0.0f);

    // Without a step time the turn is done in one call.
    EXPECT_TRUE(o->turn_towards(nullptr, 5.5f, 9.5f));
    EXPECT_NEAR(o->get_angle(), 1.5707964f, 1e-6f);

    // With one: a facet per step time, true only once within half a facet.
    auto* mm = static_cast<VOK_Master_Moving_Object*>(o->master);
    mm->turn_step_time = 0.5f;
    o->set_angle(0.0f);
    o->set_last_turn_time(0.0f);
    w->world_time = 500;
    EXPECT_FALSE(o->turn_towards(nullptr, 5.5f, 9.5f)); // one facet turned
    EXPECT_FALSE(o->turn_towards(nullptr, 5.5f, 9.5f)); // too soon: nothing
    EXPECT_NEAR(o->get_angle(), 0.7853982f, 1e-6f);
    w->world_time = 1000;
    EXPECT_TRUE(o->turn_towards(nullptr, 5.5f, 9.5f));
    EXPECT_NEAR(o->get_angle(), 1.5707964f, 1e-6f);
}

TEST(MovingObject, StepCheckCases) {
    struct Case {
        VOK_Vector3 waypoint, from, next;
        int expected;
    } cases[] = {
        {{2, 0, 0}, {0, 0, 0}, {1, 0, 0}, 0},   // ends short
        {{1, 0, 0}, {0, 0, 0}, {1, 0, 0}, 1},   // lands on it
        {{1, 0, 0}, {0, 0, 0}, {1.5f, 0, 0}, 1}, // passes it, nearer after than before
        {{1, 0, 0}, {0, 0, 0}, {3, 0, 0}, 2},   // passes it by more than it was away
        {{1, 5, 0}, {0, 0, 0}, {1, 0, 0}, 1},   // the height does not count
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1},   // standing on it
    };
    for (const Case& c : cases)
        EXPECT_EQ(VOK_Moving_Object::step_check(c.waypoint, c.from, c.next), c.expected)
            << c.waypoint.x << " " << c.next.x;
}

TEST(MovingObject, NoZeroVectorIsNormalised) {
    auto w = moving_world();
    ASSERT_TRUE(w);
    VOK_Moving_Object* o = unit(*w, 1, walker_type, 5.5f, 5.5f);
    o->set_heading(VOK_Vector3(0.0f, 0.0f, 1.0f));
    const VOK_Vector3 d = o->desired_direction(VOK_Vector3(1, 0, 1), VOK_Vector3(1, 3, 1));
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.z, 1.0f);
    const VOK_Vector3 up(0, 1, 0);
    o->set_orientation(VOK_Vector3(0, 0, 0), up);
    o->set_orientation(VOK_Vector3(0, 1, 0), up);
    o->set_orientation(VOK_Vector3(std::numeric_limits<float>::quiet_NaN(), 0, 1), up);
    EXPECT_EQ(o->get_heading().z, 1.0f);
    EXPECT_EQ(o->get_side().z, -1.0f); // unchanged
    o->set_orientation(VOK_Vector3(1, 0, 0), up);
    EXPECT_EQ(o->get_heading().x, 1.0f);
    EXPECT_EQ(o->get_side().z, -1.0f);
}

TEST(MovingObject, EdgeClampUsesTheMapHeightForY) {
    auto w = moving_world(); // 30 x 20
    ASSERT_TRUE(w);
    VOK_Moving_Object* o = unit(*w, 1, soldier_type, 5.5f, 5.5f);
    o->set_position(40.0f, 25.0f, 0.0f);
    EXPECT_EQ(o->x, 30.0f - 0.25f - 0.01f);
    EXPECT_EQ(o->y, 20.0f - 0.25f - 0.01f);
    o->set_position(-3.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f);
    EXPECT_EQ(o->x, 0.26f);
    EXPECT_EQ(o->y, 0.26f);
    EXPECT_EQ(o->get_position_vector().x, o->x);
    EXPECT_EQ(o->get_position_vector().z, o->y);
}

TEST(MovingObject, UserWaypointsAndTheOrderTheyMake) {
    auto w = moving_world();
    ASSERT_TRUE(w);
    VOK_Moving_Object* o = unit(*w, 1, walker_type, 5.5f, 5.5f);
    ASSERT_EQ(o->add_user_waypoint(7.0f, 5.25f, 0.0f), 1);
    EXPECT_EQ(o->get_user_waypoint(0)->x, 7.5f); // a whole coordinate names the tile: its centre
    EXPECT_EQ(o->get_user_waypoint(0)->z, 5.25f);
    ASSERT_EQ(o->add_user_waypoint(9.25f, 8.0f, 0.0f), 1);
    EXPECT_EQ(o->get_user_waypoint(1)->z, 8.5f);
    EXPECT_EQ(o->get_user_waypoint(2), nullptr);
    // position, the waypoints, the destination once
    ASSERT_EQ(o->addMove(-1, 9.25f, 8.5f, 0.0f, 0.0f, 0, 0, -1, 0), 1);
    VOK_Waypoint_List* p = o->get_move_chain()->path;
    ASSERT_EQ(p->point_count(), 3);
    EXPECT_EQ(p->get_point(0).x, 5.5f);
    EXPECT_EQ(p->get_point(1).x, 7.5f);
    EXPECT_EQ(p->get_point(2).y, 8.5f);
    EXPECT_EQ(o->get_user_waypoint_count(), 0);
    ASSERT_EQ(o->addMove(-1, 12.5f, 8.5f, 0.0f, 0.0f, 0, 0, -1, 0), 1);
    EXPECT_EQ(o->get_move_chain()->path->point_count(), 2);

    // A start index: the waypoints alone from that index; past them, no order.
    for (float x : {6.5f, 7.5f, 8.5f})
        o->add_user_waypoint(x, 2.5f, 0.0f);
    ASSERT_EQ(o->addMove(-1, 0, 0, 0, 0.0f, 1, 0, 2, 0), 1);
    EXPECT_EQ(o->get_move_chain()->waypoint_index, 2);
    EXPECT_EQ(o->get_move_chain()->path->point_count(), 3);
    EXPECT_TRUE(o->path_loops());
    o->add_user_waypoint(6.5f, 2.5f, 0.0f);
    EXPECT_EQ(o->addMove(-1, 0, 0, 0, 0.0f, 0, 0, 1, 0), 0);
    // Broken destinations are no order.
    EXPECT_EQ(o->addMove(-1, std::numeric_limits<float>::quiet_NaN(), 1, 0, 0, 0, 0, -1, 0), 0);
}

TEST(MovingObject, StraightMoveArrivesOnTheTickTraced) {
    auto w = moving_world();
    ASSERT_TRUE(w);
    VOK_Moving_Object* o = unit(*w, 1, walker_type, 5.5f, 5.5f);
    ASSERT_EQ(o->addMove(-1, 7.5f, 5.5f, 0.0f, 0.0f, 0, 0, -1, 0), 1);
    // Speed 1 at half-second ticks: the first update turns and sets the acceleration, each later
    // one moves half a tile; the waypoint two tiles on is reached by the fourth move.
    EXPECT_EQ(o->intelligentMovementUpdate(), 0);
    std::vector<float> xs;
    int result = 0;
    for (int i = 0; i < 10 && result == 0; ++i) {
        result = step(*w, o);
        xs.push_back(o->x);
    }
    EXPECT_EQ(result, 2);
    EXPECT_EQ(xs, (std::vector<float>{6.0f, 6.5f, 7.0f, 7.5f}));
    EXPECT_EQ(o->y, 5.5f);
    EXPECT_EQ(o->get_speed(), 0.0f);
    EXPECT_FALSE(o->has_velocity());
    EXPECT_EQ(o->get_move_chain()->path, nullptr);
}

TEST(MovingObject, OrdersThatEndAtOnce) {
    auto w = moving_world();
    ASSERT_TRUE(w);
    // To its own spot: arrived.
    VOK_Moving_Object* o = unit(*w, 1, walker_type, 5.5f, 5.5f);
    ASSERT_EQ(o->addMove(-1, 5.5f, 5.5f, 0.0f, 0.0f, 0, 0, -1, 0), 1);
    EXPECT_EQ(o->intelligentMovementUpdate(), 2);
    // Without an order: failed.
    EXPECT_EQ(o->intelligentMovementUpdate(), 1);
    // Speed 0: failed at once.
    static_cast<VOK_Master_Moving_Object*>(o->master)->speed = 0.0f;
    ASSERT_EQ(o->addMove(-1, 9.5f, 5.5f, 0.0f, 0.0f, 0, 0, -1, 0), 1);
    EXPECT_EQ(o->intelligentMovementUpdate(), 1);
}

TEST(MovingObject, WithinRangeOfTheGoalStopsShort) {
    auto w = moving_world();
    ASSERT_TRUE(w);
    VOK_Moving_Object* o = unit(*w, 1, walker_type, 5.5f, 5.5f);
    ASSERT_EQ(o->addMove(-1, 9.5f, 5.5f, 0.0f, 1.0f, 0, 0, -1, 0), 1);
    int result = 0;
    for (int i = 0; i < 20 && result == 0; ++i)
        result = step(*w, o);
    EXPECT_EQ(result, 2);
    EXPECT_LT(o->x, 9.5f);
    EXPECT_GE(o->x, 8.5f - 0.5f);
}

TEST(MovingObject, CanStandAt) {
    auto w = moving_world();
    ASSERT_TRUE(w);
    VOK_Moving_Object* a = unit(*w, 1, soldier_type, 5.5f, 5.5f);
    VOK_Moving_Object* b = unit(*w, 1, soldier_type, 10.5f, 5.5f);
    EXPECT_EQ(a->can_stand_at(5.5f, 5.5f), 1);   // its own outline does not count
    EXPECT_EQ(a->can_stand_at(10.6f, 5.5f), 0);  // b's does
    EXPECT_EQ(a->can_stand_at(12.5f, 5.5f), 1);
    const int32_t ids[] = {b->id};
    EXPECT_EQ(a->can_stand_at_with(10.6f, 5.5f, ids, 1), 1);
    EXPECT_EQ(a->can_stand_at(-0.5f, 5.5f), 0);
    EXPECT_EQ(a->can_stand_at(5.5f, 20.5f), 0);
    EXPECT_EQ(a->can_stand_at(std::numeric_limits<float>::quiet_NaN(), 5.5f), 0);
}

TEST(MovingObject, LeavesARectangleForTheNearestStandingSpot) {
    auto w = moving_world();
    ASSERT_TRUE(w);
    VOK_Moving_Object* o = unit(*w, 1, soldier_type, 6.2f, 5.5f);
    unit(*w, 1, soldier_type, 8.5f, 5.5f); // takes the nearest spot
    EXPECT_EQ(o->leave_rectangle(20.0f, 2.0f, 22.0f, 4.0f), 0); // not in it
    EXPECT_EQ(o->get_move_chain(), nullptr);
    ASSERT_EQ(o->leave_rectangle(4.0f, 4.0f, 6.9f, 6.9f), 1);
    VOK_Waypoint_List* p = o->get_move_chain()->path;
    const XYZPoint goal = p->get_point(p->point_count() - 1);
    // Ring 2 around tiles 4..6: x 2.5 or 8.5, y 2.5 or 8.5. Nearest to (6.2, 5.5) is (8.5, 5.5), taken;
    // of the two next nearest, (8.5, 4.5) and (8.5, 6.5), the earlier row wins.
    EXPECT_EQ(goal.x, 8.5f);
    EXPECT_EQ(goal.y, 4.5f);
}

TEST(MovingObject, CrossingPairTheLargerIdWaits) {
    auto w = moving_world();
    ASSERT_TRUE(w);
    // Routes planned apart that meet at (9.5, 5.5) after four seconds.
    VOK_Moving_Object* a = unit(*w, 1, soldier_type, 5.5f, 5.5f);
    VOK_Moving_Object* b = unit(*w, 1, soldier_type, 9.5f, 1.5f);
    ASSERT_LT(a->id, b->id);
    ASSERT_EQ(a->addMove(-1, 13.5f, 5.5f, 0.0f, 0.0f, 0, 0, -1, 0), 1);
    ASSERT_EQ(b->addMove(-1, 9.5f, 9.5f, 0.0f, 0.0f, 0, 0, -1, 0), 1);
    int b_waits = 0, a_waits = 0;
    int ra = 0, rb = 0;
    for (int i = 0; i < 40 && (ra == 0 || rb == 0); ++i) {
        w->world_time += 500;
        w->get_player(1)->path_searches = 0;
        a->update();
        b->update();
        if (ra == 0) ra = a->intelligentMovementUpdate();
        if (b->get_move_chain() && b->get_move_chain()->wait_time == 0.5f) ++b_waits;
        if (rb == 0) rb = b->intelligentMovementUpdate();
        if (a->get_move_chain() && a->get_move_chain()->wait_time == 0.5f) ++a_waits;
    }
    EXPECT_GT(b_waits, 0);
    EXPECT_EQ(a_waits, 0);
    // Both get there in the end.
    EXPECT_EQ(ra, 2);
    EXPECT_EQ(rb, 2);
    EXPECT_EQ(a->x, 13.5f);
    EXPECT_EQ(b->y, 9.5f);
}

TEST(MovingObject, ClosedGoalRetriesAQuarterSecondApart) {
    auto w = moving_world();
    ASSERT_TRUE(w);
    // Terrain 2 closed to the soldier, on the goal tile.
    w->terrain_restrictions[0][2] = 0.0f;
    w->map->tile_at(10, 5)->terrain = 2;
    w->prepare_path_finding();
    VOK_Moving_Object* o = unit(*w, 1, soldier_type, 5.5f, 5.5f);
    ASSERT_EQ(o->addMove(-1, 10.5f, 5.5f, 0.0f, 0.0f, 0, 0, -1, 0), 1);
    std::vector<float> waits;
    int result = 0;
    for (int i = 0; i < 80 && result == 0; ++i) {
        result = step(*w, o);
        if (result == 0 && o->get_move_chain()->wait_time > 0.0f) waits.push_back(o->get_move_chain()->wait_time);
    }
    EXPECT_EQ(result, 1);
    // Ten searches from the nearest tile, each failed one followed by a quarter second's wait.
    EXPECT_EQ(waits, std::vector<float>(9, 0.25f));
    EXPECT_LT(o->x, 10.0f);
    EXPECT_FALSE(o->has_velocity());
}

TEST(MovingObject, AUnitHaltsAtTheEdgeOfTerrainItMayNotEnter) {
    auto w = moving_world();
    ASSERT_TRUE(w);
    // Terrain 2 (water for the soldier) from column 7 on; the unit stands at 6.5 heading east.
    w->terrain_restrictions[0][2] = 0.0f;
    for (int y = 0; y < 20; ++y)
        for (int x = 7; x < 12; ++x)
            w->map->tile_at(x, y)->terrain = 2;
    w->prepare_path_finding();
    VOK_Moving_Object* o = unit(*w, 1, soldier_type, 6.5f, 5.5f);
    o->type_code = 70; // a unit, as the game's soldiers are
    o->set_heading(VOK_Vector3(1.0f, 0.0f, 0.0f));
    o->set_speed(1.0f);
    o->move_forward(0.4f);
    EXPECT_FLOAT_EQ(o->x, 6.9f);
    // The next step would enter the water: the unit stays on the shore and stops.
    o->move_forward(0.4f);
    EXPECT_FLOAT_EQ(o->x, 6.9f);
    EXPECT_EQ(o->get_speed(), 0.0f);
    EXPECT_FALSE(o->has_velocity());
    // One that stands in the water already may walk out of it.
    VOK_Moving_Object* wet = unit(*w, 1, soldier_type, 7.2f, 8.5f);
    wet->type_code = 70;
    wet->set_heading(VOK_Vector3(-1.0f, 0.0f, 0.0f));
    wet->move_forward(0.4f);
    EXPECT_FLOAT_EQ(wet->x, 6.8f);
}

TEST(MovingObject, TheSeventhSearchOfAPlayerInATickWaits) {
    auto w = moving_world();
    ASSERT_TRUE(w);
    std::vector<VOK_Moving_Object*> units;
    for (int i = 0; i < 7; ++i) {
        units.push_back(unit(*w, 1, soldier_type, 2.5f + 3.0f * static_cast<float>(i), 2.5f));
        ASSERT_EQ(units.back()->addMove(-1, units.back()->x, 12.5f, 0.0f, 0.0f, 0, 0, -1, 0), 1);
    }
    w->get_player(1)->path_searches = 0;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(units[static_cast<size_t>(i)]->intelligentMovementUpdate(), 0);
        EXPECT_EQ(units[static_cast<size_t>(i)]->get_path_wait_count(), 0);
    }
    EXPECT_EQ(units[6]->intelligentMovementUpdate(), 0);
    EXPECT_EQ(units[6]->get_path_wait_count(), 1);
    EXPECT_EQ(units[6]->get_move_chain()->state, VOK_Move_Node::state_search);
}

// The list stops at the cap a load takes, whatever room it has grown to, so a unit holding the most
// waypoints is saved in a record that loads; a point that is not a number is refused.
TEST(MovingObject, UserWaypointsStopAtTheCapALoadTakesAndRefuseNaN) {
    auto w = moving_world();
    ASSERT_TRUE(w);
    VOK_Moving_Object* o = unit(*w, 1, walker_type, 5.5f, 5.5f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(o->add_user_waypoint(nan, 2.5f, 0.0f), 0);
    EXPECT_EQ(o->add_user_waypoint(2.5f, nan, 0.0f), 0);
    EXPECT_EQ(o->add_user_waypoint(2.5f, 2.5f, nan), 0);
    EXPECT_EQ(o->get_user_waypoint_count(), 0);
    int taken = 0;
    for (int i = 0; i < VOK_Moving_Object::max_user_waypoints + 300; ++i)
        taken += o->add_user_waypoint(2.5f + static_cast<float>(i % 8), 2.5f, 0.0f);
    EXPECT_EQ(taken, VOK_Moving_Object::max_user_waypoints);
    EXPECT_EQ(o->get_user_waypoint_count(), VOK_Moving_Object::max_user_waypoints);

    const Bytes first = record_of(*o);
    auto v = moving_world();
    ASSERT_TRUE(v);
    copy_shared_paths(*w, *v);
    Byte_Reader r(first.data(), first.size());
    VOK_Memory_In in(r);
    ASSERT_EQ(in.u8(), 30);
    auto* twin = static_cast<VOK_Moving_Object*>(vok_load_object_by_type(30, in, v.get()));
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->get_user_waypoint_count(), VOK_Moving_Object::max_user_waypoints);
}

TEST(MovingObject, SaveMidMoveLoadSaveIsByteIdenticalAndStepsOnAlike) {
    auto w = moving_world();
    ASSERT_TRUE(w);
    VOK_Moving_Object* o = unit(*w, 1, soldier_type, 5.5f, 5.5f);
    o->add_user_waypoint(8.5f, 9.5f, 0.0f);
    ASSERT_EQ(o->addMove(-1, 12.5f, 9.5f, 0.0f, 0.0f, 0, 0, -1, 0), 1);
    for (int i = 0; i < 4; ++i)
        step(*w, o);
    ASSERT_NE(o->get_move_chain()->next, nullptr); // a route in front of the order
    o->add_user_waypoint(3.5f, 3.5f, 0.0f);
    const Bytes first = record_of(*o);

    // A second world with the first one's shared paths takes the record.
    auto v = moving_world();
    ASSERT_TRUE(v);
    v->world_time = w->world_time;
    copy_shared_paths(*w, *v);
    Byte_Reader r(first.data(), first.size());
    VOK_Memory_In in(r);
    ASSERT_EQ(in.u8(), 30);
    auto* twin = static_cast<VOK_Moving_Object*>(vok_load_object_by_type(30, in, v.get()));
    ASSERT_NE(twin, nullptr);
    twin->relink_after_load();
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(record_of(*twin), first);

    o->clear_user_waypoints();
    twin->clear_user_waypoints();
    int a = 0, b = 0;
    for (int i = 0; i < 40 && a == 0; ++i) {
        a = step(*w, o);
        b = step(*v, twin);
        ASSERT_EQ(a, b) << "step " << i;
        ASSERT_EQ(std::memcmp(&o->x, &twin->x, 4), 0) << "step " << i;
        ASSERT_EQ(std::memcmp(&o->y, &twin->y, 4), 0) << "step " << i;
    }
    EXPECT_EQ(a, 2);
    EXPECT_EQ(o->x, 12.5f);
    EXPECT_EQ(o->y, 9.5f);
}

TEST(MovingObject, LoaderRefusesBadRecords) {
    auto w = moving_world();
    ASSERT_TRUE(w);
    VOK_Moving_Object* o = unit(*w, 1, walker_type, 5.5f, 5.5f);
    ASSERT_EQ(o->addMove(-1, 9.5f, 5.5f, 0.0f, 0.0f, 0, 0, -1, 0), 1);
    const Bytes good = record_of(*o);
    const Bytes animated = [&] {
        Byte_Writer bw;
        VOK_Memory_Out out(bw);
        o->VOK_Animated_Object::save(out);
        return bw.data();
    }();
    const size_t base = animated.size();
    auto loads = [&](const Bytes& b) {
        Byte_Reader r(b.data(), b.size());
        VOK_Memory_In in(r);
        in.u8();
        VOK_Moving_Object fresh(w.get());
        const int ok = fresh.load(in, w.get());
        fresh.owner = nullptr; // in no list
        return ok;
    };
    ASSERT_EQ(loads(good), 1);
    // The chain count sits after 4 + 4 + 4 + 16 + 16 + 3 bytes of the level.
    const size_t chain_at = base + 16 + 4 + 4 + 16 + 3;
    auto with_i32 = [&](size_t at, int32_t v) {
        Bytes b = good;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    EXPECT_EQ(loads(with_i32(chain_at, 100000)), 0); // beyond the bytes left
    EXPECT_EQ(loads(with_i32(chain_at, -1)), 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    int32_t nan_bits;
    std::memcpy(&nan_bits, &nan, 4);
    EXPECT_EQ(loads(with_i32(base + 16, nan_bits)), 0); // the facing angle
    for (size_t cut : {good.size() - 1, base + 20, chain_at + 10})
        EXPECT_EQ(loads(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut))), 0) << cut;
}

TEST(MovingObject, FindFreeTileWalksAroundTheRectangle) {
    auto w = moving_world();
    ASSERT_TRUE(w);
    VOK_Moving_Object* o = unit(*w, 1, soldier_type, 6.5f, 5.5f);
    int tx = -1, ty = -1;
    // Nearer the left side: the walk starts left of the rectangle on the object's row.
    ASSERT_TRUE(o->find_free_tile(5, 3, 10, 8, &tx, &ty));
    EXPECT_EQ(tx, 4);
    EXPECT_EQ(ty, 5);
    EXPECT_EQ(o->move_to_free_spot(5, 3, 10, 8), 1);
    VOK_Waypoint_List* p = o->get_move_chain()->path;
    EXPECT_EQ(p->get_point(p->point_count() - 1).x, 4.5f);
}

TEST(MovingObject, SetMoveDelayNeedsAnOrder) {
    auto w = moving_world();
    ASSERT_TRUE(w);
    VOK_Moving_Object* o = unit(*w, 1, walker_type, 5.5f, 5.5f);
    o->set_move_delay(0.5f);
    EXPECT_EQ(o->get_move_chain(), nullptr);
    ASSERT_EQ(o->addMove(-1, 9.5f, 5.5f, 0.0f, 0.0f, 0, 0, -1, 0), 1);
    o->set_move_delay(0.5f);
    EXPECT_EQ(o->get_move_chain()->wait_time, 0.5f);
    EXPECT_EQ(o->intelligentMovementUpdate(), 0); // 0.5 - 0.5 s: the wait is over, it moves on
    EXPECT_EQ(o->get_move_chain()->wait_time, 0.0f);
}

namespace {

// The world's particles, oldest first, as (x, flags) pairs.
std::vector<std::pair<float, int>> particles_of(const VOK_Game_World& w) {
    std::vector<std::pair<float, int>> out;
    for (const VOK_Particle* p = w.particles->first_active(); p; p = p->next)
        out.insert(out.begin(), {p->x, p->flags & ~VOK_Particle_System::flag_in_use});
    return out;
}

} // namespace

TEST(MovingObject, TrailsBehindAMove) {
    auto w = moving_world();
    ASSERT_TRUE(w);
    w->terrain_records.clear(); // no terrain effects here
    VOK_Sprite* mark = w->sprites->get(1);
    mark->frames_per_angle = 1;
    mark->frame_time = 1.0f;
    auto* walker = static_cast<VOK_Master_Moving_Object*>(w->get_player(1)->get_master_type(walker_type));
    walker->trail_type_id = soldier_type;
    static_cast<VOK_Master_Moving_Object*>(w->get_player(1)->get_master_type(soldier_type))->standing_sprite = mark;
    using P = std::vector<std::pair<float, int>>;
    const int keep_z = VOK_Particle_System::flag_keep_z;
    struct Case {
        int mode;
        float spacing;
        float to_x;
        P expected;
        float distance_after;
    } cases[] = {
        {1, 0.0f, 6.5f, P{{5.5f, 0}}, 0.0f},                        // one at the old spot
        {2, 0.0f, 6.5f, P{{5.5f, 0}}, 0.0f},                        // no spacing: as mode 1
        {2, 0.4f, 6.5f, P{{5.5f, keep_z}, {5.9f, keep_z}}, 0.2f},   // q 2.5: two, 0.2 carried
        {2, 4.0f, 6.5f, P{}, 1.0f},                                 // short of one spacing: carried
        {2, 0.001f, 25.5f, P(VOK_Particle_System::max_per_move), 0.0f}, // capped, no debt kept
    };
    for (const Case& c : cases) {
        walker->trail_mode = static_cast<uint8_t>(c.mode);
        walker->trail_spacing = c.spacing;
        w->particles->clear();
        VOK_Moving_Object* o = unit(*w, 1, walker_type, 5.5f, 5.5f);
        w->particles->clear(); // placing it made none, but be sure
        o->set_position(c.to_x, 5.5f, o->z); // on level ground
        const P got = particles_of(*w);
        ASSERT_EQ(got.size(), c.expected.size()) << c.mode << " " << c.spacing;
        if (c.to_x < 10.0f)
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_FLOAT_EQ(got[i].first, c.expected[i].first) << c.mode << " " << c.spacing;
                EXPECT_EQ(got[i].second, c.expected[i].second);
            }
        EXPECT_NEAR(o->get_trail_distance(), c.distance_after, 1e-6f) << c.mode << " " << c.spacing;
    }
    // A trail type the owner lacks: none.
    walker->trail_mode = 1;
    walker->trail_type_id = 999;
    w->particles->clear();
    VOK_Moving_Object* o = unit(*w, 1, walker_type, 5.5f, 5.5f);
    o->set_position(6.5f, 5.5f, 0.0f);
    EXPECT_EQ(w->particles->active_count(), 0);
}

TEST(MovingObject, TerrainEffectsOfAMove) {
    auto w = moving_world();
    ASSERT_TRUE(w);
    w->sprites->get(1)->frames_per_angle = 1;
    w->sprites->get(1)->frame_time = 1.0f;
    // Terrain 0: steps of sprite 1 twice a tile; terrain 1: enter and leave marks of sprite 1.
    w->terrain_records = {{{0, 0, 1, 2.0f}, {1, 1, 0, 0.0f}}};
    w->map->tile_at(7, 5)->terrain = 1;
    w->terrain_restrictions[0] = {1.0f, 1.0f, 1.0f};
    const int sound = VOK_Particle_System::flag_start_sound;
    using P = std::vector<std::pair<float, int>>;
    struct Case {
        const char* what;
        float from_x, to_x;
        int detail;
        P expected;
    } cases[] = {
        {"a step within one half tile", 5.1f, 5.4f, 3, P{}},
        {"a step over a half tile", 5.4f, 5.6f, 3, P{{5.4f, 0}}},
        {"no steps below detail 2", 5.4f, 5.6f, 1, P{}},
        {"onto terrain 1: its enter mark", 6.9f, 7.1f, 3, P{{7.1f, sound}}},
        {"off terrain 1: its leave mark", 7.9f, 8.1f, 3, P{{7.9f, sound}}},
    };
    world_test::Recording_Services app;
    w->services = &app;
    for (const Case& c : cases) {
        app.detail = c.detail;
        VOK_Moving_Object* o = unit(*w, 1, walker_type, c.from_x, 5.5f);
        ASSERT_EQ(o->get_on_ground(), 1) << c.what;
        w->particles->clear();
        o->set_position(c.to_x, 5.5f, 0.0f);
        const P got = particles_of(*w);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_FLOAT_EQ(got[i].first, c.expected[i].first) << c.what;
            EXPECT_EQ(got[i].second, c.expected[i].second) << c.what;
        }
    }
    w->services = nullptr;

    // Lifted off the ground: the leave mark of the terrain left; back down: the enter mark.
    w->get_player(1)->get_master_type(walker_type)->obstruction_layer = 1; // keeps a height above ground
    VOK_Moving_Object* o = unit(*w, 1, walker_type, 7.5f, 5.5f);
    w->particles->clear();
    o->set_position(7.6f, 5.5f, 5.0f);
    EXPECT_EQ(o->get_on_ground(), 0);
    EXPECT_EQ(particles_of(*w), (P{{7.5f, sound}}));
    w->particles->clear();
    o->set_position(7.7f, 5.5f, 0.0f);
    EXPECT_EQ(particles_of(*w), (P{{7.7f, sound}}));

    // A restriction table past the world's tables, or none: no effects.
    for (int16_t r : {int16_t(5), int16_t(-1)}) {
        w->get_player(1)->get_master_type(walker_type)->terrain_restriction = r;
        w->particles->clear();
        o->set_position(6.5f, 5.5f, 0.0f);
        EXPECT_EQ(w->particles->active_count(), 0) << r;
    }
}

namespace {

struct Linked_Building : VOK_Static_Object {
    using VOK_Static_Object::VOK_Static_Object;
    int32_t links[4] = {-1, -1, -1, -1};
    int32_t get_linked_object_id(int slot) const override { return links[slot]; }
};

} // namespace

TEST(MovingObject, IgnoreListTakesABuildingsLinkedObjects) {
    auto w = moving_world();
    ASSERT_TRUE(w);
    VOK_Player* p = w->get_player(1);
    auto* b = new Linked_Building(p->get_master_type(0), p, 10.5f, 10.5f, 0.0f, 1);
    b->type_code = 80;
    VOK_Static_Object* a = objects_test::make(*w, 1, 0, 12.5f, 12.5f);
    VOK_Static_Object* c = objects_test::make(*w, 1, 0, 14.5f, 12.5f);
    b->links[0] = a->id;
    b->links[2] = 99999; // no such object
    b->links[3] = c->id;
    VOK_Ignore_List ignore;
    auto listed = [&ignore] { return std::vector<int32_t>(ignore.ids, ignore.ids + ignore.count); };
    EXPECT_TRUE(ignore.add(b));
    EXPECT_EQ(listed(), (std::vector<int32_t>{b->id, a->id, c->id}));

    b->type_code = 10; // not a building: its own id alone
    ignore.clear();
    EXPECT_TRUE(ignore.add(b));
    EXPECT_EQ(listed(), (std::vector<int32_t>{b->id}));

    // Filling up on the linked ids: false, and nothing past the capacity.
    b->type_code = 80;
    ignore.count = VOK_Ignore_List::capacity - 2;
    EXPECT_FALSE(ignore.add(b));
    EXPECT_EQ(ignore.count, VOK_Ignore_List::capacity);
    EXPECT_EQ(ignore.ids[VOK_Ignore_List::capacity - 1], a->id);
    EXPECT_FALSE(ignore.add(a));
    EXPECT_FALSE(ignore.add(nullptr));
}

TEST(MovingObject, PathQueries) {
    auto w = moving_world(); // 30 x 20
    ASSERT_TRUE(w);
    w->terrain_restrictions[0] = {1.0f, 0.0f, 0.0f};
    // Column 15 closed from top to bottom: two halves.
    for (int y = 0; y < 20; ++y)
        w->map->tile_at(15, y)->terrain = 1;
    w->make_passability_maps();
    w->prepare_path_finding();
    VOK_Moving_Object* o = unit(*w, 1, soldier_type, 5.5f, 5.5f);
    VOK_Static_Object* near_target = objects_test::make(*w, 2, 0, 9.5f, 5.5f);
    VOK_Static_Object* far_target = objects_test::make(*w, 2, 0, 20.5f, 5.5f);

    // By id through the outline search: the near one with a route's length; a missing one never.
    float length = -1.0f;
    EXPECT_EQ(o->canPath(near_target->id, 0.5f, &length), 1);
    EXPECT_GT(length, 3.0f);
    EXPECT_EQ(o->canPath(99999, 0.5f, &length), 0);

    // A tile across the closed column: its zone is not joined, no list; on this side a route to it.
    EXPECT_EQ(o->path_to_point(20, 5, 0.0f, -1), nullptr);
    EXPECT_EQ(o->path_to_point(-1, 5, 0.0f, -1), nullptr);
    auto route = o->path_to_point(10, 8, 0.0f, -1);
    ASSERT_NE(route, nullptr);
    ASSERT_GT(route->point_count(), 1);
    EXPECT_EQ(route->get_point(route->point_count() - 1).x, 10.5f);
    EXPECT_EQ(route->get_point(route->point_count() - 1).y, 8.5f);

    // The closed terrain made passable for one search, and closed again after it.
    VOK_Waypoint_List list;
    const int32_t none[5] = {-1, -1, -1, -1, -1};
    const int32_t closed[5] = {-1, 1, -1, -1, -1};
    EXPECT_EQ(o->canPathWithAdditionalPassability(20, 5, 0.0f, -1, &length, none, &list), 0);
    EXPECT_EQ(o->canPathWithAdditionalPassability(20, 5, 0.0f, -1, &length, closed, &list), 1);
    EXPECT_EQ(list.get_point(list.point_count() - 1).x, 20.5f);
    for (int32_t e : w->path_finder().extra_passable)
        EXPECT_EQ(e, -1);
    EXPECT_EQ(o->canPathWithAdditionalPassability(20, 5, 0.0f, -1, &length, none, &list), 0);
    EXPECT_EQ(o->canPathWithAdditionalPassability(30, 5, 0.0f, -1, &length, closed, &list), 0);
    EXPECT_EQ(o->canPathWithAdditionalPassability(20, 5, 0.0f, -1, &length, closed, nullptr), 0);

    // The grid search to an object: reachable on this side, not across; nothing for a missing one.
    int32_t ids[8];
    int32_t count = -1;
    EXPECT_EQ(o->canPathWithObstructions(near_target->id, 0.5f, &length, -1, -1, ids, &count, 8), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(o->canPathWithObstructions(far_target->id, 0.5f, &length, -1, -1, ids, &count, 8), 0);
    EXPECT_EQ(o->canPathWithObstructions(99999, 0.5f, &length, -1, -1, ids, &count, 8), 0);
}

// A prepared detour is taken by the next move on its target (by any move when it was prepared for a
// point): the unit follows it from where it stands, then (for kinds other than 2) the two-point leg
// from its first to its last point. A unit saved with the detour still prepared takes it alike after
// loading. A move on another target drops it.
TEST(MovingObject, PreparedDetourGoesFirstOnAMoveToItsTarget) {
    const struct {
        const char* name;
        int32_t mode;
        bool for_point; // prepared for a point (-1) rather than the target
        bool same_target;
    } cases[] = {{"kind 0", 0, false, true},
                 {"kind 2", 2, false, true},
                 {"another target", 0, false, false},
                 {"for a point", 0, true, false}};
    for (const auto& c : cases) {
        auto w = moving_world();
        ASSERT_TRUE(w);
        VOK_Moving_Object* t = unit(*w, 2, walker_type, 12.5f, 5.5f);
        VOK_Moving_Object* other = unit(*w, 2, walker_type, 12.5f, 15.5f);
        VOK_Moving_Object* o = unit(*w, 1, walker_type, 5.5f, 5.5f);
        VOK_Waypoint_List* detour = w->create_path();
        for (const XYZPoint& p :
             {XYZPoint{5.5f, 0.0f, 5.5f}, XYZPoint{5.5f, 0.0f, 8.5f}, XYZPoint{9.5f, 0.0f, 8.5f}})
            detour->add_point(p);
        detour->compute_length();
        // One point is no detour.
        VOK_Waypoint_List* lone = w->create_path();
        lone->add_point(XYZPoint{5.5f, 0.0f, 5.5f});
        EXPECT_EQ(o->set_prepared_path(lone, t->id, 0.0f, c.mode), 0) << c.name;
        const int32_t prepared_for = c.for_point ? -1 : t->id;
        ASSERT_EQ(o->set_prepared_path(detour, prepared_for, 0.0f, c.mode), 1) << c.name;
        EXPECT_EQ(o->get_prepared_path()->next, nullptr) << c.name;

        auto v = moving_world();
        ASSERT_TRUE(v);
        VOK_Moving_Object* vt = unit(*v, 2, walker_type, 12.5f, 5.5f);
        VOK_Moving_Object* vother = unit(*v, 2, walker_type, 12.5f, 15.5f);
        ASSERT_EQ(vt->id, t->id);
        ASSERT_EQ(vother->id, other->id);
        v->world_time = w->world_time;
        copy_shared_paths(*w, *v);
        v->path_ring()->next_serial = w->path_ring()->next_serial;
        const Bytes first = record_of(*o);
        Byte_Reader r(first.data(), first.size());
        VOK_Memory_In in(r);
        ASSERT_EQ(in.u8(), 30);
        auto* twin = static_cast<VOK_Moving_Object*>(vok_load_object_by_type(30, in, v.get()));
        ASSERT_NE(twin, nullptr) << c.name;
        twin->relink_after_load();
        ASSERT_NE(twin->get_prepared_path(), nullptr);

        const int32_t target = c.same_target ? t->id : other->id;
        ASSERT_EQ(o->addMove(target, 12.5f, 15.5f, 0.0f, 0.0f, 0, 0, -1, 0), 1) << c.name;
        ASSERT_EQ(twin->addMove(target, 12.5f, 15.5f, 0.0f, 0.0f, 0, 0, -1, 0), 1) << c.name;
        EXPECT_EQ(o->get_prepared_path(), nullptr) << c.name;
        EXPECT_EQ(record_of(*twin), record_of(*o)) << c.name;
        const VOK_Move_Node* head = o->get_move_chain();
        ASSERT_NE(head->path, nullptr);
        const XYZPoint end = head->path->get_point(head->path->point_count() - 1);
        const bool taken = c.same_target || c.for_point;
        if (taken) {
            EXPECT_EQ(head->path->point_count(), 3) << c.name;
            EXPECT_EQ(end.x, 9.5f) << c.name;
            EXPECT_EQ(end.y, 8.5f) << c.name;
            if (c.mode == 2) {
                EXPECT_EQ(head->next, nullptr) << c.name;
            } else {
                ASSERT_NE(head->next, nullptr) << c.name;
                EXPECT_EQ(head->link_kind, VOK_Move_Node::link_flag);
                EXPECT_EQ(head->next->mode, 2);
                EXPECT_EQ(head->next->target_id, prepared_for);
                ASSERT_NE(head->next->path, nullptr);
                EXPECT_EQ(head->next->path->point_count(), 2);
            }
        } else {
            EXPECT_EQ(end.x, 12.5f) << c.name;
            EXPECT_EQ(end.y, 15.5f) << c.name;
        }
        int a = 0, b = 0;
        bool passed_detour = false;
        for (int i = 0; i < 60 && a == 0; ++i) {
            a = step(*w, o);
            b = step(*v, twin);
            ASSERT_EQ(a, b) << c.name << " step " << i;
            ASSERT_EQ(std::memcmp(&o->x, &twin->x, 4), 0) << c.name << " step " << i;
            ASSERT_EQ(std::memcmp(&o->y, &twin->y, 4), 0) << c.name << " step " << i;
            passed_detour = passed_detour || (o->x == 5.5f && o->y == 8.5f);
        }
        EXPECT_EQ(passed_detour, taken) << c.name;
    }
}

} // namespace moving_object_tests
