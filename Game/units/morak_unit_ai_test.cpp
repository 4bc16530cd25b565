// The game's unit AI family: what each class is made with, how the civilians, animals, buildings,
// soldiers and workers answer their notifications, the attack tests by stance and the idle searches.
#include "Engine/behaviour/action.h"
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/tile_object_index.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_gather_action.h"
#include "Game/units/morak_objects.h"
#include "Game/units/morak_unit_ai.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <typeinfo>

namespace morak_unit_ai_tests {

using objects_test::zero_type;

struct Difficulty : VOK_World_Services {
    int level = 0;
    int difficulty() const override { return level; }
};

struct AI_World : objects_test::Test_World {
    Difficulty app;
    // The sub-version this world writes (the engine's by default, as the engine's test worlds).
    float writes = saved_game_sub_version;
    float saved_sub_version() const override { return writes; }
    std::unique_ptr<VOK_Player> make_player(VOK_Civilization* civilization, int number, const char* name,
                                            uint8_t civilization_index) override {
        return std::make_unique<MORAK_Player>(this, civilization, number, name, civilization_index, true);
    }
};

// The fixture's types: id = 100 + the unit class, so every class has one; 99 a resource (class 2).
constexpr int16_t resource = 99;
constexpr int16_t of_class(int c) {
    return static_cast<int16_t>(100 + c);
}

// The state after which the generator's next value is v (the inverse of its step).
uint32_t state_before(int v) {
    uint32_t inverse = 1, a = 214013u;
    for (int i = 0; i < 31; ++i) { // a^(2^31 - 1) = a^-1 mod 2^32 for odd a
        inverse *= a;
        a *= a;
    }
    const uint32_t next = (static_cast<uint32_t>(v) << 16) | 0x1234u;
    return (next - 2531011u) * inverse;
}

struct Fixture {
    VOK_Task_List tasks;
    std::unique_ptr<AI_World> w = std::make_unique<AI_World>();
    VOK_Tile_Object_Index* index = nullptr;

    explicit Fixture(int players = 3) {
        auto t = std::make_unique<VOK_Task>(0);
        t->task_type = 110;
        t->target_class = 2;
        t->target_type_id = -1;
        t->resource_in = 0;
        t->work_rate = 1.0f;
        t->work_range = 0.5f;
        tasks.tasks.push_back(std::move(t));
        world_test::fill_definitions(*w);
        EXPECT_TRUE(w->new_blank_map_game(players, 30, 20, 5, 1));
        w->services = &w->app;
        for (int i = 0; i < w->get_player_count(); ++i) {
            VOK_Player* p = w->get_player(i);
            p->attributes.assign(200, 0.0f);
            objects_test::give_types(p);
            p->master_types.resize(200);
            auto r = zero_type<VOK_Master_Static_Object>(resource, 10, 10);
            r->object_class = 2;
            r->size_x = r->size_y = 0.5f;
            p->master_types[resource] = std::move(r);
            for (int c = 1; c <= 64; ++c) {
                auto u = zero_type<MORAK_Master_Combat_Object>(of_class(c), 70, 50);
                u->object_class = static_cast<int16_t>(c);
                u->size_x = u->size_y = 0.25f;
                u->speed = 1.0f;
                u->missile_type_id = -1;
                u->extra_projectile_type_id = -1;
                u->line_of_sight = 6.0f;
                u->max_range = 1.0f;
                u->attacks = {{4, 10}};
                u->accuracy_percent = 100;
                u->task_list = &tasks;
                u->default_task = -1;
                p->master_types[size_t(of_class(c))] = std::move(u);
            }
        }
        w->tick_seconds = 0.5f;
        w->world_time = 100000;
        index = w->map->tile_object_index.get();
    }

