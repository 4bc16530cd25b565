// The tactical module's building tasks, trade boats, garrisons and queries on the small town: player
// 1 (a computer player) with its command centre, houses, three workers; every order is read back
// from the records the player sent.
#include "Game/ai/morak_tac_ai_module.h"

#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/world/command.h"
#include "Engine/world/command_processor.h"
#include "Game/ai/ai_town_test_support.h"
#include "Game/ai/morak_player_ai.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace ai_town_test;

namespace orders_test {

constexpr int16_t store = 82;     // class 18, repaired by phase 16
constexpr int16_t outpost = 104;  // class 18
constexpr int16_t wall_post = 90; // class 6
constexpr int16_t trader = 17;    // a trade boat (class 12, a water unit)

int32_t order_i32(const Record& r, size_t at) {
    int32_t v;
    std::memcpy(&v, r.data() + at, 4);
    return v;
}
int16_t order_i16(const Record& r, size_t at) {
    int16_t v;
    std::memcpy(&v, r.data() + at, 2);
    return v;
}

struct Orders_Town : Town {
    MORAK_Player* me = nullptr;
    MORAK_TacAIModule* m = nullptr;
    std::vector<int32_t> workers;
    int32_t closed_target = -2;
    float closed_x = -1.0f, closed_y = -1.0f;
    Orders_Town() {
        if (!ready) return;
        me = player(1);
        m = &me->playerAI->tactical;
        // Paths: every place is reachable but those a test closes.
        m->reach_test = [this](int32_t, int32_t target, float x, float y) {
            return target == closed_target || (x == closed_x && y == closed_y) ? 0 : 1;
        };
        for (int16_t id : {store, outpost, wall_post}) {
            auto t = building_test::building_type(id, id == wall_post ? 6 : 18, 1.0f, 10, 100);
            t->enabled = 1;
            t->costs[0] = {0, 10, 1, 0};
            t->abilities |= 0x20; // repairable
            me->master_types[static_cast<size_t>(id)] = std::move(t);
        }
        auto boat = objects_test::zero_type<MORAK_Master_Combat_Object>(trader, 70, 25);
        boat->object_class = 12;
        boat->abilities = 2;
        boat->size_x = boat->size_y = 0.25f;
        boat->missile_type_id = -1;
        boat->default_task = -1;
        me->master_types[trader] = std::move(boat);
        for (int32_t i = 0; i < m->civilian_count(); ++i)
            workers.push_back(m->civilians().get(i));
        world.world_time = 100000;
        m->set_strategic_number(sn_cap_civilian_builders, 4);
        m->set_strategic_number(34, 50); // sn-zero-priority-distance
        m->set_strategic_number(114, 5);
        m->set_strategic_number(115, 5);
        sent();
    }
    // The unit-AI orders and commands sent since the last call.
    std::vector<Record> flushed() {
        world.command_processor->flush_unit_ai_orders();
        return sent();
    }
    static std::vector<Record> of_type(const std::vector<Record>& rs, uint8_t type) {
        std::vector<Record> out;
        for (const Record& r : rs)
            if (!r.empty() && r[0] == type) out.push_back(r);
        return out;
    }
};

} // namespace orders_test
using namespace orders_test;

// The civilian choice skips the tasked, the loaded (above 7), and those attacking, building, entering
// or repairing; among the rest the nearest wins.
TEST(MorakTacAIOrders, NearestCivilianSkipsBusyAndLoadedCivilians) {
    Orders_Town t;
    ASSERT_TRUE(t.ready);
    ASSERT_EQ(t.workers.size(), 3u);
    MORAK_TacAIModule& m = *t.m;
    // Workers at (10,14), (11,14) and (13,14).
    EXPECT_EQ(m.find_nearest_civilian(14, 14), t.workers[2]);
    EXPECT_EQ(m.find_nearest_civilian(9, 14), t.workers[0]);
    VOK_Static_Object* near = m.object(t.workers[2]);
    near->resource_amount = 8.0f;
    EXPECT_EQ(m.find_nearest_civilian(14, 14), t.workers[1]);
    near->resource_amount = 7.0f;
    EXPECT_EQ(m.find_nearest_civilian(14, 14), t.workers[2]);
    // An order to build (702) takes it out of the choice.
    near->get_unit_ai()->order(1, ai_order_build, -1, 0, 14.0f, 14.0f, 0.0f, 1.0f, 1, 0, 100);
    if (near->get_unit_ai()->get_order() == ai_order_build) {
        EXPECT_EQ(m.find_nearest_civilian(14, 14), t.workers[1]);
    }
    EXPECT_EQ(m.count_builders(nullptr), 0);
}

