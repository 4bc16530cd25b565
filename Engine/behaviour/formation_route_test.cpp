// Formations finding their way on small maps drawn as text: the body round walls, members round what
// blocks their line, the search budget, and near formations merging.
#include "Engine/behaviour/formation.h"
#include "Engine/behaviour/formation_test_support.h"
#include "Engine/behaviour/unit_group.h"
#include "Engine/map/map.h"
#include "Engine/map/move_node.h"
#include "Engine/map/visible_map.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/combat_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace formation_route_tests {

using namespace behaviour_test;
using namespace formation_test;

namespace {

constexpr int soldier = type_big + 1, block = type_big + 2, fighter = type_big + 3; // types by index

// A unit type of speed 1 that turns at once, with an outline of half extent 0.2.
std::unique_ptr<VOK_Master_Combat_Object> outlined_walker(int index, int hit_points) {
    auto t = objects_test::zero_type<VOK_Master_Combat_Object>(index, 70, hit_points);
    t->object_class = 13;
    t->size_x = t->size_y = 0.2f;
    t->size_z = 1.0f;
    t->speed = 1.0f;
    t->turn_rate = t->turn_reference_speed = VOK_Master_Static_Object::largest_float;
    t->obstruction_kind = 3, t->obstruction_class = 1;
    t->terrain_restriction = 0;
    return t;
}

// The formation fixture with a marching type that has an outline and an immobile block of one tile.
struct Route_World : Formation_World {
    Route_World() {
        for (int i = 0; i < w->get_player_count(); ++i) {
            VOK_Player* p = w->get_player(i);
            auto s = outlined_walker(soldier, 10);
            p->master_types.push_back(std::move(s));
            auto b = objects_test::zero_type<VOK_Master_Moving_Object>(block, 30, 10);
            b->size_x = b->size_y = 0.5f;
            b->size_z = 1.0f;
            b->obstruction_kind = 3, b->obstruction_class = 1;
            b->terrain_restriction = 0;
            p->master_types.push_back(std::move(b));
        }
    }
    // '#' a block on the tile (nature's), 'S' a soldier of player 1; the map's row r is text line r.
    // '~' a tile of terrain 2, which the soldiers may not enter.
    std::vector<Test_Unit*> draw(const std::vector<std::string>& rows) {
        std::vector<Test_Unit*> soldiers;
        bool water = false;
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c)
                if (rows[r][c] == '~') {
                    w->map->tile_at(static_cast<int>(c), static_cast<int>(r))->terrain = 2;
                    water = true;
                }
        if (water) {
            if (w->terrain_restrictions[0].size() < 3) w->terrain_restrictions[0].resize(3, 1.0f);
            w->terrain_restrictions[0][2] = 0.0f;
            w->prepare_path_finding();
        }
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c) {
                const float x = static_cast<float>(c) + 0.5f, y = static_cast<float>(r) + 0.5f;
                if (rows[r][c] == '#') unit(*w, 0, x, y, block);
                if (rows[r][c] == 'S') soldiers.push_back(add(soldier, x, y));
            }
        return soldiers;
    }
    // One world tick of the formation and its members; false once the formation ends.
    bool tick(VOK_Formation* f, const std::vector<Test_Unit*>& units) {
        for (int i = 0; i < w->get_player_count(); ++i)
            w->get_player(i)->path_searches = 0;
        const bool lives = f->update();
        if (lives) f->end_tick();
        for (Test_Unit* u : units)
            u->tick();
        w->world_time += 500;
        return lives;
    }
};

// The attack task every fighter answers for every target; it outlives the world's masters.
struct Attack_Task {
    Open_Task_List tasks;
    Attack_Task() {
        auto t = std::make_unique<VOK_Task>(0);
        t->task_type = 7;
        t->target_class = 13;
        tasks.tasks.push_back(std::move(t));
    }
};

