// The build action: its record, shared work, completion and delivery, the builder count and the
// ways a build ends.
#include "Game/units/morak_build_action.h"

#include "Game/units/econ_test_support.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_action_list.h"
#include "Game/units/morak_objects.h"

#include <gtest/gtest.h>

namespace morak_build_action_tests {

using namespace econ_test;

constexpr int16_t hut_type = 30;
constexpr int16_t monument_type = 276;
constexpr int16_t field_type = 50;
constexpr int16_t wall_type = 31;
constexpr int16_t special_builder_type = 13;

// A building type of every player: construction time 10 s, 100 hit points, radius 1.
void add_building_types(Fixture& f) {
    for (int i = 0; i < f.w->get_player_count(); ++i) {
        VOK_Player* p = f.w->get_player(i);
        p->master_types.resize(monument_type + 1);
        for (int16_t id : {hut_type, monument_type, field_type, farm_pen_type}) {
            auto t = objects_test::zero_type<MORAK_Master_Building_Object>(id, 80, 100);
            t->object_class = id == farm_pen_type ? 8 : 3;
            t->size_x = t->size_y = 1.0f;
            t->missile_type_id = -1;
            t->default_task = -1;
            t->train_time = 10;
            p->master_types[size_t(id)] = std::move(t);
        }
        auto builder = objects_test::zero_type<VOK_Master_Combat_Object>(special_builder_type, 50, 25);
        builder->object_class = 4;
        builder->size_x = builder->size_y = 0.25f;
        builder->terrain_restriction = 0;
        builder->work_rate = 2.0f;
        builder->missile_type_id = -1;
        builder->turn_rate = builder->turn_reference_speed = VOK_Master_Static_Object::largest_float;
        p->master_types[size_t(special_builder_type)] = std::move(builder);
    }
}

MORAK_Building_Object* foundation(Fixture& f, int16_t type, float x, float y) {
    VOK_Player* p = f.w->get_player(1);
    auto* b = dynamic_cast<MORAK_Building_Object*>(p->get_master_type(type)->make_object(p, x, y, 0.0f));
    if (!b) return nullptr;
    b->state = 0;
    b->hit_points = 1.0f;
    b->counting = 1;
    return b;
}

// A builder in Work2 on the foundation (registered as it would be on entering Work2).
MORAK_Action_Build* working(Fixture& f, Unit* u, VOK_Static_Object* b) {
    auto* a = place(u, std::make_unique<MORAK_Action_Build>(u, f.task, b), 0);
    a->set_state(VOK_Action::state_work2);
    return a;
}

TEST(MorakBuild, RecordLoadsAndSavesByteForByte) {
    Fixture f;
    ASSERT_TRUE(f.w);
    add_building_types(f);
    Unit* u = f.unit(1, 5.5f, 5.5f);
    MORAK_Building_Object* b = foundation(f, hut_type, 6.5f, 5.5f);
    ASSERT_TRUE(b);
    MORAK_Action_List list(u);
    auto made = std::make_unique<MORAK_Action_Build>(u, f.task, b);
    MORAK_Action_Build* a = made.get();
    list.append(std::move(made));
    a->set_state(VOK_Action::state_work2);
    EXPECT_EQ(a->registered, 1);
    list.append(std::make_unique<MORAK_Action_Build>(u, f.task, 3.5f, 4.5f, 0.0f));
    const std::vector<uint8_t> first = saved(list);
    Byte_Reader r(first.data(), first.size());
    VOK_Memory_In in(r);
    MORAK_Action_List back(u);
    ASSERT_TRUE(back.load(in));
    back.relink();
    auto* got = dynamic_cast<MORAK_Action_Build*>(back.at(0));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->registered, 1);
    EXPECT_EQ(got->get_target(), b);
    EXPECT_EQ(saved(back), first);
    // The registered flag is the last 4 bytes of the second action's record, before the end mark;
    // a value other than 0 or 1 is refused, and so is every cut.
    std::vector<uint8_t> bad = first;
    bad[bad.size() - 6] = 2;
    Byte_Reader br(bad.data(), bad.size());
    VOK_Memory_In bin(br);
    EXPECT_FALSE(MORAK_Action_List(u).load(bin));
    for (size_t n = 0; n + 1 < first.size(); ++n) {
        Byte_Reader cr(first.data(), n);
        VOK_Memory_In cin(cr);
        EXPECT_FALSE(MORAK_Action_List(u).load(cin)) << n;
    }
    // Both the action and its loaded copy stand for the one count: the first deletion takes it back.
    EXPECT_EQ(b->builders_working, 1);
    list.clear();
    EXPECT_EQ(b->builders_working, 0);
    back.clear();
    EXPECT_EQ(b->builders_working, 0);
}

