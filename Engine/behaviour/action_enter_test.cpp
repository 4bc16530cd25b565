#include "Engine/behaviour/action_enter.h"

#include "Engine/behaviour/action_misc.h"
#include "Engine/behaviour/action_move.h"
#include "Engine/behaviour/action_unload.h"
#include "Engine/behaviour/behaviour_test_support.h"
#include "Engine/data/data_io.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/map/map.h"
#include "Engine/map/passability_map.h"
#include "Engine/objects/combat_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace action_enter_tests {

using namespace behaviour_test;

namespace {

constexpr int16_t carrier_type = 14;

// A world of combat units: soldiers (type 10) that may board carriers (type 14: speed 1, room for two).
struct Transport_World {
    std::unique_ptr<VOK_Game_World> w;
    Open_Task_List tasks;
    VOK_Task* enter_task = nullptr;

    Transport_World() {
        w = objects_test::small_world();
        if (!w) return;
        objects_test::add_combat_types(*w);
        auto t = std::make_unique<VOK_Task>(0);
        t->task_type = VOK_Action_Enter::action_type;
        t->target_type_id = carrier_type;
        t->target_class = -1;
        t->work_range = 0.5f;
        enter_task = t.get();
        tasks.tasks.push_back(std::move(t));
        for (int i = 0; i < w->get_player_count(); ++i) {
            VOK_Player* p = w->get_player(i);
            auto* s = static_cast<VOK_Master_Action_Object*>(p->get_master_type(objects_test::soldier_type));
            s->task_list = &tasks;
            s->turn_rate = s->turn_reference_speed = VOK_Master_Static_Object::largest_float;
            p->master_types.resize(carrier_type + 1);
            auto c = objects_test::zero_type<VOK_Master_Combat_Object>(carrier_type, 50, 200);
            c->size_x = c->size_y = 0.4f;
            c->speed = 1.0f;
            c->garrison_capacity = 2;
            c->turn_rate = c->turn_reference_speed = VOK_Master_Static_Object::largest_float;
            c->missile_type_id = -1;
            p->master_types[carrier_type] = std::move(c);
        }
    }
    VOK_Combat_Object* make(int player, int16_t type, float x, float y) const {
        VOK_Player* p = w->get_player(player);
        return new VOK_Combat_Object(p->get_master_type(type), p, x, y, 0.0f, 1);
    }
    void tick(std::initializer_list<VOK_Combat_Object*> units) const {
        w->world_time += 500;
        for (VOK_Combat_Object* u : units)
            u->update();
    }
    // Land and water on an explored map: each tile takes the terrain the function gives it, the
    // passability maps are made for the two tables (land walkers, water), the soldiers walk the land and
    // the carriers (water units) sail.
    void land_and_water(const std::function<uint8_t(int, int)>& terrain_at,
                        std::vector<std::vector<float>> tables) const {
        w->get_player(1)->visible_map->explore_all();
        for (int y = 0; y < w->map->height; ++y)
            for (int x = 0; x < w->map->width; ++x)
                w->map->tile_at(x, y)->terrain = terrain_at(x, y);
        w->terrain_restrictions = std::move(tables);
        w->make_passability_maps();
        for (const auto& table : w->terrain_restrictions)
            w->get_passability_maps()->add_table(table.data(), static_cast<int>(table.size()));
        VOK_Player* p = w->get_player(1);
        p->get_master_type(objects_test::soldier_type)->terrain_restriction = 0;
        p->get_master_type(carrier_type)->terrain_restriction = 1;
        p->get_master_type(carrier_type)->abilities |= 0x02;
    }
};

// A sub-action-free action of a chosen type, standing in for the game's work actions.
struct Typed_Action : VOK_Action {
    Typed_Action(VOK_Static_Object* u, int16_t t) : VOK_Action(u) { type = t; }
};

std::vector<uint8_t> saved(const VOK_Action_List& list) {
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    list.save(out);
    return bw.data();
}

int load_into(VOK_Action_List& list, const std::vector<uint8_t>& b) {
    Byte_Reader r(b.data(), b.size());
    VOK_Memory_In in(r);
    return list.load(in) && !in.failed();
}

// A walker that can carry two.
Test_Unit* carrier(VOK_Game_World& w, int player, float x, float y, int type = walker_type) {
    Test_Unit* c = unit(w, player, x, y, type);
    c->master->garrison_capacity = 2;
    return c;
}

} // namespace

