// The tactical module's civilians: the distribution over the resources, the gatherer table, the
// review and tasking judged by the commands they send, hunts, free civilians, the exploration ring,
// the tasking phase (resuming on a small budget) and the upkeep.
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/world/command.h"
#include "Engine/world/command_processor.h"
#include "Game/ai/ai_town_test_support.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/ai/morak_tac_ai_module.h"
#include "Platform/clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace ai_town_test;

namespace {

constexpr int16_t carbon_site = 900, metal_site = 901, food_site = 902, boar = 903;
constexpr int sn_food = 117, sn_nova = 118, sn_metal = 119, sn_carbon = 120, sn_retask = 148, sn_max_retask = 149,
              sn_by_type = 203, sn_boar_group = 204, sn_exploration_required = 167;

// The town of the rule tests with resource sites and more civilians; paths always found.
struct Civ_Town {
    Town t;
    MORAK_Player* me = nullptr;
    MORAK_TacAIModule* m = nullptr;
    explicit Civ_Town(int extra_civilians = 0) {
        if (!t.ready) return;
        me = t.player(1);
        m = &me->playerAI->tactical;
        auto type = [&](int16_t id, int16_t object_class) {
            auto k = objects_test::zero_type<MORAK_Master_Combat_Object>(id, 70, 25);
            k->object_class = object_class;
            k->size_x = k->size_y = 0.5f;
            k->missile_type_id = -1;
            k->default_task = -1;
            me->master_types[static_cast<size_t>(id)] = std::move(k);
        };
        type(carbon_site, 31), type(metal_site, 30), type(food_site, 27), type(boar, 60);
        for (int i = 0; i < extra_civilians; ++i)
            Town::finished(me, worker, 5.0f + static_cast<float>(i % 20), 20.0f + static_cast<float>(i / 20));
        m->site_path_test = [](void*, VOK_Static_Object*, VOK_Static_Object*, int kind) { return kind == 0 ? 1 : 0; };
        for (int r : {sn_food, sn_carbon, sn_metal, sn_nova, 156, 157, 158, 159})
            m->set_strategic_number(r, 0);
        m->set_strategic_number(sn_retask, 10);
        m->set_strategic_number(sn_max_retask, 20);
        t.sent();
    }
    int32_t site(int16_t kind, float x, float y, float amount) {
        VOK_Static_Object* o = Town::finished(me, kind, x, y);
        o->resource_amount = amount;
        me->playerAI->information.add_site(o);
        return o->id;
    }
    UnitAIModule* ai(int32_t id) { return t.world.get_object(id)->get_unit_ai(); }
    // The targets of the task commands sent since the last call (the units in order).
    std::vector<int32_t> task_targets() {
        std::vector<int32_t> out;
        for (const Record& r : t.sent())
            if (!r.empty() && (r[0] == command_type_task || r[0] == command_type_task_flagged)) {
                int32_t target;
                std::memcpy(&target, r.data() + 4, 4);
                out.push_back(target);
            }
        return out;
    }
    static int count_type(const std::vector<Record>& records, uint8_t type) {
        int n = 0;
        for (const Record& r : records)
            n += !r.empty() && r[0] == type;
        return n;
    }
    int unit_ai_orders() {
        t.world.command_processor->flush_unit_ai_orders();
        int n = 0;
        for (const Record& r : t.sent())
            n += !r.empty() && r[0] == command_type_unit_ai_order;
        return n;
    }
};

} // namespace