// A new building at its site: one build command with the item's id from the civilian nearest the
// site; the item is then in progress and the builder tasked. A site nobody reaches is recorded as a
// failed placement in the information module and starts nothing.
TEST(MorakTacAIOrders, NewBuildingIsStartedByTheNearestCivilianOrRecordedAsUnreachable) {
    Orders_Town t;
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = *t.m;
    MORAK_PlayerAI& ai = *t.me->playerAI;
    ASSERT_EQ(ai.build.add_item(store, 0, -1, -1, 0), 1);
    const int32_t item_id = ai.build.items().back().item_id;
    auto site_at = [](float x, float y) {
        auto site = std::make_unique<VOK_Construction_Item>();
        site->type = store;
        site->x = x, site->y = y;
        site->size_x = site->size_y = 2.0f;
        return site;
    };
    t.closed_x = 30.0f, t.closed_y = 30.0f;
    EXPECT_EQ(m.start_new_building(-1, ai.build.find_item(item_id), site_at(30.0f, 30.0f), 0), 0);
    EXPECT_TRUE(Orders_Town::of_type(t.flushed(), morak_command_build).empty());
    bool failed_recorded = false;
    for (const MORAK_Placement_Record& r : ai.information.placement_records())
        failed_recorded = failed_recorded || (r.type == store && r.x == 30 && r.y == 30 && r.state == 2);
    EXPECT_TRUE(failed_recorded);
    EXPECT_EQ(ai.build.find_item(item_id)->in_progress, 0);

    EXPECT_EQ(m.start_new_building(-1, ai.build.find_item(item_id), site_at(14.0f, 20.0f), 0), 1);
    const std::vector<Record> builds = Orders_Town::of_type(t.flushed(), morak_command_build);
    ASSERT_EQ(builds.size(), 1u);
    const Record& b = builds[0];
    EXPECT_EQ(b[2], 1);                      // the player
    EXPECT_EQ(order_i16(b, 12), store);      // the type
    EXPECT_EQ(order_i32(b, 16), item_id);    // the item's link back
    EXPECT_EQ(order_i32(b, b.size() - 4), t.workers[2]); // the builder: the worker at (13,14)
    EXPECT_EQ(ai.build.find_item(item_id)->in_progress, 1);
    // The builder is tasked for this update: the next choice passes it over.
    EXPECT_NE(m.find_nearest_civilian(14, 20), t.workers[2]);
}

// No civilian left (all tasked this update): nothing starts, and the site is not recorded as failed.
TEST(MorakTacAIOrders, NewBuildingWithoutAFreeCivilianStartsNothing) {
    Orders_Town t;
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = *t.m;
    MORAK_PlayerAI& ai = *t.me->playerAI;
    ASSERT_EQ(ai.build.add_item(store, 0, -1, -1, 0), 1);
    for (int32_t w : t.workers)
        m.send_stop(&w, 1); // records them as tasked
    auto site = std::make_unique<VOK_Construction_Item>();
    site->type = store;
    site->x = site->y = 30.0f;
    site->size_x = site->size_y = 2.0f;
    EXPECT_EQ(m.start_new_building(-1, &ai.build.items().back(), std::move(site), 0), 0);
    EXPECT_TRUE(Orders_Town::of_type(t.flushed(), morak_command_build).empty());
    EXPECT_EQ(ai.build.items().back().in_progress, 0);
}