TEST(ActionEnter, BoardAndUnloadScene) {
    Transport_World tw;
    ASSERT_TRUE(tw.w);
    tw.w->get_player(1)->visible_map->explore_all();
    VOK_Combat_Object* soldier = tw.make(1, objects_test::soldier_type, 5.5f, 5.5f);
    VOK_Combat_Object* boat = tw.make(1, carrier_type, 9.5f, 5.5f);
    ASSERT_EQ(soldier->order_enter(boat->id, 0), 1);
    ASSERT_EQ(soldier->current_action_type(), VOK_Action_Enter::action_type);
    // The idle carrier was told to come to the soldier's tile, the soldier goes there too.
    EXPECT_EQ(boat->current_action_type(), 1);
    EXPECT_EQ(boat->get_action_list()->current()->x, 5.5f);
    EXPECT_EQ(soldier->get_action_list()->current()->x, 5.5f);
    EXPECT_EQ(soldier->order_enter(boat->id, 0), 1) << "the same order again is kept";
    for (int i = 0; i < 40 && !soldier->get_container(); ++i) {
        tw.tick({soldier, boat});
    }
    ASSERT_EQ(soldier->get_container(), boat);
    EXPECT_EQ(boat->first_content(), soldier);
    tw.tick({soldier, boat});
    EXPECT_FALSE(soldier->has_action()) << "a unit inside lets its action go";

    // Unloading at a point away from the carrier: it travels there, then sets the soldier down.
    ASSERT_EQ(boat->order_unload_at(12.5f, 8.5f, 0.0f, 0), 1);
    ASSERT_EQ(boat->current_action_type(), VOK_Action_Unload::action_type);
    EXPECT_EQ(boat->current_action_state(), VOK_Action::state_goto);
    VOK_Action* unload = boat->get_action_list()->current();
    EXPECT_EQ(boat->order_unload_at(12.5f, 9.5f, 0.0f, 0), 1);
    EXPECT_EQ(boat->get_action_list()->current(), unload) << "the running unload takes the new point";
    for (int i = 0; i < 60 && soldier->get_container(); ++i) {
        tw.tick({soldier, boat});
    }
    EXPECT_EQ(soldier->get_container(), nullptr);
    EXPECT_EQ(boat->get_contents_count(), 0);
    EXPECT_EQ(boat->current_action_state(), VOK_Action::state_wait);
    EXPECT_LT(std::fabs(boat->x - 12.5f) + std::fabs(boat->y - 9.5f), 1.0f);
    EXPECT_LT(soldier->distance_to(boat), 2.5f);
    // A stop leaves the unload waiting; unloading where it stands with nobody aboard keeps waiting.
    boat->stop();
    EXPECT_EQ(boat->current_action_type(), VOK_Action_Unload::action_type);
    EXPECT_EQ(boat->order_unload_here(12.5f, 9.5f, 0.0f, 0), 1);
    for (int i = 0; i < 4; ++i)
        tw.tick({boat});
    EXPECT_EQ(boat->current_action_state(), VOK_Action::state_wait);
}