// The route fixture with fighters: melee units with an outline (reach 0.5, a strike of 6 every
// second), seen wherever they stand.
struct Attack_World : Attack_Task, Route_World {
    Attack_World() {
        for (int i = 0; i < w->get_player_count(); ++i) {
            VOK_Player* p = w->get_player(i);
            auto f = outlined_walker(fighter, 60);
            f->attacks = {{4, 6}};
            f->missile_type_id = -1;
            f->accuracy_percent = 100;
            f->max_range = 0.5f;
            f->reload_time = 1.0f;
            f->visible_in_fog = 1;
            f->task_list = &tasks;
            p->master_types.push_back(std::move(f));
            if (p->visible_map) p->visible_map->explore_all();
        }
    }
    VOK_Combat_Object* make_fighter(int player, float x, float y) {
        VOK_Player* p = w->get_player(player);
        auto* u = new VOK_Combat_Object(p->get_master_type(fighter), p, x, y, 0.0f, 1);
        if (player != 2) u->set_unit_ai(std::make_unique<UnitAIModule>(u, 10));
        return u;
    }
};

bool on_block(const std::vector<std::string>& rows, float x, float y) {
    const int c = static_cast<int>(std::floor(x)), r = static_cast<int>(std::floor(y));
    return r >= 0 && r < static_cast<int>(rows.size()) && c >= 0 && c < static_cast<int>(rows[r].size()) &&
           (rows[r][c] == '#' || rows[r][c] == '~');
}

} // namespace

// The body marches round a wall it cannot cross, by the outline search when the goal is near and by
// the grid search beyond; a turn over 45 degrees on the way re-forms the members.
TEST(FormationRoute, BodyMarchesRoundAWall) {
    const struct {
        const char* name;
        std::vector<std::string> rows;
        float goal_x, goal_y;
    } cases[] = {
        {"near goal",
         {"..............", "..............", ".......#......", ".......#......", ".S.S...#......",
          ".S.S...#......", ".......#......", ".......#......", "..............", ".............."},
         11.5f,
         5.0f},
        {"far goal",
         {"..............................", "..............................",
          "..........#...................", "..........#...................",
          "..........#...................", ".S.S......#...................",
          ".S.S......#...................", "..........#...................",
          "..........#...................", "..........#...................",
          "..............................", ".............................."},
         24.5f,
         6.0f},
    };
    for (const auto& c : cases) {
        Route_World rw;
        std::vector<Test_Unit*> units = rw.draw(c.rows);
        ASSERT_EQ(units.size(), 4u) << c.name;
        VOK_Formation* f = rw.formation();
        for (Test_Unit* u : units)
            ASSERT_EQ(f->add_member(u->id, -1), 1);
        ASSERT_TRUE(rw.tick(f, units));
        ASSERT_EQ(f->move_to(nullptr, c.goal_x, c.goal_y, 0.0f, 0, 1, 0), 1) << c.name;
        float widest = 0.0f, nearest = 1e9f;
        bool turned = false;
        for (int t = 0; t < 200; ++t) {
            const VOK_Vector3 before = f->forward;
            if (!rw.tick(f, units)) break;
            if (f->forward.angle_to(before) > 0.01f) turned = true;
            EXPECT_FALSE(on_block(c.rows, f->position.x, f->position.z))
                << c.name << ": the body crossed the wall at " << f->position.x << ", " << f->position.z;
            widest = std::fmax(widest, std::fabs(f->position.z - c.goal_y));
            nearest = std::fmin(nearest, std::hypot(f->position.x - c.goal_x, f->position.z - c.goal_y));
        }
        EXPECT_LT(nearest, 1.0f) << c.name << ": the body did not arrive";
        EXPECT_GT(widest, 1.5f) << c.name << ": the body went straight";
        EXPECT_TRUE(turned) << c.name;
    }
}