    MORAK_Player& player(int n) const { return static_cast<MORAK_Player&>(*w->get_player(n)); }
    // The player's discovered lists, `count` of them, fresh and empty.
    VOK_Visible_Object_Lists& discovered_lists(int n, int count) const {
        VOK_Player* p = w->get_player(n);
        p->owned_visible_object_lists = std::make_unique<VOK_Visible_Object_Lists>(p, count);
        p->visible_object_lists = p->owned_visible_object_lists.get();
        return *p->visible_object_lists;
    }
    MORAK_Combat_Object* make(int player, int object_class, float x, float y) const {
        VOK_Player* p = w->get_player(player);
        auto* o = static_cast<MORAK_Combat_Object*>(
            p->get_master_type(of_class(object_class))->make_object(p, x, y, 0.0f));
        o->set_state(2);
        seen(o);
        return o;
    }
    VOK_Static_Object* thing(float x, float y) const {
        VOK_Static_Object* o = objects_test::make(*w, 0, resource, x, y);
        o->resource_type = 0;
        o->resource_amount = 100.0f;
        o->set_state(2);
        seen(o);
        return o;
    }
    // Filed in the scans' index as seen by every player.
    void seen(VOK_Static_Object* o) const {
        const int owner = o->owner ? o->owner->number : 0;
        index->refile_object(o->id, owner, static_cast<int>(o->x), static_cast<int>(o->y), 0,
                             o->get_object_class(), 0, 0xF, o->get_index_entries());
    }
    void forget(VOK_Static_Object* o) const {
        index->refile_object(o->id, o->owner ? o->owner->number : 0, static_cast<int>(o->x),
                             static_cast<int>(o->y), 0, o->get_object_class(), 0xF, 0,
                             o->get_index_entries());
    }
    void computer(int n) const { w->get_player(n)->computer_player = 1; }
};

int handle(MORAK_Combat_Object* u, int32_t from, int32_t code, int32_t v1, int32_t v2, int32_t v3 = 0) {
    UnitAIModule::reset_scan(u->get_world());
    VOK_Notification_Record r;
    r.from = from;
    r.to = u->id;
    r.code = code;
    r.value1 = v1;
    r.value2 = v2;
    r.value3 = v3;
    return u->get_unit_ai()->process_notification(r, 0);
}

TEST(MorakUnitAI, ConstructionByClass) {
    struct Row {
        int object_class;
        bool computer;
        const std::type_info& kind;
        size_t classes;
        uint8_t stance;
        uint32_t idle;
    };
    const Row rows[] = {
        {4, false, typeid(MORAK_UnitAIModule_Class4), 43, 3, 4000},
        {46, false, typeid(MORAK_UnitAIModule_Class4), 43, 0, 4000},
        {60, false, typeid(MORAK_UnitAIModule_Class60), 0, 0, 3000},
        {5, false, typeid(MORAK_UnitAIModule_Class5), 42, 0, 6000},
        {58, false, typeid(MORAK_UnitAIModule_Class58), 56, 0, 3000},
        {54, false, typeid(MORAK_UnitAIModule_Class54), 44, 1, 500},
        {50, false, typeid(MORAK_UnitAIModule_Class50), 45, 0, 500},
        {51, false, typeid(MORAK_UnitAIModule_Class50), 45, 0, 500},
        {12, false, typeid(MORAK_UnitAIModule_Class12), 39, 0, 3000},
        {45, false, typeid(MORAK_UnitAIModule_Class12), 39, 0, 3000},
        {17, false, typeid(MORAK_UnitAIModule_Class17), 41, 0, 3000},
        {59, false, typeid(MORAK_UnitAIModule_Class17), 41, 0, 3000},
        {14, false, typeid(MORAK_UnitAIModule_Class14), 42, 0, 3000},
        {21, false, typeid(MORAK_UnitAIModule_Class21), 30, 0, 5000},
        {28, false, typeid(MORAK_UnitAIModule_Class21), 30, 0, 5000},
        {9, false, typeid(MORAK_UnitAIModule_Class9), 44, 0, 1000},
        {10, false, typeid(MORAK_UnitAIModule_Class9), 44, 0, 1000},
        {6, false, typeid(MORAK_UnitAIModule_Class6), 54, 0, 3000},
        {32, false, typeid(MORAK_UnitAIModule_Class11), 44, 1, 1000},
        {32, true, typeid(MORAK_UnitAIModule_Class11), 44, 0, 1000},
        {34, false, typeid(MORAK_UnitAIModule_Class11), 44, 0, 1000},
        {36, false, typeid(MORAK_UnitAIModule_Class11), 44, 0, 1000},
        {13, false, typeid(MORAK_UnitAIModule_Default), 44, 0, 1500},
        {57, false, typeid(MORAK_UnitAIModule_Default), 44, 3, 1500},
        {57, true, typeid(MORAK_UnitAIModule_Default), 44, 0, 1500},
        {2, false, typeid(MORAK_UnitAIModule_Default), 44, 3, 1500},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << "class " << r.object_class << (r.computer ? " computer" : " human"));
        Fixture f;
        if (r.computer) f.computer(1);
        MORAK_Combat_Object* u = f.make(1, r.object_class, 5.5f, 5.5f);
        UnitAIModule* ai = u->get_unit_ai();
        ASSERT_TRUE(ai);
        EXPECT_EQ(typeid(*ai), r.kind);
        EXPECT_EQ(ai->target_classes.size(), r.classes);
        EXPECT_EQ(ai->stance, r.stance);
        EXPECT_EQ(ai->idle_base, r.idle);
        EXPECT_EQ(ai->order_capacity, r.object_class == 21 || r.object_class == 28 ? 5 : 10);
    }
    // The tables keep their order: the last entries of the largest one.
    const std::vector<int32_t>& t56 = morak_unit_ai_tables::t56();
    EXPECT_EQ(std::vector<int32_t>(t56.end() - 5, t56.end()), (std::vector<int32_t>{63, 64, 62, 61, 60}));
    // A regenerating master defends; a predator of the two fixed ids never idles.
    Fixture f;
    f.w->get_player(1)->get_master_type(of_class(13))->id = 1465;
    static_cast<MORAK_Master_Combat_Object*>(f.w->get_player(1)->get_master_type(of_class(13)))->regenerates =
        1;
    EXPECT_EQ(f.make(1, 13, 5.5f, 5.5f)->get_unit_ai()->stance, 1);
    f.w->get_player(0)->get_master_type(of_class(5))->id = 1465;
    EXPECT_EQ(f.make(0, 5, 8.5f, 5.5f)->get_unit_ai()->idle_base, 0u);
}