// A landing across water: land (terrain 0) at x < 4, water (terrain 1) from 4 to 9, the far shore from
// x 10. The boat keeps to the water and the soldier to the land, so no tile is open to both: the boat
// stops in the water beside the shore tile it was sent to and the soldier steps off onto that shore, not
// back onto the home side.
TEST(ActionUnload, LandsOnTheShoreItWasSentTo) {
    Transport_World tw;
    ASSERT_TRUE(tw.w);
    tw.land_and_water([](int x, int) { return static_cast<uint8_t>(x >= 4 && x < 10 ? 1 : 0); },
                      {{1.0f, 0.0f}, {0.0f, 1.0f}});
    VOK_Combat_Object* soldier = tw.make(1, objects_test::soldier_type, 3.5f, 5.5f);
    VOK_Combat_Object* boat = tw.make(1, carrier_type, 4.5f, 5.5f);
    soldier->enter(boat, 1);
    ASSERT_EQ(boat->get_contents_count(), 1);
    // Sent to a shore tile: the way ends in the water beside it, the point stays the shore's.
    ASSERT_EQ(boat->order_unload_at(10.5f, 5.5f, 0.0f, 0), 1);
    // A way that ends short (a long trip's path comes in legs): still off the home shore, nobody leaves.
    VOK_Action* unload = boat->get_action_list()->current();
    unload->set_state(VOK_Action::state_work);
    tw.tick({boat});
    EXPECT_EQ(soldier->get_container(), boat) << "not set down at home";
    unload->set_state(VOK_Action::state_goto);
    for (int i = 0; i < 80 && soldier->get_container(); ++i)
        tw.tick({boat});
    ASSERT_EQ(soldier->get_container(), nullptr);
    EXPECT_GT(soldier->x, 9.0f) << "stepped off at the far shore";
    EXPECT_GE(boat->x, 8.0f);
    EXPECT_LT(boat->x, 10.0f) << "the boat stays in the water";
    EXPECT_EQ(unload->x, 10.5f);
}

// Boarding a boat from a landing tile (terrain 2) that the water does not touch: the unit is met on the
// landing tile at (2, 5), two tiles short of a boat that lies at the water's edge and comes no closer
// (on the game's maps the land between keeps it off; here it is never moved). The unit walks on from the
// meeting point to the boat and goes in, rather than both waiting for each other for ever.
TEST(ActionEnter, WalksOnToABoatHeldOffByTheShore) {
    Transport_World tw;
    ASSERT_TRUE(tw.w);
    VOK_Game_World& w = *tw.w;
    w.get_player(1)->visible_map->explore_all();
    w.map->tile_at(2, 5)->terrain = 2;
    w.get_player(1)->get_master_type(carrier_type)->abilities |= 0x02;
    VOK_Combat_Object* soldier = tw.make(1, objects_test::soldier_type, 0.5f, 5.5f);
    VOK_Combat_Object* boat = tw.make(1, carrier_type, 4.5f, 5.5f);
    ASSERT_EQ(soldier->order_enter(boat->id, 0), 1);
    EXPECT_EQ(soldier->get_action_list()->current()->x, 2.5f) << "met on the landing tile";
    for (int i = 0; i < 40 && !soldier->get_container(); ++i)
        tw.tick({soldier});
    EXPECT_EQ(soldier->get_container(), boat);
    // A boat five tiles or more off the meeting point is waited for there.
    VOK_Combat_Object* walker = tw.make(1, objects_test::soldier_type, 0.5f, 5.5f);
    VOK_Combat_Object* far_boat = tw.make(1, carrier_type, 9.5f, 5.5f);
    ASSERT_EQ(walker->order_enter(far_boat->id, 0), 1);
    for (int i = 0; i < 40; ++i)
        tw.tick({walker});
    EXPECT_EQ(walker->get_container(), nullptr);
    EXPECT_EQ(walker->x, 2.5f);
    EXPECT_EQ(walker->current_action_type(), VOK_Action_Enter::action_type);
}