// A member whose line to its place is blocked gets a detour round the block; a free line gets none;
// a member walled in finds no way out and counts a failure (after ten it waits a second).
TEST(FormationRoute, MemberDetours) {
    const struct {
        const char* name;
        std::vector<std::string> rows;
        float goal_x, goal_y;
        int kind;     // member order kind after steering, -1 none
        int state;    // the place's state after steering
        int failures; // the member order's failure count
    } cases[] = {
        {"blocked line", {"......", "......", ".S.#..", "......", "......"}, 5.5f, 2.5f, 0, 0, 1},
        {"free line", {"......", "......", ".S....", "...#..", "......"}, 5.5f, 2.5f, -1, 0, 0},
        {"walled in", {"#####.", "#...#.", "#.S.#.", "#####.", "......"}, 5.5f, 2.5f, -1, 0, 1},
        {"water on the line", {"......", "......", ".S.~..", "......", "......"}, 5.5f, 2.5f, 0, 0, 1},
    };
    for (const auto& c : cases) {
        Route_World rw;
        std::vector<Test_Unit*> units = rw.draw(c.rows);
        ASSERT_EQ(units.size(), 1u);
        VOK_Formation* f = rw.formation();
        ASSERT_EQ(f->add_member(units[0]->id, -1), 1);
        f->arrange(1);
        VOK_Formation_Place place;
        place.unit_id = units[0]->id;
        place.goal = VOK_Vector3(c.goal_x, 0.0f, c.goal_y);
        place.time = f->now();
        f->steer_member(units[0]->id, 0, place);
        EXPECT_EQ(f->get_member_order_kind(units[0]->id), c.kind) << c.name;
        EXPECT_EQ(place.state, c.state) << c.name;
        EXPECT_EQ(f->member_orders[0].failures, c.failures) << c.name;
        if (c.kind == 0) {
            // the detour never cuts through the block
            const VOK_Waypoint_List* p = units[0]->get_move_chain()->path;
            ASSERT_NE(p, nullptr);
            for (int32_t i = 0; i < p->point_count(); ++i)
                EXPECT_FALSE(on_block(c.rows, p->get_point(i).x, p->get_point(i).y)) << c.name;
            // it ends when the member comes to its end or the line clears
            for (int t = 0; t < 40 && f->get_member_order_kind(units[0]->id) == 0; ++t)
                rw.tick(f, units);
            EXPECT_EQ(f->get_member_order_kind(units[0]->id), -1) << c.name;
        }
    }
}

// A search the owner's budget refuses halts the body and counts the tick; the next allowed search
// starts the count again.
TEST(FormationRoute, SearchBudgetHoldsTheBody) {
    Route_World rw;
    std::vector<Test_Unit*> units = rw.draw({"......", ".SS...", "......"});
    VOK_Formation* f = rw.formation();
    for (Test_Unit* u : units)
        f->add_member(u->id, -1);
    ASSERT_TRUE(rw.tick(f, units));
    ASSERT_EQ(f->move_to(nullptr, 5.5f, 1.5f, 0.0f, 0, 1, 0), 1);
    f->state &= ~VOK_Formation::state_new_move; // searches with the budget from the first step
    VOK_Player* p = rw.w->get_player(1);
    p->path_searches = 1000;
    f->lead_id = units[0]->id;
    f->move_update(1);
    EXPECT_EQ(f->path_attempts, 1);
    EXPECT_FALSE(f->is_moving());
    EXPECT_TRUE(f->has_pending_path());
    p->path_searches = 0;
    f->move_update(1);
    EXPECT_EQ(f->path_attempts, 0);
    EXPECT_EQ(p->path_searches, 1);
    EXPECT_TRUE(f->is_moving());
}