TEST(MorakUnitAI, CiviliansDropRangedWarningsByTheFirstSetting) {
    struct Row {
        int setting, value;
        int expected; // 2 dropped, else handled
    };
    const Row rows[] = {{100, 32766, 2}, {100, 32767, 3}, {0, 0, 3}, {50, 16000, 2}, {50, 16500, 3}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "setting " << r.setting << " value " << r.value);
        Fixture f;
        f.player(1).ai_settings[0] = static_cast<uint8_t>(r.setting);
        MORAK_Combat_Object* u = f.make(1, 12, 5.5f, 5.5f);
        MORAK_Combat_Object* a = f.make(2, 13, 8.5f, 5.5f);
        VOK_Random::set_state(state_before(r.value));
        EXPECT_EQ(handle(u, a->id, ai_notice_missile_hit, a->id, 40), r.expected);
        EXPECT_EQ(u->get_unit_ai()->pursuer_ids().contains(a->id), r.expected == 3);
    }
}

TEST(MorakUnitAI, KilledNoticesEndTheBatch) {
    // A class-4 animal, a civilian, a tower and a building: a blow that leaves nothing ends the
    // batch (4) and starts no flight.
    for (int c : {4, 12, 9, 6}) {
        SCOPED_TRACE(c);
        Fixture f;
        MORAK_Combat_Object* u = f.make(1, c, 5.5f, 5.5f);
        MORAK_Combat_Object* a = f.make(2, 13, 8.5f, 5.5f);
        u->get_unit_ai()->queue_notification(a->id, u->id, ai_notice_done, 600, 0, 0);
        EXPECT_EQ(handle(u, a->id, ai_notice_damaged, a->id, 0), 4);
        EXPECT_FALSE(u->has_action());
        EXPECT_TRUE(u->get_unit_ai()->notifications().empty());
    }
}