// A foreign foundation is not taken.
TEST(MorakBuild, OnlyOwnFoundationsAreTaken) {
    Fixture f;
    ASSERT_TRUE(f.w);
    add_building_types(f);
    Unit* u = f.unit(2, 5.5f, 5.5f);
    MORAK_Building_Object* b = foundation(f, hut_type, 8.5f, 5.5f);
    MORAK_Action_Build a(u, f.task, b);
    EXPECT_EQ(a.get_target(), nullptr);
    EXPECT_EQ(a.x, -1.0f);
}

// One Work2 tick (0.5 s, unit rate 2, task rate 1: c = 1) with n builders counted on the building,
// the owner's attribute 195 and the instant-work switch.
TEST(MorakBuild, WorkIsSharedAndScaled) {
    struct Case {
        const char* what;
        int16_t type;
        int builders;
        float attribute_195;
        int instant;
        float progress;
    };
    const Case cases[] = {
        {"one builder", hut_type, 1, 0.0f, 0, 1.0f},
        {"three builders each put in (2 x 0.33 + 1) / 3", hut_type, 3, 0.0f, 0,
         3.0f * ((2.0f * 0.33f + 1.0f) / 3.0f)},
        {"attribute 195 at 1.5", hut_type, 1, 1.5f, 0, 1.5f},
        {"attribute 195 at 1.5 on the monument gives 1.2", monument_type, 1, 1.5f, 0, 1.2f},
        {"instant work completes the building", hut_type, 1, 1.5f, 1, 10.0f},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_building_types(f);
        f.world().app.instant = c.instant;
        f.w->get_player(1)->set_attribute(195, c.attribute_195);
        MORAK_Building_Object* b = foundation(f, c.type, 8.5f, 5.5f);
        ASSERT_TRUE(b);
        std::vector<Unit*> units;
        for (int i = 0; i < c.builders; ++i) {
            units.push_back(f.unit(1, 7.0f, 4.5f + float(i)));
            working(f, units.back(), b);
        }
        EXPECT_EQ(b->builders_working, c.builders) << c.what;
        for (Unit* u : units)
            u->get_action_list()->update();
        EXPECT_FLOAT_EQ(b->build_progress, c.progress) << c.what;
        if (c.instant) {
            EXPECT_EQ(b->state, 2);
            EXPECT_FLOAT_EQ(b->hit_points, 100.0f);
        } else {
            EXPECT_EQ(b->state, 0);
            EXPECT_FLOAT_EQ(b->hit_points, 1.0f + c.progress * 10.0f) << c.what;
        }
    }
}

// The builder count follows Work2 exactly: each state change and target change takes it back, and it
// never wraps at either end.
TEST(MorakBuild, BuilderCountFollowsWork2) {
    Fixture f;
    ASSERT_TRUE(f.w);
    add_building_types(f);
    MORAK_Building_Object* b = foundation(f, hut_type, 8.5f, 5.5f);
    MORAK_Building_Object* other = foundation(f, hut_type, 12.5f, 5.5f);
    Unit* u = f.unit(1, 7.0f, 5.5f);
    MORAK_Action_Build* a = working(f, u, b);
    EXPECT_EQ(b->builders_working, 1);
    a->set_state(VOK_Action::state_work2); // counted once
    EXPECT_EQ(b->builders_working, 1);
    a->set_state(VOK_Action::state_work2);
    a->set_target(other);
    EXPECT_EQ(b->builders_working, 0);
    a->set_target(b);
    a->set_state(VOK_Action::state_work2);
    b->builders_working = 0; // something else took the count away
    a->set_state(VOK_Action::state_search);
    EXPECT_EQ(b->builders_working, 0);
    b->builders_working = 255;
    a->set_state(VOK_Action::state_work2);
    EXPECT_EQ(b->builders_working, 255);
    u->get_action_list()->clear();
    EXPECT_EQ(b->builders_working, 254);
}

// Completing a drop-site building delivers the load (kinds 15 to 17 count as 0).
TEST(MorakBuild, CompletionDeliversTheLoad) {
    struct Case {
        int16_t type;
        int16_t kind;
        int attribute;
        float gained;
    };
    const Case cases[] = {
        {farm_pen_type, 16, 0, 20.0f}, {farm_pen_type, 2, 2, 20.0f}, {hut_type, 16, 0, 0.0f}};
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_building_types(f);
        f.world().app.instant = 1;
        MORAK_Building_Object* b = foundation(f, c.type, 8.5f, 5.5f);
        Unit* u = f.unit(1, 7.0f, 5.5f);
        u->set_resource(c.kind, 20.0f);
        const float before = f.attribute(1, c.attribute);
        working(f, u, b);
        u->get_action_list()->update();
        EXPECT_EQ(b->state, 2);
        EXPECT_EQ(f.attribute(1, c.attribute) - before, c.gained) << c.type << " " << c.kind;
        EXPECT_EQ(u->resource_amount > 0.0f, c.gained == 0.0f);
    }
}