// The wanted gatherers per resource from the percentages (and the build list's additions), the
// leftover of the wanted total, the order most wanted first with ties in index order; percentages
// far beyond 100 saturate instead of overflowing.
TEST(MorakTacCivilians, DistributionFollowsThePercentages) {
    Civ_Town c(7);
    ASSERT_TRUE(c.t.ready);
    MORAK_TacAIModule& m = *c.m;
    const std::vector<int32_t> civs = m.civilians().items();
    ASSERT_EQ(civs.size(), 10u);
    struct Case {
        int counted, food, carbon, metal, nova, extra_food;
        int wanted[4], order[4];
    } cases[] = {
        {10, 40, 30, 20, 10, 0, {4, 3, 2, 1}, {0, 1, 2, 3}},
        {10, 10, 20, 30, 40, 0, {1, 2, 3, 4}, {3, 2, 1, 0}},
        {10, 0, 50, 50, 0, 0, {0, 5, 5, 0}, {1, 2, 0, 3}},
        {10, 0, 30, 20, 10, 40, {4, 3, 2, 1}, {0, 1, 2, 3}}, // the build list's food addition
        {5, 40, 30, 20, 10, 0, {4, 3, 2, 1}, {0, 1, 2, 3}},  // 2, 2, 1, 1 and the leftover 4 of 10
        {10, 100, 100, 100, 100, 100, {20, 10, 10, 10}, {0, 1, 2, 3}},
        // Half-way shares (0.5 and 4.5) round down: the widened single-precision 0.01 lies just
        // below a hundredth.
        {10, 5, 45, 45, 5, 0, {0, 5, 5, 0}, {1, 2, 0, 3}},
    };
    for (const Case& k : cases) {
        for (int32_t id : civs)
            m.remove_gatherer(id);
        for (int i = 0; i < 10; ++i)
            m.add_gatherer(civs[static_cast<size_t>(i)], i < k.counted ? i % 4 : -1);
        m.set_strategic_number(sn_food, k.food), m.set_strategic_number(sn_carbon, k.carbon);
        m.set_strategic_number(sn_metal, k.metal), m.set_strategic_number(sn_nova, k.nova);
        m.set_strategic_number(156, k.extra_food);
        // No explorers wanted: every civilian a gatherer.
        m.set_strategic_number(sn_percent_civilian_explorers, 0);
        m.set_strategic_number(sn_total_number_explorers, 0);
        m.evaluate_civilians();
        ASSERT_EQ(m.wanted_gatherers(), 10);
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(m.wanted_of_resource(r), k.wanted[r]) << k.food << " " << k.counted << " r" << r;
            EXPECT_EQ(m.resource_order_at(r), k.order[r]) << k.food << " " << k.counted << " i" << r;
        }
        EXPECT_EQ(m.gatherers_of_resource(0), 0); // nobody gathers yet
    }
    EXPECT_EQ(m.gatherers_of_resource(4), -1);
}

// Removing an entry from the middle moves the later ones down with their values (the check times
// stay with the places) and frees the vacated last entry; -1 is refused.
TEST(MorakTacCivilians, GathererTableStaysPacked) {
    Civ_Town c;
    ASSERT_TRUE(c.t.ready);
    MORAK_TacAIModule& m = *c.m;
    const std::vector<int32_t> civs = m.civilians().items();
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(m.add_gatherer(civs[static_cast<size_t>(i)]), nullptr);
        const_cast<MORAK_Gatherer_Entry&>(m.gatherer(i)).check_time = 100 + i;
        const_cast<MORAK_Gatherer_Entry&>(m.gatherer(i)).resource = i;
    }
    EXPECT_EQ(m.add_gatherer(civs[1]), &m.gatherer(1)); // its own entry again
    EXPECT_EQ(m.add_gatherer(-1), nullptr);
    EXPECT_EQ(m.remove_gatherer(-1), 0);
    EXPECT_EQ(m.remove_gatherer(civs[1]), 1);
    EXPECT_EQ(m.gatherer_count(), 2);
    EXPECT_EQ(m.gatherer(1).unit_id, civs[2]);
    EXPECT_EQ(m.gatherer(1).resource, 2);
    EXPECT_EQ(m.gatherer(1).check_time, 101);
    EXPECT_EQ(m.gatherer(2).unit_id, -1);
    EXPECT_EQ(m.gatherer(2).resource, -1);
    EXPECT_EQ(m.gatherer(2).check_time, 102);
    EXPECT_EQ(m.remove_gatherer(civs[1]), 0);
    // A full table gives no entry.
    for (int32_t id = 1000; m.gatherer_count() < MORAK_TacAIModule::gatherer_capacity; ++id)
        m.add_gatherer(id);
    EXPECT_EQ(m.add_gatherer(civs[1]), nullptr);
}