TEST(FormationRoute, NearSiblingsMerge) {
    const struct {
        const char* name;
        float second_x; // the second formation's position; the first stands at 5
        int second_mode;
        int like_speed;
        int second_members;
        bool merged;
        bool sibling_forgotten;
    } cases[] = {
        {"near", 7.5f, 0, 0, 3, true, false},
        {"three tiles apart", 8.0f, 0, 0, 3, false, false},
        {"moving as one", 6.0f, 1, 0, 3, false, true},
        {"slower sibling, like speed asked", 6.0f, 0, 1, 3, false, false},
        {"too many", 6.0f, 0, 0, 48, false, false},
    };
    for (const auto& c : cases) {
        Route_World rw;
        VOK_Formation* a = rw.formation();
        VOK_Formation* b = rw.formation();
        for (int i = 0; i < 3; ++i)
            a->add_member(rw.add(soldier, 5.0f, 2.0f + static_cast<float>(i))->id, -1);
        for (int i = 0; i < c.second_members; ++i)
            b->add_member(
                rw.add(soldier, 10.0f + static_cast<float>(i % 10), 2.0f + static_cast<float>(i / 10))->id,
                -1);
        a->set_position(5.0f, 0.0f, 3.0f);
        b->set_position(c.second_x, 0.0f, 3.0f);
        a->set_speed_limit(1.0f);
        b->set_speed_limit(c.like_speed ? 0.5f : 1.0f);
        b->mode = c.second_mode;
        rw.w->get_player(1)->like_speed_only = c.like_speed;
        const int32_t siblings[] = {a->id, b->id};
        a->set_sibling_formations(siblings, 2);
        rw.w->merge_near_formations();
        EXPECT_EQ(a->member_count(), c.merged ? 3 + c.second_members : 3) << c.name;
        EXPECT_EQ(b->member_count(), c.merged ? 0 : c.second_members) << c.name;
        EXPECT_EQ(a->sibling_ids[1], c.sibling_forgotten ? -1 : b->id) << c.name;
        if (c.merged)
            for (int32_t uid : a->members) {
                EXPECT_EQ(rw.w->get_object(uid)->formation_id, a->id) << c.name;
                ASSERT_TRUE(a->layout) << c.name;
                EXPECT_GE(a->layout->place_index(uid), 0) << c.name << ": a newcomer has no place";
            }
    }
}

// A member pursued by an attacker keeps the formation unsettled: its steady time stays 0 and a
// deferred re-layout waits.
TEST(FormationRoute, PursuedMemberKeepsTheFormationBusy) {
    for (const bool pursued : {false, true}) {
        Route_World rw;
        std::vector<Test_Unit*> units = rw.draw({"......", ".SS...", "......"});
        VOK_Formation* f = rw.formation();
        for (Test_Unit* u : units)
            f->add_member(u->id, -1);
        Test_Unit* enemy = rw.add(soldier, 5.5f, 1.5f, 2);
        if (pursued) units[1]->get_unit_ai()->add_pursuer(enemy->id);
        for (int t = 0; t < 4; ++t)
            rw.tick(f, units);
        EXPECT_EQ(f->steady_time, pursued ? 0.0f : 4 * 0.5f) << pursued;
    }
}

// A goal inside a closed box: the body comes as near as it can, its searches give up, and the move
// ends there with the formation.
TEST(FormationRoute, UnreachableGoalEndsTheMove) {
    const std::vector<std::string> rows = {"..............", "........#####.", "........#...#.",
                                           ".S.S....#...#.", ".S.S....#...#.", "........#####.",
                                           ".............."};
    Route_World rw;
    std::vector<Test_Unit*> units = rw.draw(rows);
    VOK_Formation* f = rw.formation();
    for (Test_Unit* u : units)
        f->add_member(u->id, -1);
    ASSERT_TRUE(rw.tick(f, units));
    ASSERT_EQ(f->move_to(nullptr, 10.5f, 3.5f, 0.0f, 0, 1, 0), 1);
    int t = 0;
    while (t < 300 && rw.tick(f, units)) {
        EXPECT_FALSE(on_block(rows, f->position.x, f->position.z));
        EXPECT_LT(f->position.x, 8.0f) << "inside the box";
        ++t;
    }
    EXPECT_LT(t, 300) << "the move never ended";
}