// Meeting a boat across a pond: land (terrain 0) with a pond tile at (5, 5) and the sea (terrain 1 both)
// from x 10, a beach (terrain 2) at (4, 5) beside the pond and one at (9, 5) beside the sea. The line
// from the soldier to the boat crosses the pond's beach first, which the boat can never come to: the
// two meet on the sea's beach, also when the soldier already stands on the pond's, and the soldier
// boards.
TEST(ActionEnter, MeetsABoatOnTheBeachOfItsOwnWater) {
    for (const float start_x : {1.5f, 4.5f}) {
        SCOPED_TRACE(start_x);
        Transport_World tw;
        ASSERT_TRUE(tw.w);
        // The pond at (5, 5), its beach at (4, 5), the sea's beach at (9, 5).
        tw.land_and_water(
            [](int x, int y) {
                if (y == 5 && (x == 4 || x == 9)) return uint8_t{2};
                return static_cast<uint8_t>(x >= 10 || (x == 5 && y == 5) ? 1 : 0);
            },
            {{1.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}});
        VOK_Combat_Object* soldier = tw.make(1, objects_test::soldier_type, start_x, 5.5f);
        VOK_Combat_Object* boat = tw.make(1, carrier_type, 11.5f, 5.5f);
        ASSERT_NE(boat->own_zone(), boat->zone_at(5, 5)) << "the pond is not the boat's water";
        ASSERT_EQ(soldier->order_enter(boat->id, 0), 1);
        EXPECT_EQ(soldier->get_action_list()->current()->x, 9.5f) << "met on the sea's beach";
        ASSERT_EQ(boat->current_action_type(), 1);
        EXPECT_EQ(boat->get_action_list()->current()->x, 9.5f) << "the boat is told to come there";
        for (int i = 0; i < 80 && !soldier->get_container(); ++i)
            tw.tick({soldier, boat});
        EXPECT_EQ(soldier->get_container(), boat);
    }
}

TEST(ActionEnter, EnteringOutcomes) {
    struct Case {
        const char* what;
        int container_owner;
        float load;             // carried by a class-58 worker, type 16
        float container_hp;     // of 10
        uint8_t container_code; // 80 a building
        bool inside;
        uint8_t final_state;
        std::vector<Notice> notices;
        int owner_after; // the container's owner afterwards
        float food_gain; // attribute 0 of the unit's owner
    };
    const Case cases[] = {
        {"a post of the nature player changes hands",
         0,
         0.0f,
         10.0f,
         30,
         true,
         VOK_Action::state_done,
         {{506, 617, 0}, {505, 617, 0}},
         1,
         0.0f},
        {"a worker hands its load to the building, rounded",
         1,
         7.6f,
         10.0f,
         80,
         true,
         VOK_Action::state_done,
         {{506, 617, 0}, {505, 617, 0}},
         1,
         8.0f},
        {"a building at a fifth of its hit points is not entered",
         1,
         0.0f,
         2.0f,
         80,
         false,
         VOK_Action::state_failed,
         {{505, 617, 0}, {505, 617, 0}},
         1,
         0.0f},
    };
    for (const Case& c : cases) {
        auto w = unit_world();
        ASSERT_TRUE(w);
        Test_Unit* u = unit(*w, 1, 5.5f, 5.5f);
        Test_Unit* post = carrier(*w, c.container_owner, 6.0f, 5.5f, post_type);
        post->type_code = c.container_code;
        post->hit_points = c.container_hp;
        if (c.load > 0.0f) {
            u->master->object_class = 58;
            u->set_resource(16, c.load);
        }
        VOK_Player* p = w->get_player(1);
        float food = 0.0f;
        p->get_attribute(0, &food);
        VOK_Task task(0);
        task.work_range = 1.0f;
        u->list.push(std::make_unique<VOK_Action_Enter>(u, &task, post));
        EXPECT_EQ(u->get_container() == post, c.inside) << c.what;
        ASSERT_TRUE(u->list.current()) << c.what;
        EXPECT_EQ(u->list.current()->state, c.final_state) << c.what;
        EXPECT_EQ(u->notices, c.notices) << c.what;
        EXPECT_EQ(post->owner->number, c.owner_after) << c.what;
        float after = 0.0f;
        p->get_attribute(0, &after);
        EXPECT_EQ(after - food, c.food_gain) << c.what;
        if (c.load > 0.0f) {
            EXPECT_EQ(u->resource_amount, 0.0f) << c.what;
        }
        u->list.clear();
    }
}