// The review sends an idle civilian to the most short resource, leaves a busy one with quota left
// alone, sends a carrier back to its own resource only; a task stays on its resource until the
// quota is gathered; the quota follows the numbers; with every resource tried nothing is sent.
TEST(MorakTacCivilians, ReviewAndTaskingSendTheRightTasks) {
    Civ_Town c;
    ASSERT_TRUE(c.t.ready);
    Stepping_Clock clock;
    MORAK_TacAIModule& m = *c.m;
    const int32_t carbon = c.site(carbon_site, 20, 20, 100), metal = c.site(metal_site, 25, 20, 100);
    const int32_t food = c.site(food_site, 20, 25, 80);
    const std::vector<int32_t> civs = m.civilians().items();
    const int32_t a = civs[0], b = civs[1];
    m.set_strategic_number(sn_carbon, 60), m.set_strategic_number(sn_metal, 40);
    m.set_strategic_number(sn_percent_civilian_explorers, 0);
    m.set_strategic_number(sn_total_number_explorers, 0);
    for (int32_t id : civs)
        m.add_gatherer(id);
    m.evaluate_civilians();
    EXPECT_EQ(m.review_gatherer(a), 1);
    EXPECT_EQ(c.task_targets(), std::vector<int32_t>{carbon});
    EXPECT_EQ(m.gatherer_entry_of(a)->resource, 1);
    EXPECT_EQ(m.gatherer_entry_of(a)->gather_quota, 10); // the smaller of the two retask amounts
    EXPECT_EQ(m.gatherers_of_resource(1), 1);
    // The next one: carbon wants 2 of 3 (1 there), metal 1 (none): metal is shorter.
    EXPECT_EQ(m.review_gatherer(b), 1);
    EXPECT_EQ(c.task_targets(), std::vector<int32_t>{metal});
    // Busy with quota left: left alone even with its resource over-staffed.
    c.ai(a)->set_activity(613);
    m.set_strategic_number(sn_carbon, 0), m.set_strategic_number(sn_metal, 100);
    m.compute_gatherer_distribution();
    EXPECT_EQ(m.review_gatherer(a), 1);
    EXPECT_TRUE(c.task_targets().empty());
    // Idle with quota left: back to its own resource (carbon), although metal is short.
    c.ai(a)->set_activity(-1);
    EXPECT_EQ(m.review_gatherer(a), 1);
    EXPECT_EQ(c.task_targets(), std::vector<int32_t>{carbon});
    // A carrier that is idle goes back to its own resource only, never to another (the same task
    // again, sent once the command processor's repeat window has passed).
    stepping_ms += 1000;
    m.gatherer_entry_of(a)->gathered = 50;
    c.t.world.get_object(a)->resource_amount = 3.0f;
    EXPECT_EQ(m.review_gatherer(a), 1);
    EXPECT_EQ(c.task_targets(), std::vector<int32_t>{carbon});
    c.t.world.get_object(a)->resource_amount = 0.0f;
    // Quota gathered, idle, resource over-staffed: moved to metal.
    m.gatherer_entry_of(a)->gathered = 50;
    m.compute_gatherer_distribution();
    EXPECT_EQ(m.review_gatherer(a), 1);
    EXPECT_EQ(c.task_targets(), std::vector<int32_t>{metal});
    // Quotas by type: food the site's amount, carbon 75, a fallback task 10.
    m.set_strategic_number(sn_by_type, 1);
    m.remove_gatherer(b);
    EXPECT_EQ(m.task_gatherer(b, 0, 0), 1);
    EXPECT_EQ(c.task_targets(), std::vector<int32_t>{food});
    EXPECT_EQ(m.gatherer_entry_of(b)->gather_quota, 80);
    m.gatherer_entry_of(b)->gathered = 80;
    EXPECT_EQ(m.task_gatherer(b, 1, 0), 1);
    EXPECT_EQ(m.gatherer_entry_of(b)->gather_quota, 75);
    m.gatherer_entry_of(b)->gathered = 75;
    EXPECT_EQ(m.task_gatherer(b, -1, 1), 1);
    EXPECT_EQ(m.gatherer_entry_of(b)->gather_quota, 10);
    c.task_targets();
    // Every resource tried: nothing found, nothing sent.
    m.gatherer_entry_of(b)->gathered = 10;
    const int all_tried[4] = {1, 1, 1, 1};
    EXPECT_EQ(m.task_gatherer(b, -1, 1, 0, all_tried), 0);
    // No path to any carbon site: five attempts, nothing sent, the site held.
    m.site_path_test = [](void*, VOK_Static_Object*, VOK_Static_Object*, int) { return 0; };
    EXPECT_EQ(m.task_gatherer(b, 1, 0), 0);
    EXPECT_TRUE(c.task_targets().empty());
    // A gone civilian or none: 0.
    EXPECT_EQ(m.task_gatherer(-1, 1, 0), 0);
    EXPECT_EQ(m.review_gatherer(424242), 0);
}