// The ways a build ends or changes course.
TEST(MorakBuild, EndsAndTurns) {
    // A builder of master id 13 drops a building of master id 50 at Work and searches.
    {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_building_types(f);
        MORAK_Building_Object* b = foundation(f, field_type, 8.5f, 5.5f);
        Unit* u = f.unit(1, 7.0f, 5.5f, special_builder_type);
        auto* a = place(u, std::make_unique<MORAK_Action_Build>(u, f.task, b), 0);
        a->set_state(VOK_Action::state_work);
        EXPECT_EQ(a->state, VOK_Action::state_search);
        EXPECT_EQ(a->get_target(), nullptr);
        EXPECT_EQ(u->notices.back(), (Notice{514, 602, 0, 0}));
    }
    // A building destroyed under construction: Goto with the target cleared; a class-8 one whose
    // progress had reached its construction time counts as finished.
    for (const bool full : {false, true}) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_building_types(f);
        MORAK_Building_Object* b = foundation(f, full ? farm_pen_type : hut_type, 8.5f, 5.5f);
        Unit* u = f.unit(1, 7.0f, 5.5f);
        MORAK_Action_Build* a = working(f, u, b);
        if (full) b->build_progress = 10.0f;
        b->state = 3;
        f.player(1).computer_player = 1; // no next job: straight to Search after 224
        u->get_action_list()->update();
        if (full) {
            EXPECT_EQ(a->state, VOK_Action::state_search);
            EXPECT_EQ(b->builders_working, 0);
        } else {
            EXPECT_EQ(a->state, VOK_Action::state_goto);
            EXPECT_EQ(a->get_target(), nullptr);
        }
    }
    // A stop: Wait, then Failed (505) and the action leaves the list.
    {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_building_types(f);
        MORAK_Building_Object* b = foundation(f, hut_type, 8.5f, 5.5f);
        Unit* u = f.unit(1, 7.0f, 5.5f);
        MORAK_Action_Build* a = working(f, u, b);
        EXPECT_EQ(a->handle_stop(), 1);
        EXPECT_EQ(a->state, VOK_Action::state_wait);
        EXPECT_EQ(b->builders_working, 0);
        VOK_Action_List* list = u->get_action_list();
        EXPECT_EQ(list->update(), 0);
        EXPECT_EQ(list->update(), 3);
        EXPECT_EQ(u->count(505), 1u);
    }
    // A vanished foundation: Search.
    {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_building_types(f);
        MORAK_Building_Object* b = foundation(f, hut_type, 8.5f, 5.5f);
        Unit* u = f.unit(1, 7.0f, 5.5f);
        MORAK_Action_Build* a = working(f, u, b);
        b->builders_working = 0;
        delete b;
        u->get_action_list()->update();
        EXPECT_EQ(a->state, VOK_Action::state_search);
    }
    // A target that is no building is dropped.
    {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_building_types(f);
        VOK_Static_Object* depot = f.thing(1, depot_type, 8.5f, 5.5f);
        depot->state = 0;
        Unit* u = f.unit(1, 7.0f, 5.5f);
        MORAK_Action_Build* a = working(f, u, depot);
        EXPECT_EQ(a->state, VOK_Action::state_search);
        EXPECT_EQ(a->get_target(), nullptr);
    }
}

// A human player's builder that completes a field it alone works hands the unit on to the field from
// inside its own update: the unit acts on it and the build action leaves the list (after its update,
// which the address sanitizer checks). Teardown in either order takes the builder count back safely.
TEST(MorakBuild, CompletionHandsTheUnitOnInsideItsUpdate) {
    for (const bool building_first : {false, true}) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_building_types(f);
        f.world().app.instant = 1;
        // The units' task for a finished field: the engine's work.
        auto work = std::make_unique<VOK_Task>(1);
        work->task_type = 5;
        work->target_class = 3;
        work->target_type_id = -1;
        work->resource_in = food;
        work->work_rate = 1.0f;
        f.tasks.tasks.push_back(std::move(work));
        MORAK_Building_Object* b = foundation(f, field_type, 8.5f, 5.5f);
        Unit* u = f.unit(1, 7.0f, 5.5f);
        MORAK_Action_Build* a = working(f, u, b);
        EXPECT_EQ(b->target_holds, 1);
        VOK_Action_List* list = u->get_action_list();
        EXPECT_EQ(list->update(), 0);
        EXPECT_EQ(b->state, 2);
        EXPECT_EQ(a->state, MORAK_Action_Build::state_finished);
        list->update();
        ASSERT_TRUE(list->current());
        EXPECT_EQ(list->current()->get_type(), 5) << "the unit took up the field";
        EXPECT_EQ(list->count(), 1);
        // A unit that finds nothing to do with the finished field (no task for it): the builder
        // searches.
        f.tasks.tasks.back()->target_class = 99;
        MORAK_Building_Object* hut = foundation(f, field_type, 8.5f, 12.5f);
        Unit* w = f.unit(1, 7.0f, 12.5f);
        MORAK_Action_Build* c = working(f, w, hut);
        w->get_action_list()->update();
        EXPECT_EQ(c->state, MORAK_Action_Build::state_finished);
        w->get_action_list()->update();
        EXPECT_EQ(w->get_action_list()->current(), static_cast<VOK_Action*>(c));
        EXPECT_EQ(c->state, VOK_Action::state_search);
        // A second builder still counted on a building that goes first, or after its unit.
        MORAK_Building_Object* other = foundation(f, hut_type, 14.5f, 5.5f);
        Unit* v = f.unit(1, 13.0f, 5.5f);
        working(f, v, other);
        EXPECT_EQ(other->builders_working, 1);
        if (building_first) {
            delete other;
            delete v;
        } else {
            delete v;
            EXPECT_EQ(other->builders_working, 0);
            delete other;
        }
    }
}