TEST(ActionEnter, ActivationAndLettingGo) {
    auto w = unit_world();
    ASSERT_TRUE(w);
    VOK_Task task(0);
    task.work_range = 0.5f;
    // A full container: the unit walks to its position and ends, without a try.
    Test_Unit* u = unit(*w, 1, 5.5f, 5.5f);
    Test_Unit* full = carrier(*w, 1, 9.5f, 5.5f, post_type);
    full->master->garrison_capacity = 0;
    u->list.push(std::make_unique<VOK_Action_Enter>(u, &task, full));
    EXPECT_EQ(u->list.current()->state, VOK_Action::state_move);
    EXPECT_EQ(u->list.current()->x, 9.5f);
    u->list.clear();
    full->master->garrison_capacity = 2;
    // A unit already inside a container fails at once.
    Test_Unit* in = unit(*w, 1, 6.0f, 5.5f);
    in->enter(full, 1);
    in->list.push(std::make_unique<VOK_Action_Enter>(in, &task, full));
    EXPECT_EQ(in->list.current()->state, VOK_Action::state_failed);
    EXPECT_EQ(in->list.update_contained(), 1);
    // An enemy container is let go on the next tick; the unit walks to where it stands and ends.
    Test_Unit* enemy_post = carrier(*w, 2, 9.5f, 7.5f, post_type);
    u->list.push(std::make_unique<VOK_Action_Enter>(u, &task, enemy_post));
    EXPECT_EQ(u->list.current()->state, VOK_Action::state_goto);
    u->list.update();
    EXPECT_EQ(u->list.current()->target, nullptr);
    EXPECT_EQ(u->list.current()->state, VOK_Action::state_move);
    u->list.clear();
    // A container deleted from the world is dropped without being touched.
    Test_Unit* gone = carrier(*w, 1, 9.5f, 9.5f, post_type);
    u->list.push(std::make_unique<VOK_Action_Enter>(u, &task, gone));
    hiding(*w).hidden.insert(gone->id);
    u->list.update();
    EXPECT_EQ(u->list.current()->target_id, -1);
    EXPECT_EQ(u->list.current()->state, VOK_Action::state_move);
}

TEST(ActionEnter, MeetingPoints) {
    auto w = unit_world();
    ASSERT_TRUE(w);
    Test_Unit* u = unit(*w, 1, 5.25f, 6.75f);
    VOK_Task task(0);
    // An idle container that moves meets the unit on the unit's tile.
    Test_Unit* cart = carrier(*w, 1, 12.5f, 6.5f);
    VOK_Action_Enter to_cart(u, &task, cart);
    EXPECT_EQ(to_cart.meeting_point(), 1);
    EXPECT_EQ(to_cart.x, 5.5f);
    EXPECT_EQ(to_cart.y, 6.5f);
    // A busy one is approached where its own action is heading.
    cart->list.push(std::make_unique<VOK_Action_Move>(cart, 14.5f, 9.5f, 0.0f, 0.0f, nullptr));
    EXPECT_EQ(to_cart.meeting_point(), 0);
    EXPECT_EQ(to_cart.x, 14.5f);
    EXPECT_EQ(to_cart.y, 9.5f);
    cart->list.clear();
    // One that cannot move is met where it stands.
    Test_Unit* post = carrier(*w, 1, 8.5f, 3.5f, post_type);
    VOK_Action_Enter to_post(u, &task, post);
    EXPECT_EQ(to_post.meeting_point(), 0);
    EXPECT_EQ(to_post.x, 8.5f);
    // A boat meets the unit on the first landing tile (terrain 2) along the line toward it; without
    // one, on the unit's own tile when that is a landing, else where the boat is.
    VOK_Map* m = w->map.get();
    cart->master->abilities |= 0x02;
    EXPECT_EQ(to_cart.meeting_point(), 0);
    EXPECT_EQ(to_cart.x, 12.5f);
    m->tiles[size_t(6) * size_t(m->width) + 8].terrain = 2;
    EXPECT_EQ(to_cart.meeting_point(), 1);
    EXPECT_EQ(to_cart.x, 8.5f);
    EXPECT_EQ(to_cart.y, 6.5f);
    m->tiles[size_t(6) * size_t(m->width) + 8].terrain = 0;
    m->tiles[size_t(6) * size_t(m->width) + 5].terrain = 37;
    EXPECT_EQ(to_cart.meeting_point(), 1);
    EXPECT_EQ(to_cart.x, 5.5f);
}