// Hunters join a hunt of a class-60 animal when they gather food (or nothing), are near and not
// tasked yet; a hunt group of 1 sends nobody else.
TEST(MorakTacCivilians, HuntsGatherNearbyFoodGatherers) {
    Civ_Town c(3);
    ASSERT_TRUE(c.t.ready);
    MORAK_TacAIModule& m = *c.m;
    const int32_t animal = c.site(boar, 12, 16, 200);
    const std::vector<int32_t> civs = m.civilians().items();
    for (int32_t id : civs)
        m.add_gatherer(id);
    m.gatherer_entry_of(civs[5])->resource = 1;                  // gathers carbon
    c.t.world.get_object(civs[4])->x = 39.0f; // far away
    EXPECT_EQ(m.count_possible_hunters(animal), 4);
    EXPECT_EQ(m.count_possible_hunters(-1), 0);
    EXPECT_EQ(m.can_join_hunt(99, animal), 0);
    m.set_strategic_number(sn_boar_group, 3);
    m.set_strategic_number(sn_food, 100);
    m.compute_gatherer_distribution();
    EXPECT_EQ(m.task_gatherer(civs[0], 0, 0), 1);
    // The first and two more hunters.
    EXPECT_EQ(c.task_targets(), (std::vector<int32_t>{animal, animal, animal}));
    EXPECT_EQ(m.count_possible_hunters(animal), 1); // those tasked in this update are taken
    m.set_strategic_number(sn_boar_group, 1);
    m.remove_gatherer(civs[1]);
    EXPECT_EQ(m.task_gatherer(civs[1], 0, 0), 1);
    EXPECT_EQ(c.task_targets().size(), 1u);
}