// Members sent to attack places walk round what stands between them and their place, then fight:
// a wall between the member and its place is walked round to the place, and the member strikes once
// there; a member that finds no way to its place (walled in) keeps no detour and is still ordered; a
// place whose unit or target is gone is skipped.
TEST(FormationRoute, AttackPlaceDetours) {
    const std::vector<std::string> open = {"..............", "......#.......", "......#.......",
                                           "..F...#...E...", "......#.......", "......#.......",
                                           "..............", ".............."};
    const std::vector<std::string> closed = {"..............", ".#####........", ".#...#........",
                                             ".#.F.#....E...", ".#...#........", ".#####........",
                                             "..............", ".............."};
    const struct {
        const char* name;
        const std::vector<std::string>* rows;
        int gone; // 0 none, 1 the unit, 2 the target
        bool detour;
    } cases[] = {{"wall between", &open, 0, true},
                 {"walled in", &closed, 0, false},
                 {"unit gone", &open, 1, false},
                 {"target gone", &open, 2, false}};
    // South of the enemy, beyond the reach of a fighter that stands there.
    const VOK_Vector3 place(10.5f, 0.0f, 5.3f);
    for (const auto& c : cases) {
        Attack_World aw;
        const std::vector<std::string>& rows = *c.rows;
        aw.draw(rows);
        VOK_Combat_Object* u = nullptr;
        VOK_Combat_Object* e = nullptr;
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t k = 0; k < rows[r].size(); ++k) {
                const float x = static_cast<float>(k) + 0.5f, y = static_cast<float>(r) + 0.5f;
                if (rows[r][k] == 'F') u = aw.make_fighter(1, x, y);
                if (rows[r][k] == 'E') e = aw.make_fighter(2, x, y);
            }
        ASSERT_TRUE(u && e);
        VOK_Formation* f = aw.formation();
        ASSERT_EQ(f->add_member(u->id, -1), 1);
        VOK_Attack_Place_List places;
        VOK_Attack_Place a;
        a.unit_id = u->id, a.target_id = e->id, a.place = place;
        places.add(a);
        if (c.gone) hiding(*aw.w).hidden.insert(c.gone == 1 ? u->id : e->id);
        f->send_members_to_targets(places);
        hiding(*aw.w).hidden.clear();
        const VOK_Action* order = u->get_action_list()->current();
        if (c.gone) {
            EXPECT_EQ(u->formation_id, f->id) << c.name;
            EXPECT_EQ(order, nullptr) << c.name;
            EXPECT_EQ(u->get_prepared_path(), nullptr) << c.name;
            continue;
        }
        EXPECT_EQ(u->formation_id, -1) << c.name;
        EXPECT_EQ(f->member_count(), 0) << c.name;
        ASSERT_NE(order, nullptr) << c.name;
        EXPECT_EQ(order->get_type(), 9) << c.name;
        EXPECT_EQ(order->get_target(), e) << c.name;
        ASSERT_EQ(u->get_prepared_path() != nullptr, c.detour) << c.name;
        if (!c.detour) continue;
        const VOK_Waypoint_List* detour = u->get_prepared_path()->path;
        ASSERT_NE(detour, nullptr);
        const XYZPoint end = detour->get_point(detour->point_count() - 1);
        EXPECT_FLOAT_EQ(end.x, place.x) << c.name;
        EXPECT_FLOAT_EQ(end.y, place.z) << c.name;
        // The member walks the detour to its place before it strikes.
        const float full = e->hit_points;
        float nearest = 1e9f;
        int t = 0;
        for (; t < 80 && e->hit_points == full; ++t) {
            aw.w->world_time += 500;
            u->update();
            EXPECT_EQ(u->get_prepared_path(), nullptr) << c.name << ": the move did not take the detour";
            EXPECT_FALSE(on_block(rows, u->x, u->y)) << c.name << " at " << u->x << ", " << u->y;
            nearest = std::fmin(nearest, std::hypot(u->x - place.x, u->y - place.z));
        }
        EXPECT_LT(nearest, 0.3f) << c.name << ": the member went straight at the target";
        EXPECT_LT(e->hit_points, full) << c.name << ": no strike";
    }
}

} // namespace formation_route_tests