TEST(MorakUnitAI, BuildingsNeverPassNoticesOn) {
    Fixture f;
    MORAK_Combat_Object* u = f.make(1, 6, 5.5f, 5.5f);
    MORAK_Combat_Object* a = f.make(2, 13, 8.5f, 5.5f);
    UnitAIModule* ai = u->get_unit_ai();
    ai->set_activity(600);
    ai->set_target(a->id, 13, a->x, a->y, a->z);
    // The engine would stop the activity on 510 and pass unknown codes to the owner.
    for (int code : {505, 507, 510, 514, 523, 550}) {
        EXPECT_EQ(handle(u, a->id, code, 600, 1), 2) << code;
        EXPECT_EQ(ai->get_activity(), 600) << code;
        EXPECT_EQ(ai->get_target_id(), a->id) << code;
    }
    EXPECT_EQ(handle(u, a->id, ai_notice_targeted, 0, 0), 2);
    EXPECT_TRUE(ai->pursuer_ids().contains(a->id));
    EXPECT_EQ(handle(u, a->id, ai_notice_pursuer_gave_up, 0, 0), 2);
    EXPECT_FALSE(ai->pursuer_ids().contains(a->id));
}

TEST(MorakUnitAI, JoinsTheOnlyPlayerBesideIt) {
    Fixture f(3);
    MORAK_Combat_Object* relic = f.make(0, 21, 5.5f, 5.5f);
    MORAK_Combat_Object* a = f.make(1, 13, 6.5f, 5.5f);
    MORAK_Combat_Object* b = f.make(2, 13, 5.5f, 7.5f);
    UnitAIModule::reset_scan(f.w.get());
    EXPECT_EQ(relic->get_unit_ai()->search_and_attack(1, 1), 5);
    EXPECT_EQ(relic->owner->number, 0);
    f.forget(b);
    UnitAIModule::reset_scan(f.w.get());
    EXPECT_EQ(relic->get_unit_ai()->search_and_attack(1, 1), 6);
    EXPECT_EQ(relic->owner->number, 1);
    // Its own player's unit alone: it stays.
    UnitAIModule::reset_scan(f.w.get());
    EXPECT_EQ(relic->get_unit_ai()->search_and_attack(1, 1), 5);
    (void)a;
}

TEST(MorakUnitAI, PredatorsHuntWithinTheirReachByDifficulty) {
    struct Row {
        int difficulty;
        float worker_x;
        int expected;
    };
    // Sight 6: difficulty 4 reaches 2 tiles, 3 reaches 3, the others any distance.
    const Row rows[] = {{4, 7.5f, 6}, {4, 8.5f, 5}, {3, 8.5f, 6}, {3, 9.5f, 5}, {2, 11.5f, 6}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "difficulty " << r.difficulty << " at " << r.worker_x);
        Fixture f;
        f.w->app.level = r.difficulty;
        MORAK_Combat_Object* wolf = f.make(0, 5, 5.5f, 5.5f);
        MORAK_Combat_Object* worker = f.make(1, 58, r.worker_x, 5.5f);
        UnitAIModule::reset_scan(f.w.get());
        EXPECT_EQ(wolf->get_unit_ai()->search_and_attack(1, 0), r.expected);
        EXPECT_EQ(wolf->get_unit_ai()->get_target_id(), r.expected == 6 ? worker->id : -1);
    }
}