// Free civilians by kind and distance, and the exploration ring around the main building: the
// nearest unexplored point on the map, then marked explored; off-map points never count.
TEST(MorakTacCivilians, FreeCiviliansAndTheExplorationRing) {
    Civ_Town c;
    ASSERT_TRUE(c.t.ready);
    MORAK_TacAIModule& m = *c.m;
    const std::vector<int32_t> civs = m.civilians().items(); // at (10,14), (11,14), (13,14)
    m.add_gatherer(civs[0]);
    m.add_explorer(civs[1]);
    EXPECT_EQ(m.find_free_civilian(0), civs[2]); // the one without work first
    EXPECT_EQ(m.find_free_civilian_near(0, 0, 0, 1), civs[2]);
    c.ai(civs[2])->set_activity(613);
    EXPECT_EQ(m.find_free_civilian(0), civs[0]);
    EXPECT_EQ(m.find_free_civilian(1), civs[1]);
    EXPECT_EQ(m.find_free_civilian(3), civs[0]);
    EXPECT_EQ(m.find_free_civilian(2), -1);
    EXPECT_EQ(m.find_free_civilian_near(0, 12, 14, 0), civs[0]); // the farthest
    EXPECT_EQ(m.find_free_civilian_near(0, 12, 14, 1), civs[1]); // the nearest
    MORAK_InfAIModule& info = c.me->playerAI->information;
    // The main building stands at (10, 10) on a 40 x 40 map: ring points at distance 15 and 20 to
    // the left and above are off the map. Only the far right column stays unexplored, and one point
    // of the 10-tile grid beyond the rings.
    info.set_map_size(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (x != 30 && (x != 35 || y != 35)) info.mark_explored(x, y);
    int px = -1, py = -1;
    ASSERT_EQ(m.find_exploration_point(civs[1], &px, &py), 1);
    EXPECT_EQ(px, 30);
    EXPECT_EQ(py, 10);
    EXPECT_EQ(info.is_explore_candidate(30, 10), 1); // now marked
    ASSERT_EQ(m.find_exploration_point(civs[1], &px, &py), 1);
    EXPECT_EQ(py, 30);
    // Every ring point explored and no remembered enemy to scout: the explorer goes on to the grid's
    // never explored point; then, without a sight map to tell what is out of sight now, none.
    ASSERT_EQ(m.find_exploration_point(civs[1], &px, &py), 1);
    EXPECT_EQ(px, 35);
    EXPECT_EQ(py, 35);
    ASSERT_EQ(c.me->visible_map, nullptr);
    EXPECT_EQ(m.find_exploration_point(civs[1], &px, &py), 0);
    EXPECT_EQ(m.find_exploration_point(-1, &px, &py), 0);
    // The initial exploration requirement.
    m.set_strategic_number(sn_exploration_required, 0);
    EXPECT_EQ(m.initial_exploration_met(), 1);
    m.set_strategic_number(sn_exploration_required, 30);
    c.me->explored_fraction = 0.299f;
    EXPECT_EQ(m.initial_exploration_met(), 0);
    c.me->explored_fraction = 0.3f;
    EXPECT_EQ(m.initial_exploration_met(), 1);
}

// The tasking phase: explorers filled from free civilians, gatherers tasked; a small budget stops
// the pass after one civilian and the next call resumes at the next; a resume civilian lost in
// between ends the pass. A busy or carrying civilian takes no explore order.
TEST(MorakTacCivilians, TaskingPassBalancesAndResumes) {
    Civ_Town c;
    ASSERT_TRUE(c.t.ready);
    Stepping_Clock clock;
    MORAK_TacAIModule& m = *c.m;
    c.site(carbon_site, 20, 20, 100);
    const std::vector<int32_t> civs = m.civilians().items();
    m.set_strategic_number(sn_carbon, 100);
    m.set_strategic_number(sn_percent_civilian_explorers, 33); // one of three
    m.set_strategic_number(sn_total_number_explorers, 5);
    m.evaluate_civilians();
    ASSERT_EQ(m.wanted_explorers(), 1);
    ASSERT_EQ(m.wanted_gatherers(), 2);
    // A budget of 2 ms: the balancing, then one civilian per call.
    int handled = m.task_civilians(stepping_clock(), 100);
    EXPECT_EQ(handled, 3);
    EXPECT_EQ(m.explorer_count(), 1);
    EXPECT_EQ(m.gatherer_count(), 2);
    EXPECT_EQ(m.resume_id(0), -1);
    const int32_t explorer = m.explorers().get(0);
    EXPECT_EQ(explorer, civs[0]); // the nearest to the main building
    c.t.world.command_processor->flush_unit_ai_orders();
    const std::vector<Record> sent = c.t.sent();
    using count = Civ_Town;
    EXPECT_EQ(count::count_type(sent, command_type_task), 2);
    EXPECT_EQ(count::count_type(sent, command_type_unit_ai_order), 1); // the explore order
    // Resuming: a pass stopped by its budget continues at the next civilian.
    EXPECT_EQ(m.task_civilians(stepping_clock(), 1), 0); // the balancing used the budget
    EXPECT_EQ(m.resume_id(0), civs[0]);
    EXPECT_EQ(m.task_civilians(stepping_clock(), 1), 1);
    EXPECT_EQ(m.resume_id(0), civs[1]);
    m.remove_unit(civs[1]);
    EXPECT_EQ(m.task_civilians(stepping_clock(), 1), 0);
    EXPECT_EQ(m.resume_id(0), -1);
    // The explore order waits for a free moment, once per update.
    EXPECT_EQ(m.task_civilian_explorer(explorer, 1), 0); // tasked in this update
    m.clear_tasked();
    c.ai(explorer)->set_activity(605);
    EXPECT_EQ(m.task_civilian_explorer(explorer, 1), 1);
    c.ai(explorer)->set_activity(-1);
    c.t.world.get_object(explorer)->resource_amount = 2.0f;
    EXPECT_EQ(m.task_civilian_explorer(explorer, 1), 0);
    EXPECT_EQ(c.unit_ai_orders(), 0);
}

// The upkeep: an idle carrier standing still goes to the drop site; dying units leave the lists.
TEST(MorakTacCivilians, UpkeepDeliversAndPurges) {
    Civ_Town c;
    ASSERT_TRUE(c.t.ready);
    MORAK_TacAIModule& m = *c.m;
    const std::vector<int32_t> civs = m.civilians().items();
    c.t.world.get_object(civs[0])->resource_amount = 5.0f;
    c.t.world.get_object(civs[0])->resource_type = 1;
    c.t.world.get_object(civs[1])->hit_points = 0.5f;
    m.upkeep_civilians();
    int orders = 0;
    for (const Record& r : c.t.sent())
        orders += !r.empty() && (r[0] == command_type_order || r[0] == command_type_stop);
    EXPECT_EQ(orders, 1);
    EXPECT_EQ(m.civilian_count(), 2);
    // A civilian still attacking a target that is gone stops; one walking with a load is left alone.
    m.clear_tasked();
    c.t.world.get_object(civs[0])->resource_amount = 0.0f;
    c.ai(civs[2])->set_order(700, 0);
    c.ai(civs[2])->set_target(424242, -1, 1.0f, 1.0f, 0.0f);
    m.upkeep_civilians();
    std::vector<Record> sent = c.t.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], command_type_stop);
    // A lost gatherer at work lowers its resource's count.
    m.add_gatherer(civs[2], 1);
    m.gatherer_entry_of(civs[2])->resource = 1;
    c.ai(civs[2])->set_activity(613);
    m.compute_gatherer_distribution();
    EXPECT_EQ(m.gatherers_of_resource(1), 1);
    m.remove_unit(civs[2]);
    EXPECT_EQ(m.gatherers_of_resource(1), 0);
    EXPECT_EQ(m.gatherer_count(), 0);
}