// Phase 15 sends the nearest civilian to an unfinished building nobody works on: order 702 on it,
// owner the player, flags 1 and 1, the distance priority (50 / distance, at most 99). A full builder
// cap sends nobody.
TEST(MorakTacAIOrders, HelpBuildSendsTheNearestCivilianWithTheDistancePriority) {
    Orders_Town t;
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = *t.m;
    VOK_Static_Object* site = t.me->make_object(store, 13.5f, 18.5f, 0.0f, 0);
    ASSERT_NE(site, nullptr);
    ASSERT_EQ(site->state, 0);
    m.set_strategic_number(sn_cap_civilian_builders, 0);
    m.help_build_phase();
    EXPECT_TRUE(t.flushed().empty());
    m.set_strategic_number(sn_cap_civilian_builders, 4);
    m.help_build_phase();
    const std::vector<Record> orders = Orders_Town::of_type(t.flushed(), command_type_unit_ai_order);
    ASSERT_EQ(orders.size(), 1u);
    const Record& r = orders[0];
    EXPECT_EQ(order_i32(r, 4), t.workers[2]);
    EXPECT_EQ(order_i16(r, 8), ai_order_build);
    EXPECT_EQ(order_i32(r, 12), site->id);
    EXPECT_EQ(r[16], 1);
    EXPECT_EQ(r[36], 1);
    EXPECT_EQ(r[37], 1);
    const float d = site->distance_to(m.object(t.workers[2]));
    ASSERT_GT(d, 0.0f);
    EXPECT_EQ(r[10], std::min(99, static_cast<int>(50.0f / d)));
    EXPECT_EQ(m.last_build_time(), 100000);
}

// A foundation no civilian reaches is deleted (command 106), unless it is of class 6.
TEST(MorakTacAIOrders, HelpBuildDeletesAFoundationNobodyReaches) {
    Orders_Town t;
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = *t.m;
    VOK_Static_Object* site = t.me->make_object(store, 33.5f, 33.5f, 0.0f, 0);
    VOK_Static_Object* post = t.me->make_object(wall_post, 30.5f, 33.5f, 0.0f, 0);
    ASSERT_TRUE(site && post);
    for (VOK_Static_Object* o : {site, post}) {
        t.closed_target = o->id;
        EXPECT_EQ(m.send_to_help_build(t.workers[0], o->id), 0);
        const std::vector<Record> rs = t.flushed();
        EXPECT_TRUE(Orders_Town::of_type(rs, command_type_unit_ai_order).empty());
        const std::vector<Record> deleted = Orders_Town::of_type(rs, morak_command_delete_object);
        if (o == site) {
            ASSERT_EQ(deleted.size(), 1u);
            EXPECT_EQ(order_i32(deleted[0], 4), site->id);
        } else {
            EXPECT_TRUE(deleted.empty());
        }
    }
}

// The distance priority at its edges: a civilian overlapping the building gets 99 (never 100 or an
// overflowed quotient); a negative zero-priority distance gives 0.
TEST(MorakTacAIOrders, DistancePriorityEdges) {
    Orders_Town t;
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = *t.m;
    VOK_Static_Object* site = t.me->make_object(store, 13.0f, 14.0f, 0.0f, 0); // on worker 3
    ASSERT_NE(site, nullptr);
    const struct {
        int32_t zero_distance;
        int priority;
    } rows[] = {{50, 99}, {1000000, 99}, {-5, 0}};
    for (const auto& row : rows) {
        m.set_strategic_number(34, row.zero_distance);
        ASSERT_EQ(m.send_to_repair(t.workers[2], site->id) + 0, 1) << row.zero_distance;
        const std::vector<Record> orders = Orders_Town::of_type(t.flushed(), command_type_unit_ai_order);
        ASSERT_EQ(orders.size(), 1u);
        EXPECT_EQ(order_i16(orders[0], 8), ai_order_repair);
        EXPECT_EQ(orders[0][10], row.priority) << row.zero_distance;
    }
}

// Phase 16 sends the nearest civilian to repair the most damaged store (type 82); a building hit in
// the last minute (its countdown running) or unhurt is passed over.
TEST(MorakTacAIOrders, RepairTakesTheMostDamagedStore) {
    Orders_Town t;
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = *t.m;
    VOK_Static_Object* a = Town::finished(t.me, store, 25.0f, 20.0f);
    VOK_Static_Object* b = Town::finished(t.me, store, 12.0f, 20.0f);
    ASSERT_TRUE(a && b);
    m.repair_phase();
    EXPECT_TRUE(Orders_Town::of_type(t.flushed(), command_type_unit_ai_order).empty());
    a->hit_points = 40.0f;
    b->hit_points = 60.0f;
    a->countdown = 30; // hit in the last minute
    EXPECT_EQ(m.find_most_damaged(18, store, 0), b);
    a->countdown = 0;
    EXPECT_EQ(m.find_most_damaged(18, store, 0), a);
    m.repair_phase();
    const std::vector<Record> orders = Orders_Town::of_type(t.flushed(), command_type_unit_ai_order);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(order_i16(orders[0], 8), ai_order_repair);
    EXPECT_EQ(order_i32(orders[0], 12), a->id);
    EXPECT_EQ(orders[0][37], 0);
}