TEST(MorakUnitAI, AttackTestsByStance) {
    struct Row {
        int unit_class;
        uint8_t stance;
        int target_owner, target_class;
        float target_x;
        int expected;
    };
    // Range 1: stand ground reaches 1.5 tiles (3 against nature), defend 6.
    const Row rows[] = {
        {13, 0, 2, 13, 12.5f, 1}, {13, 2, 2, 13, 6.5f, 1},  {13, 2, 2, 13, 8.5f, 0}, {13, 2, 0, 4, 7.5f, 1},
        {13, 1, 2, 13, 10.5f, 1}, {13, 1, 2, 13, 13.5f, 0}, {13, 3, 2, 13, 6.5f, 0}, {13, 0, 0, 13, 6.5f, 0},
        {13, 0, 2, 21, 6.5f, 0},  {34, 0, 2, 13, 6.5f, 0},  {35, 0, 2, 6, 6.5f, 1},  {35, 0, 2, 13, 6.5f, 0},
        {58, 0, 2, 21, 6.5f, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "class " << r.unit_class << " stance " << int(r.stance) << " at "
                                        << r.target_x << " class " << r.target_class);
        Fixture f;
        MORAK_Combat_Object* u = f.make(1, r.unit_class, 5.5f, 5.5f);
        MORAK_Combat_Object* t = f.make(r.target_owner, r.target_class, r.target_x, 5.5f);
        UnitAIModule* ai = u->get_unit_ai();
        ai->stance = r.stance;
        EXPECT_EQ(ai->can_attack(t), r.expected);
        EXPECT_EQ(ai->can_attack(nullptr), 0);
    }
}

// A defender that follows a waypoint path keeps to the path, not to the spot it started from: range 1
// and 5 more tiles from the path along y = 5.5; outside a path order the anchor counts.
TEST(MorakUnitAI, DefendersOnAPathMeasureFromThePath) {
    struct Row {
        int32_t order;
        bool with_path;
        float target_y;
        int expected;
    };
    const Row rows[] = {
        {ai_order_follow_path, true, 8.5f, 1},
        {ai_order_follow_path_one_way, true, 11.0f, 1},
        {ai_order_follow_path, true, 12.5f, 0},
        {ai_order_follow_path, false, 8.5f, 0},
        {-1, true, 8.5f, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << "order " << r.order << " path " << r.with_path << " at y " << r.target_y);
        Fixture f;
        MORAK_Combat_Object* u = f.make(1, 13, 5.5f, 5.5f);
        MORAK_Combat_Object* t = f.make(2, 13, 20.5f, r.target_y);
        UnitAIModule* ai = u->get_unit_ai();
        ai->stance = 1;
        ai->order_code = r.order;
        if (r.with_path) {
            auto path = std::make_unique<VOK_Waypoint_List>();
            path->add_point(XYZPoint{5.5f, 0.0f, 5.5f});
            path->add_point(XYZPoint{25.5f, 0.0f, 5.5f});
            ai->set_path(std::move(path), 0);
        }
        EXPECT_EQ(ai->can_attack(t), r.expected);
    }
}

TEST(MorakUnitAI, WorkersAttackPreyByGathering) {
    Fixture f;
    MORAK_Combat_Object* u = f.make(1, 58, 5.5f, 5.5f);
    VOK_Static_Object* prey = f.thing(7.5f, 5.5f);
    auto* m = static_cast<VOK_Master_Static_Object*>(prey->master);
    UnitAIModule* ai = u->get_unit_ai();
    // A class-2 object is no prey: the attack goes to the engine, which has no attack task here.
    ai->attack(prey->id, 1);
    EXPECT_NE(ai->get_activity(), ai_activity_gather);
    m->object_class = 4;
    for (auto& t : f.tasks.tasks)
        t->target_class = 4;
    EXPECT_EQ(ai->attack(prey->id, 1), 1);
    EXPECT_EQ(ai->get_activity(), ai_activity_gather);
    ASSERT_TRUE(u->get_action_list()->current());
    EXPECT_EQ(u->get_action_list()->current()->get_type(), MORAK_Action_Gather::action_type);
    EXPECT_EQ(ai->search_and_attack(1, 0), 5);
}