TEST(ActionUnload, RedirectsAndUnloadingPlaces) {
    auto w = unit_world();
    ASSERT_TRUE(w);
    w->get_player(1)->visible_map->explore_all();
    Test_Unit* boat = carrier(*w, 1, 10.5f, 10.5f);
    Test_Unit* a = unit(*w, 1, 10.5f, 10.5f);
    Test_Unit* b = unit(*w, 1, 10.5f, 10.5f);
    a->enter(boat, 1);
    b->enter(boat, 1);
    ASSERT_EQ(boat->get_contents_count(), 2);
    // Pushed without a point it waits; a point far away is travelled to.
    boat->list.push(std::make_unique<VOK_Action_Unload>(boat, nullptr, -1.0f, -1.0f, 0.0f));
    VOK_Action* u = boat->list.current();
    EXPECT_EQ(u->state, VOK_Action::state_wait);
    struct Step {
        const char* what;
        VOK_Static_Object* object;
        float x, y;
        uint8_t state;
        float point_x;
    };
    const Step steps[] = {
        {"a negative point changes nothing", boat, -3.0f, 4.0f, VOK_Action::state_wait, -1.0f},
        {"a point that is not finite changes nothing", boat, NAN, 4.0f, VOK_Action::state_wait, -1.0f},
        {"a far point given by the boat itself: go and unload", boat, 15.5f, 10.5f, VOK_Action::state_goto,
         15.5f},
        {"a far point given by another: go and wait", nullptr, 14.5f, 10.5f, VOK_Action::state_move, 14.5f},
        {"off the map: travel, no zone", boat, 5000.5f, 10.5f, VOK_Action::state_goto, 5000.5f},
        {"at the boat itself: unload now", boat, 10.6f, 10.5f, VOK_Action::state_work, 10.6f},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(u->redirect(s.object, s.x, s.y, 0.0f), 1) << s.what;
        EXPECT_EQ(u->state, s.state) << s.what;
        if (s.state == VOK_Action::state_goto || s.state == VOK_Action::state_move) {
            EXPECT_TRUE(u->has_sub_action_type(1)) << s.what;
        } else {
            EXPECT_EQ(u->x, s.point_x) << s.what;
        }
    }
    // Unloading now sets both down around the boat and waits; the owner hears nothing.
    EXPECT_EQ(boat->list.update(), 0);
    EXPECT_EQ(boat->get_contents_count(), 0);
    EXPECT_EQ(u->state, VOK_Action::state_wait);
    EXPECT_EQ(a->get_container(), nullptr);
    EXPECT_LT(a->distance_to(boat), 2.0f);
    // Work with nobody aboard and a point off the map: waits, reading no tile.
    u->x = 5000.5f;
    u->set_state(VOK_Action::state_work);
    boat->list.update();
    EXPECT_EQ(u->state, VOK_Action::state_wait);
    // A stop is taken by the action itself.
    EXPECT_EQ(boat->list.head_on_stop(), 1);
    EXPECT_TRUE(boat->list.has_actions());
}