// Trade boats: one holding food while food is short goes to metal when metal suffices, else carbon;
// never nova; left alone when every other stock is short too, or when its own suffices.
TEST(MorakTacAIOrders, TradeBoatsSwitchToAResourceHeldInPlenty) {
    Orders_Town t;
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = *t.m;
    VOK_Static_Object* boat = Town::finished(t.me, trader, 5.0f, 30.0f);
    ASSERT_NE(boat, nullptr);
    ASSERT_EQ(m.trade_boats().count(), 1);
    m.set_strategic_number(216, 50);
    const struct {
        float food, carbon, metal, nova;
        int switched_to; // -1: no command
    } rows[] = {
        {10, 100, 100, 100, 2}, {10, 100, 10, 100, 1}, {10, 10, 10, 1000, -1}, {60, 100, 100, 100, -1},
    };
    for (const auto& row : rows) {
        boat->resource_type = 0;
        t.me->attributes[0] = row.food, t.me->attributes[1] = row.carbon;
        t.me->attributes[2] = row.metal, t.me->attributes[3] = row.nova;
        m.update_trade_boats();
        const std::vector<Record> set = Orders_Town::of_type(t.flushed(), morak_command_set_resource_kind);
        if (row.switched_to < 0) {
            EXPECT_TRUE(set.empty()) << row.food << " " << row.metal;
            continue;
        }
        ASSERT_EQ(set.size(), 1u);
        EXPECT_EQ(order_i16(set[0], 4), row.switched_to);
    }
}

// A building keeps its garrison while a seen enemy unit of the town threat lists is within its
// reach (its line of sight here); an enemy building there does not count. Once no such enemy is
// near, the units are let out one by one (command 111, mode 3, the unit's id).
TEST(MorakTacAIOrders, GarrisonsStayWhileAnEnemyIsNearAndLeaveAfter) {
    Orders_Town t;
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = *t.m;
    t.me->master_types[outpost]->line_of_sight = 6.0f;
    VOK_Static_Object* hold = Town::finished(t.me, outpost, 14.0f, 20.0f);
    ASSERT_NE(hold, nullptr);
    VOK_Static_Object* inside = m.object(t.workers[0]);
    inside->enter(hold, 1);
    ASSERT_EQ(hold->get_contents_count(), 1);
    MORAK_Player* enemy = t.player(2);
    VOK_Static_Object* raider = Town::finished(enemy, worker, 17.0f, 20.0f);
    VOK_Static_Object* camp = Town::finished(enemy, house, 16.0f, 23.0f);
    ASSERT_TRUE(raider && camp);
    if (t.me->visible_map) t.me->visible_map->explore_all();
    MORAK_InfAIModule& inf = t.me->playerAI->information;
    // The town's threats are counted around a main building of the own-building list.
    t.me->master_types[command_centre]->object_class = 18;
    inf.object_gained(m.object(t.centre_id));
    m.set_strategic_number(sn_maximum_town_size, 20);
    auto refresh = [&]() {
        inf.remember_object(raider, 0);
        inf.remember_object(camp, 0);
        t.world.world_time += 20000;
        inf.update();
    };
    refresh();
    ASSERT_TRUE(inf.town_threat_civilians().contains(raider->id));
    m.ungarrison_buildings();
    EXPECT_TRUE(Orders_Town::of_type(t.flushed(), morak_command_unload).empty());
    // The raider leaves: only the camp stays in reach.
    raider->set_state(4);
    m.ungarrison_buildings();
    const std::vector<Record> out = Orders_Town::of_type(t.flushed(), morak_command_unload);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0][12], 3);
    EXPECT_EQ(order_i32(out[0], 16), t.workers[0]);
}

// The queries: the Monk groups' targets, and the target player's known objects (0 without one).
TEST(MorakTacAIOrders, MonkTargetsAndTargetPlayerObjects) {
    Orders_Town t;
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = *t.m;
    AIGroup* g = m.create_group(group_monk);
    ASSERT_NE(g, nullptr);
    g->target_id = 77;
    EXPECT_EQ(m.is_monk_target(77), 1);
    EXPECT_EQ(m.is_monk_target(78), 0);
    g->group_type = group_land_attack;
    EXPECT_EQ(m.is_monk_target(77), 0);
    EXPECT_GE(m.count_target_player_objects(), 0);
}