TEST(MorakUnitAI, GatherersMoveOnOrStop) {
    struct Row {
        int code;
        bool computer;
        bool another; // another resource stands near
        int activity; // after the notice
        int expected;
        bool drained = false; // the other one holds nothing (and stands on)
    };
    // A drained neighbour is no next resource: the worker would be sent to it and end its work there
    // at once, over and over; the computer player's worker stops instead (its owner tasks it anew).
    const Row rows[] = {
        {ai_notice_target_lost, false, true, ai_activity_gather, 3},
        {ai_notice_target_lost, false, false, -1, 2},
        {ai_notice_target_lost, true, false, -1, 2},
        {ai_notice_no_path, false, false, ai_activity_gather, 2},
        {ai_notice_no_path, true, false, -1, 2},
        {ai_notice_no_path, true, true, -1, 2, true},
        {ai_notice_target_lost, true, true, -1, 2, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << r.code << (r.computer ? " computer" : " human") << (r.another ? " with another" : "")
                     << (r.drained ? " drained" : ""));
        Fixture f;
        if (r.computer) f.computer(1);
        MORAK_Combat_Object* u = f.make(1, 58, 5.5f, 5.5f);
        VOK_Static_Object* first = f.thing(6.5f, 5.5f);
        VOK_Static_Object* next = r.another ? f.thing(8.5f, 6.5f) : nullptr;
        if (next && r.drained) next->resource_amount = 0.0f;
        UnitAIModule* ai = u->get_unit_ai();
        ASSERT_EQ(ai->gather(first->id, 1), 1);
        f.forget(first);
        first->kill();
        EXPECT_EQ(handle(u, -1, r.code, ai_activity_gather, 2), r.expected);
        EXPECT_EQ(ai->get_activity(), r.activity);
        if (next && !r.drained) {
            EXPECT_EQ(ai->get_target_id(), next->id);
        }
        if (next && r.drained) {
            EXPECT_NE(ai->get_target_id(), next->id);
        }
    }
}

TEST(MorakUnitAI, ComputerGathererStepsBackFromItsPrey) {
    Fixture f;
    f.computer(1);
    auto* m = static_cast<MORAK_Master_Combat_Object*>(f.w->get_player(1)->get_master_type(of_class(58)));
    m->id = 122;
    m->max_range = 5.0f;
    MORAK_Combat_Object* u = f.make(1, 58, 10.5f, 10.5f);
    VOK_Static_Object* prey = f.thing(12.5f, 10.5f);
    UnitAIModule* ai = u->get_unit_ai();
    ASSERT_EQ(ai->gather(prey->id, 1), 1);
    // Edge distance 1.5 inside range 5: 3.5 tiles back, away from the prey (along -x).
    EXPECT_EQ(handle(u, u->id, ai_notice_missile_launched, ai_activity_attack, -1), 3);
    ASSERT_TRUE(u->get_action_list()->current());
    EXPECT_FLOAT_EQ(u->get_action_list()->current()->get_target_x(), 7.0f);
    EXPECT_FLOAT_EQ(u->get_action_list()->current()->get_target_y(), 10.5f);
    EXPECT_EQ(ai->orders().front().code, 713);
    // A human player's gatherer does not.
    Fixture g;
    MORAK_Combat_Object* h = g.make(1, 58, 10.5f, 10.5f);
    ASSERT_EQ(h->get_unit_ai()->gather(g.thing(12.5f, 10.5f)->id, 1), 1);
    EXPECT_EQ(handle(h, h->id, ai_notice_missile_launched, ai_activity_attack, -1), 2);
}

} // namespace morak_unit_ai_tests