// A builder diagonal to the building's tile, with walls of its own player on both tiles beside it
// toward the building, cannot reach it and waits. With whole radii the building's tile is taken a
// row up when it lies down-left or up-right of the builder; a builder on the building's tile looks
// left and down; off the map nothing stands.
TEST(MorakBuild, WalledOffDiagonally) {
    struct Wall {
        int player;
        float x, y;
    };
    struct Case {
        const char* name;
        float ux, uy, bx, by;
        std::vector<Wall> walls;
        bool waits;
    };
    const Case cases[] = {
        {"both tiles walled", 6.5f, 6.5f, 8.5f, 8.5f, {{1, 7.5f, 6.5f}, {1, 6.5f, 7.5f}}, true},
        {"one tile walled", 6.5f, 6.5f, 8.5f, 8.5f, {{1, 7.5f, 6.5f}}, false},
        {"another player's walls", 6.5f, 6.5f, 8.5f, 8.5f, {{2, 7.5f, 6.5f}, {2, 6.5f, 7.5f}}, false},
        {"not diagonal", 6.5f, 5.5f, 8.5f, 8.5f, {{1, 7.5f, 5.5f}, {1, 6.5f, 6.5f}}, false},
        {"down-left: the row above counts",
         10.5f,
         5.5f,
         8.5f,
         8.5f,
         {{1, 9.5f, 5.5f}, {1, 10.5f, 6.5f}},
         true},
        {"on the building's tile", 8.2f, 8.2f, 8.5f, 8.5f, {{1, 7.5f, 8.5f}, {1, 8.5f, 9.5f}}, true},
        {"on its tile at the map's edge", 0.3f, 4.3f, 0.5f, 4.5f, {{1, 0.5f, 5.5f}}, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_building_types(f);
        for (int i = 0; i < f.w->get_player_count(); ++i) {
            auto t = objects_test::zero_type<VOK_Master_Static_Object>(wall_type, 10, 10);
            t->object_class = 6;
            t->size_x = t->size_y = 0.5f;
            f.w->get_player(i)->master_types[size_t(wall_type)] = std::move(t);
        }
        for (const Wall& wall : c.walls)
            objects_test::make(*f.w, wall.player, wall_type, wall.x, wall.y)->set_state(2);
        MORAK_Building_Object* b = foundation(f, hut_type, c.bx, c.by);
        ASSERT_TRUE(b) << c.name;
        b->counting = 0; // already worked: no placement test
        Unit* u = f.unit(1, c.ux, c.uy);
        MORAK_Action_Build* a = working(f, u, b);
        EXPECT_EQ(a->state, c.waits ? VOK_Action::state_wait : VOK_Action::state_work2) << c.name;
    }
}

// A computer player's builder whose foundation lies in another zone waits for a transport.
TEST(MorakBuild, TransportWait) {
    Fixture f;
    ASSERT_TRUE(f.w);
    add_building_types(f);
    f.player(1).computer_player = 1;
    f.player(1).class_counts[59] = 1;
    MORAK_Building_Object* b = foundation(f, hut_type, 18.5f, 5.5f);
    Unit* u = f.unit(1, 5.5f, 5.5f);
    u->other_zone = true;
    auto* a = place(u, std::make_unique<MORAK_Action_Build>(u, f.task, b), 0);
    a->activate(1);
    EXPECT_EQ(a->state, MORAK_Econ_Action::state_wait_enter);
    u->get_action_list()->update();
    EXPECT_EQ(a->state, MORAK_Econ_Action::state_wait_enter);
}

} // namespace morak_build_action_tests