TEST(ActionUnload, LandAroundTheContainer) {
    auto w = unit_world();
    ASSERT_TRUE(w);
    Test_Unit* boat = carrier(*w, 1, 10.5f, 10.5f);
    VOK_Task task(0);
    VOK_Action_Unload u(boat, &task, -1.0f, -1.0f, 0.0f);
    task.terrain = -1;
    EXPECT_EQ(u.can_unload_here(), 1) << "no terrain requirement";
    task.terrain = 2;
    EXPECT_EQ(u.can_unload_here(), 1) << "a container that walks finds land anywhere";
    boat->master->abilities |= 0x02;
    EXPECT_EQ(u.can_unload_here(), 0) << "a boat among tiles of terrain 0";
    VOK_Map* m = w->map.get();
    m->terrains[4].enabled = 1;
    m->tiles[size_t(12) * size_t(m->width) + 12].terrain = 4;
    EXPECT_EQ(u.can_unload_here(), 1) << "two tiles off the footprint";
    m->tiles[size_t(12) * size_t(m->width) + 12].terrain = 0;
    m->tiles[size_t(13) * size_t(m->width) + 13].terrain = 4;
    EXPECT_EQ(u.can_unload_here(), 0) << "three tiles off is too far";
    // Near the map's corner the examined tiles are clipped to the map.
    boat->set_position(0.5f, 0.5f, 0.0f);
    EXPECT_EQ(u.can_unload_here(), 0);
    EXPECT_EQ(VOK_Action_Unload::zone_of_point(boat, -0.5f, 3.0f), -1);
    EXPECT_EQ(VOK_Action_Unload::zone_of_point(boat, 3.0f, 1e9f), -1);
    EXPECT_EQ(VOK_Action_Unload::zone_of_point(boat, INFINITY, 3.0f), -1);
}

TEST(CombatOrders, EnterMoveTaskAndUnloadOrders) {
    Transport_World tw;
    ASSERT_TRUE(tw.w);
    VOK_Combat_Object* u = tw.make(1, objects_test::soldier_type, 5.5f, 5.5f);
    VOK_Combat_Object* boat = tw.make(1, carrier_type, 9.5f, 5.5f);
    VOK_Combat_Object* rock_holder = tw.make(1, objects_test::bomber_type, 3.5f, 3.5f);
    const int32_t boat_id = boat->id;
    enum Head { same, fresh };
    struct Step {
        const char* what;
        std::function<int()> order;
        int result;
        Head head;
        int16_t type; // of the head afterwards
    };
    const Step steps[] = {
        {"a move task", [&] { return u->order_move_task(8, 9, 0); }, 1, fresh, 4},
        {"a move task again is kept", [&] { return u->order_move_task(2, 3, 0); }, 1, same, 4},
        {"forced, the move task takes the new tile", [&] { return u->order_move_task(2, 3, 1); }, 1, same, 4},
        {"enter a unit without a task for it", [&] { return u->order_enter(rock_holder->id, 0); }, 0, same,
         4},
        {"enter an unknown id", [&] { return u->order_enter(99999, 0); }, 0, same, 4},
        {"enter the carrier", [&] { return u->order_enter(boat_id, 0); }, 1, fresh, 3},
        {"enter it again is kept", [&] { return u->order_enter(boat_id, 0); }, 1, same, 3},
        {"forced, a new enter replaces it", [&] { return u->order_enter(boat_id, 1); }, 1, fresh, 3},
        {"unloading at a point that is not finite", [&] { return u->order_unload_at(NAN, 1.0f, 0.0f, 0); }, 0,
         same, 3},
        {"unload at a point", [&] { return u->order_unload_at(7.5f, 7.5f, 0.0f, 0); }, 1, fresh, 12},
        {"unload elsewhere: the unload takes it", [&] { return u->order_unload_at(4.5f, 7.5f, 0.0f, 0); }, 1,
         same, 12},
        {"unload here: the unload takes it", [&] { return u->order_unload_here(4.5f, 7.5f, 0.0f, 0); }, 1,
         same, 12},
    };
    for (const Step& s : steps) {
        VOK_Action* before = u->get_action_list()->current();
        EXPECT_EQ(s.order(), s.result) << s.what;
        VOK_Action* after = u->get_action_list()->current();
        ASSERT_TRUE(after) << s.what;
        if (s.head == same)
            EXPECT_EQ(after, before) << s.what;
        else
            EXPECT_NE(after, before) << s.what;
        EXPECT_EQ(after->get_type(), s.type) << s.what;
        EXPECT_EQ(u->get_action_list()->count(), 1) << s.what;
    }
    // A unit at work boards as part of its work: the enter becomes the work's sub-action.
    u->set_action(std::make_unique<Typed_Action>(u, 5));
    EXPECT_EQ(u->order_enter(boat_id, 0), 1);
    EXPECT_EQ(u->current_action_type(), 5);
    EXPECT_TRUE(u->get_action_list()->current()->has_sub_action_type(VOK_Action_Enter::action_type));
    // Unload here starts where the unit stands and then takes the point.
    u->stop_actions();
    EXPECT_EQ(u->order_unload_here(7.5f, 5.5f, 0.0f, 0), 1);
    EXPECT_EQ(u->get_action_list()->current()->x, 7.5f);
    EXPECT_EQ(u->current_action_state(), VOK_Action::state_goto);
}