namespace morak_unit_ai_tests {

std::vector<uint8_t> record_of(const VOK_Static_Object& o) {
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    o.save(out);
    return bw.data();
}

TEST(MorakUnitAI, EveryClassSavesItsRecordInsideTheUnitsAndLoadsIt) {
    for (int c : {4, 46, 60, 5, 58, 54, 50, 12, 17, 14, 13, 21, 9, 6, 32}) {
        SCOPED_TRACE(c);
        Fixture f;
        MORAK_Combat_Object* u = f.make(1, c, 5.5f, 5.5f);
        MORAK_Combat_Object* a = f.make(2, 13, 8.5f, 5.5f);
        UnitAIModule* ai = u->get_unit_ai();
        ASSERT_TRUE(ai);
        ai->queue_order(a->id, 700, a->id, 13, a->x, a->y, a->z, 1.0f, 0, -1);
        ai->add_pursuer(a->id);
        ai->set_activity(600);
        const std::vector<uint8_t> rec = record_of(*u);
        // Nothing of the class's own follows the engine's unit AI record (the engine's sub-version).
        Byte_Writer engine_ai;
        VOK_Memory_Out eo(engine_ai);
        ai->UnitAIModule::save(eo);
        Byte_Writer own_ai;
        VOK_Memory_Out oo(own_ai);
        ai->save(oo);
        EXPECT_EQ(own_ai.data(), engine_ai.data());

        Fixture g;
        ASSERT_EQ(rec[0], 70);
        Byte_Reader r(rec.data() + 1, rec.size() - 1);
        VOK_Memory_In in(r);
        auto back = std::make_unique<MORAK_Combat_Object>(g.w.get());
        ASSERT_TRUE(back->load(in, g.w.get())) << in.message();
        EXPECT_FALSE(in.failed());
        EXPECT_EQ(in.remaining(), 0u);
        ASSERT_TRUE(back->get_unit_ai());
        EXPECT_EQ(typeid(*back->get_unit_ai()), typeid(*ai));
        EXPECT_EQ(back->get_unit_ai()->target_classes, ai->target_classes);
        EXPECT_EQ(record_of(*back), rec);
        back->owner = nullptr; // never entered the lists
    }
}

TEST(MorakUnitAI, AWildAnimalKeepsItsHomePointInFilesFromSubVersionTwoFour) {
    // Made at (5.5, 5.5) and saved at (9.5, 7.5): a loaded animal wanders about where it was made.
    Fixture f;
    f.w->writes = MORAK_World::home_point_sub_version;
    MORAK_Combat_Object* u = f.make(1, 4, 5.5f, 5.5f);
    u->set_position(9.5f, 7.5f, 0.0f);
    const std::vector<uint8_t> rec = record_of(*u);
    struct Case {
        const char* what;
        float sub_version;
        size_t cut;   // bytes taken off the record's end
        float home_x; // written over the saved home x (0: left alone)
        bool loads;
        float expect_x, expect_y;
    };
    const Case cases[] = {
        {"a file of 2.4", 2.4f, 0, 0.0f, true, 5.5f, 5.5f},
        // A 2.3 record holds no point: the animal's home is where it is loaded.
        {"a 2.3 file without the point", 2.3f, 12, 0.0f, true, 9.5f, 7.5f},
        {"a home point that is not finite", 2.4f, 0, std::numeric_limits<float>::infinity(), false, 0, 0},
        {"a home point cut short", 2.4f, 4, 0.0f, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The home point sits right after the engine's unit AI record, in front of the unit's last fields.
        Byte_Writer engine_ai;
        VOK_Memory_Out eo(engine_ai);
        u->get_unit_ai()->UnitAIModule::save(eo);
        std::vector<uint8_t> body(rec.begin() + 1, rec.end());
        const auto found =
            std::search(body.begin(), body.end(), engine_ai.data().begin(), engine_ai.data().end());
        ASSERT_NE(found, body.end());
        const size_t home_at = static_cast<size_t>(found - body.begin()) + engine_ai.data().size();
        float saved[3];
        std::memcpy(saved, body.data() + home_at, 12);
        EXPECT_EQ(saved[0], 5.5f);
        EXPECT_EQ(saved[1], 5.5f);
        if (c.home_x != 0.0f) std::memcpy(body.data() + home_at, &c.home_x, 4);
        if (c.cut)
            body.erase(body.begin() + static_cast<long>(home_at + 12 - c.cut),
                       body.begin() + static_cast<long>(home_at + 12));
        Fixture g;
        g.w->loaded_sub_version = c.sub_version;
        Byte_Reader r(body.data(), body.size());
        VOK_Memory_In in(r);
        auto back = std::make_unique<MORAK_Combat_Object>(g.w.get());
        const bool loaded = back->load(in, g.w.get()) && !in.failed();
        back->owner = nullptr; // never entered the lists
        EXPECT_EQ(loaded, c.loads) << in.message();
        if (!c.loads) continue;
        auto* ai = dynamic_cast<MORAK_UnitAIModule_Class4*>(back->get_unit_ai());
        ASSERT_TRUE(ai);
        EXPECT_EQ(ai->home_x, c.expect_x);
        EXPECT_EQ(ai->home_y, c.expect_y);
    }
}

} // namespace morak_unit_ai_tests

namespace morak_unit_ai_tests {

TEST(MorakUnitAI, CarriersTakeAFallbackOnlyWhenNothingBetterIsNear) {
    struct Row {
        float better_x; // an entry of class 23 on the same row; 0 none
        int expected;   // 0 the class-25 entry, 1 the better one, -1 none
        bool used_up;   // the class-25 entry holds nothing
    };
    // The class-25 entry stands 2 tiles away: a later entry within 2 + 14 tiles wins. Used up, it is
    // neither taken nor kept as the fallback, and it leaves the list.
    const Row rows[] = {
        {12.5f, 1, false}, {0.0f, 0, false}, {25.5f, 0, false}, {25.5f, 1, true}, {0.0f, -1, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.better_x << " used up " << r.used_up);
        Fixture f;
        VOK_Visible_Object_Lists& lists = f.discovered_lists(1, 4);
        MORAK_Combat_Object* u = f.make(1, 14, 5.5f, 5.5f);
        MORAK_Combat_Object* poor = f.make(0, 25, 7.5f, 5.5f);
        poor->set_resource(2, r.used_up ? 0.0f : 100.0f);
        MORAK_Combat_Object* better = r.better_x > 0.0f ? f.make(0, 23, r.better_x, 5.5f) : nullptr;
        if (better) better->set_resource(2, 100.0f);
        lists.add_object(poor->id, 2);
        if (better) lists.add_object(better->id, 2);
        int32_t d = -1;
        const int32_t found = u->get_unit_ai()->find_target(2, -1, -1, &d);
        EXPECT_EQ(found, r.expected == 1 ? better->id : r.expected == 0 ? poor->id : -1);
        EXPECT_EQ(lists.count(2), (better ? 1 : 0) + (r.used_up ? 0 : 1));
    }
}

} // namespace morak_unit_ai_tests

namespace morak_unit_ai_tests {

// A worker's next resource from its player's discovered lists: a used-up bush (nature's bushes, mines
// and trees keep their place when empty) is passed over and leaves the list, so that the worker is not
// sent to it again and again; the nearest one that holds something is taken.
TEST(MorakUnitAI, WorkersPassOverUsedUpResourcesInTheDiscoveredLists) {
    struct Row {
        float full_x; // a bush that holds food on the worker's row; 0 none
        int limit;
    };
    const Row rows[] = {{9.5f, -1}, {9.5f, 2}, {0.0f, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.full_x << " limit " << r.limit);
        Fixture f;
        VOK_Visible_Object_Lists& lists = f.discovered_lists(1, 5);
        MORAK_Combat_Object* worker = f.make(1, 58, 5.5f, 5.5f);
        MORAK_Combat_Object* empty = f.make(0, 27, 6.5f, 5.5f);
        empty->set_resource(1, 0.0f);
        MORAK_Combat_Object* full = r.full_x > 0.0f ? f.make(0, 27, r.full_x, 5.5f) : nullptr;
        if (full) full->set_resource(1, 150.0f);
        lists.add_object(empty->id, 1);
        if (full) lists.add_object(full->id, 1);
        int32_t d = -1;
        EXPECT_EQ(worker->get_unit_ai()->find_target(1, -1, r.limit, &d), full ? full->id : -1);
        ASSERT_EQ(lists.count(1), full ? 1 : 0);
        if (full) {
            EXPECT_EQ(lists.entries(1)[0].id, full->id);
        }
    }
}

} // namespace morak_unit_ai_tests