TEST(ActionRecords, EachTypeSavesLoadsAndSavesAlike) {
    auto w = unit_world();
    ASSERT_TRUE(w);
    Test_Unit* u = unit(*w, 1, 5.5f, 5.5f);
    Test_Unit* post = carrier(*w, 1, 9.5f, 7.5f, post_type);
    auto enter = std::make_unique<VOK_Action_Enter>(u, nullptr, post);
    enter->retry = 0;
    auto timed = std::make_unique<VOK_Action_Timed_Work>(u, nullptr);
    timed->budget = 42.25f;
    std::vector<std::unique_ptr<VOK_Action>> actions;
    actions.push_back(std::move(enter));
    actions.push_back(std::make_unique<VOK_Action_Unload>(u, nullptr, 7.5f, 8.5f, 0.0f));
    actions.push_back(std::make_unique<VOK_Action_Move_Task>(u, nullptr, 3.0f, 4.0f, 0.0f));
    actions.push_back(std::make_unique<VOK_Action_Wander>(u, nullptr, -1.0f, 0.0f, 0.0f));
    actions.push_back(std::make_unique<VOK_Action_Order_AI>(u, post));
    actions.push_back(std::move(timed));
    for (auto& a : actions) {
        const int16_t type = a->get_type();
        a->state = 4;
        a->timer = 1.5f;
        a->push_sub_action(std::make_unique<VOK_Action_Move>(u, 6.5f, 6.5f, 0.0f, 0.5f, nullptr), 0);
        VOK_Action_List list(u);
        list.push_inactive(std::move(a));
        const auto first = saved(list);
        VOK_Action_List twin(u);
        ASSERT_TRUE(load_into(twin, first)) << type;
        twin.relink();
        ASSERT_TRUE(twin.current()) << type;
        EXPECT_EQ(twin.current()->get_type(), type);
        EXPECT_EQ(saved(twin), first) << type;
        // Every cut of the record is refused cleanly.
        for (size_t n = 0; n < first.size(); ++n) {
            VOK_Action_List cut(u);
            EXPECT_FALSE(load_into(cut, std::vector<uint8_t>(first.begin(), first.begin() + long(n))))
                << type << " cut at " << n;
        }
    }
}

TEST(ActionRecords, RefusedFields) {
    auto w = unit_world();
    ASSERT_TRUE(w);
    Test_Unit* u = unit(*w, 1, 5.5f, 5.5f);
    auto record = [&](std::unique_ptr<VOK_Action> a) {
        VOK_Action_List list(u);
        list.push_inactive(std::move(a));
        return saved(list);
    };
    // The enter's retry flag: the last 4 bytes before the list's end.
    auto enter = record(std::make_unique<VOK_Action_Enter>(u, nullptr, nullptr));
    const size_t retry_at = enter.size() - 2 - 4;
    for (uint8_t v : {uint8_t(2), uint8_t(0xFF)}) {
        auto bad = enter;
        bad[retry_at] = v;
        VOK_Action_List list(u);
        EXPECT_FALSE(load_into(list, bad)) << int(v);
    }
    auto timed = record(std::make_unique<VOK_Action_Timed_Work>(u, nullptr));
    const size_t budget_at = timed.size() - 2 - 4;
    const float nan = NAN;
    auto bad = timed;
    std::memcpy(&bad[budget_at], &nan, 4);
    VOK_Action_List list(u);
    EXPECT_FALSE(load_into(list, bad));
}

} // namespace action_enter_tests
