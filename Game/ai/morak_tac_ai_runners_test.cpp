// The group runners and the transport of groups on a small town: groups started, attack targets
// chosen by the target search and followed, random moves, explorers sent again, Monk groups formed,
// passenger groups boarded and landed. Judged by the group fields and the commands sent.
#include "Engine/behaviour/action_enter.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/task_list.h"
#include "Engine/objects/action_object.h"
#include "Engine/objects/moving_object.h"
#include "Engine/world/command.h"
#include "Game/ai/ai_town_test_support.h"
#include "Game/ai/morak_player_ai.h"
#include "Game/ai/morak_tac_ai_module.h"
#include "Game/units/morak_task_list.h"
#include "Platform/clock.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace ai_town_test;

namespace runners_test {

// Path answers chosen by the test.
struct Runner_Paths : MORAK_Target_Paths {
    std::set<int32_t> reachable, by_transport;
    int reach(VOK_Moving_Object*, VOK_Static_Object* target, float,
              const std::vector<MORAK_Avoid_Area>&) override {
        return reachable.count(target->id) ? 1 : 0;
    }
    int transport_reach(VOK_Moving_Object*, VOK_Static_Object* target, float) override {
        return by_transport.count(target->id) ? 1 : 0;
    }
    int find_obstacles(VOK_Moving_Object*, VOK_Static_Object*, float, int, const std::vector<int32_t>&,
                       std::vector<int32_t>& out) override {
        out.clear();
        return 0;
    }
};

int count_records(const std::vector<Record>& records, uint8_t type) {
    int n = 0;
    for (const Record& r : records)
        n += !r.empty() && r[0] == type;
    return n;
}

struct Runner_Town : Town {
    Runner_Paths paths;
    MORAK_TacAIModule& m;
    std::vector<std::string> trace;
    Runner_Town() : m(player(1)->playerAI->tactical) {
        m.set_runner_paths(&paths);
        player(1)->playerAI->information.set_target_paths(&paths);
        world.ai_shared.trace = [&](int p, const char* line) {
            trace.push_back(std::to_string(p) + " " + line);
        };
        world.ai_budget = 1000;
        m.set_strategic_number(sn_attack_group_gather_spacing, 2);
    }
    // A group of the type with `count` soldiers of player 1 standing at (x, y), full and gathered there.
    AIGroup* squad(int32_t type, int count, float x, float y) {
        AIGroup* g = m.create_group(type);
        for (int i = 0; i < count; ++i) {
            VOK_Static_Object* o = finished(player(1), soldier, x + static_cast<float>(i) * 0.5f, y);
            g->add_unit(o->id, world.world_time);
        }
        g->wanted_size = count;
        g->gather_position[0] = x, g->gather_position[1] = y, g->gather_position[2] = 0.0f;
        m.update_groups();
        return g;
    }
    // An enemy building, remembered by player 1.
    VOK_Static_Object* enemy_house(float x, float y) {
        player(2)->master_types[house]->object_class = 18; // a building the target choice counts
        VOK_Static_Object* o = finished(player(2), house, x, y);
        MORAK_InfAIModule& info = player(1)->playerAI->information;
        info.remember_object(o, 0);
        info.recount_players(1, 0);
        return o;
    }
    std::vector<Record> flushed() {
        world.command_processor->flush_unit_ai_orders();
        return sent();
    }
};

// The town's soldiers get a task to board the carrier (an enter task on its class), and the carrier's
// type is marked enterable.
void let_board(Runner_Town& t, VOK_Static_Object* carrier, MORAK_Task_List& list) {
    auto enter = std::make_unique<VOK_Task>(0);
    enter->task_type = VOK_Action_Enter::action_type;
    enter->target_class = carrier->master->object_class;
    enter->work_range = 0.5f;
    list.tasks.push_back(std::move(enter));
    const_cast<VOK_Master_Static_Object*>(carrier->master)->placement_byte |= 1;
    static_cast<VOK_Master_Action_Object*>(t.player(1)->master_types[soldier].get())->task_list = &list;
}

// A sub-action-free action of type 5, standing in for a worker's work.
struct Work_Stand_In : VOK_Action {
    explicit Work_Stand_In(VOK_Static_Object* u) : VOK_Action(u) { type = 5; }
};

} // namespace runners_test

using namespace runners_test;

// A LandAttack group is started when full and gathered, takes the target the target search picks and
// attacks it, goes Idle when the target falls, wanders when nothing is left, and comes back to Idle.
TEST(MorakTacAIRunners, LandAttackGroupAttacksTheChosenTargetAndRegroups) {
    Runner_Town t;
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = t.m;
    m.set_strategic_number(sn_initial_attack_delay_type, 0);
    m.note_attack_delay_event(2);
    ASSERT_EQ(m.attack_delay_passed(), 1);
    VOK_Static_Object* target = t.enemy_house(30, 30);
    m.choose_target_players();
    ASSERT_GT(m.target_players().count(), 0);
    ASSERT_EQ(m.target_players().get(0), 2);
    t.paths.reachable.insert(target->id);
    AIGroup* g = t.squad(group_land_attack, 3, 5, 30);
    const int32_t gid = g->id;
    t.flushed();

    // Started: every member stopped, action Attack, the attack itself not yet given.
    m.task_land_groups(timeGetTime(), 1000);
    EXPECT_EQ(g->action, action_attack);
    EXPECT_EQ(g->task_active, 0);
    EXPECT_EQ(m.resume_id(1), -1);
    EXPECT_GE(count_records(t.flushed(), command_type_stop), 1);

    // Followed: the target search's choice becomes the target; one task command on it.
    m.run_land_groups(timeGetTime(), 1000);
    EXPECT_EQ(g->target_id, target->id);
    EXPECT_EQ(g->target_type, house);
    EXPECT_EQ(g->task_active, 1);
    EXPECT_FLOAT_EQ(g->target_position[0], 30.0f);
    std::vector<Record> r = t.flushed();
    ASSERT_EQ(count_records(r, command_type_task), 1);
    EXPECT_EQ(m.resume_id(2), -1);

    // The attack is renewed while every member stands idle and a path leads there; without a path
    // the group gives up its target.
    // (the renewed command repeats the last one at once, which the command processor leaves out)
    m.continue_attack(g);
    EXPECT_EQ(g->action, action_attack);
    EXPECT_EQ(g->target_id, target->id);
    EXPECT_EQ(g->task_active, 1);
    t.paths.reachable.clear();
    m.continue_attack(g);
    EXPECT_EQ(g->action, action_idle);
    EXPECT_EQ(g->target_id, -1);
    EXPECT_TRUE(t.flushed().empty());

    // Attacking again; the target falls: Idle, target cleared, gathered at its centre.
    t.paths.reachable.insert(target->id);
    g->action = action_attack;
    g->task_active = 0;
    m.run_land_groups(timeGetTime(), 1000);
    ASSERT_EQ(g->target_id, target->id);
    target->hit_points = 0.0f;
    m.run_land_groups(timeGetTime(), 1000);
    EXPECT_EQ(g->action, action_idle);
    EXPECT_EQ(g->task_active, 0);
    EXPECT_EQ(g->target_id, -1);
    EXPECT_FLOAT_EQ(g->gather_position[0], g->centre[0]);

    // Nothing left to attack after 5 s of idleness: a random move about the centre.
    t.flushed();
    g->action = action_attack;
    t.world.world_time = 20000;
    g->last_busy_time = 0;
    const float centre_x = g->centre[0];
    m.run_land_groups(timeGetTime(), 1000);
    EXPECT_EQ(g->action, action_random_move);
    EXPECT_EQ(g->task_active, 1);
    EXPECT_FLOAT_EQ(g->random_move_centre[0], centre_x);
    EXPECT_EQ(count_records(t.flushed(), command_type_task), 1);
    // It ends after 5 s with every member idle.
    t.world.world_time = 26000;
    m.run_land_groups(timeGetTime(), 1000);
    EXPECT_EQ(g->action, action_idle);
    EXPECT_EQ(g->group_flags & AIGroup::flag_centre_move, 0u);
    EXPECT_EQ(m.find_group(gid), g);
    // Every change of action was traced.
    int actions = 0;
    for (const std::string& line : t.trace)
        actions += line.rfind("1 group " + std::to_string(gid) + " 100 ", 0) == 0;
    EXPECT_GE(actions, 6);
}

// Before the initial attack delay has passed only attack-now groups search; without a target player
// the search finds nothing and a group idle for a short while just goes Idle.
TEST(MorakTacAIRunners, AttackWaitsForTheDelayAndATargetPlayer) {
    Runner_Town t;
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = t.m;
    m.set_strategic_number(sn_initial_attack_delay_type, 1); // event 2 does not pass it
    m.note_attack_delay_event(2);
    ASSERT_EQ(m.attack_delay_passed(), 0);
    VOK_Static_Object* target = t.enemy_house(30, 30);
    t.paths.reachable.insert(target->id);
    AIGroup* g = t.squad(group_land_attack, 2, 5, 30);
    g->action = action_attack;
    m.start_group_attack(g, timeGetTime());
    EXPECT_EQ(g->action, action_attack);
    EXPECT_EQ(g->target_id, -1);
    // Attack-now: searches at once; no target player yet, so nothing is found.
    g->group_flags |= AIGroup::flag_attack_now;
    g->last_busy_time = static_cast<int32_t>(t.world.world_time);
    m.start_group_attack(g, timeGetTime());
    EXPECT_EQ(g->action, action_idle);
    EXPECT_EQ(g->target_id, -1);
    m.choose_target_players();
    g->action = action_attack;
    m.start_group_attack(g, timeGetTime());
    EXPECT_EQ(g->target_id, target->id);
}

// Starting by type: explorers explore, a BoatAttack group with no known enemy object explores as a
// BoatExplore group, a not-full group whose leader stands in another zone than the main building
// starts at once, and a group gathered 10 times counts as assembled.
TEST(MorakTacAIRunners, GroupsStartByType) {
    Runner_Town t;
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = t.m;
    AIGroup* explore = t.squad(group_land_explore, 2, 5, 30);
    AIGroup* boats = t.squad(group_boat_attack, 2, 5, 33);
    AIGroup* scattered = t.squad(group_land_attack, 2, 25, 30);
    scattered->gather_position[0] = 5.0f; // far from its members
    m.set_strategic_number(sn_attack_group_gather_spacing, 2);
    m.task_land_groups(timeGetTime(), 1000);
    EXPECT_EQ(explore->action, action_explore);
    EXPECT_EQ(boats->group_type, group_boat_explore);
    EXPECT_EQ(boats->action, action_explore);
    EXPECT_EQ(scattered->action, action_none);
    EXPECT_EQ(scattered->retry_count, 1); // told to gather
    scattered->retry_count = 11;
    m.task_land_groups(timeGetTime(), 1000);
    EXPECT_EQ(scattered->action, action_attack);

    // An explorer group idle for longer than the limit is sent exploring again.
    m.run_land_groups(timeGetTime(), 1000);
    EXPECT_EQ(explore->task_active, 1);
    m.set_strategic_number(76, 15);
    explore->last_busy_time = 0;
    t.world.world_time = 16001;
    const int32_t before = m.step_calls(step_explore_order);
    m.update_groups();
    explore->last_busy_time = 0;
    m.run_land_groups(timeGetTime(), 1000);
    EXPECT_EQ(explore->last_busy_time, 16001);
    EXPECT_GT(m.step_calls(step_explore_order), before);
}

// The resumable walk stops when the budget is spent and continues at the next group.
TEST(MorakTacAIRunners, StartingPhaseResumesWhereTheBudgetEnded) {
    Runner_Town t;
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = t.m;
    AIGroup* a = t.squad(group_land_explore, 1, 5, 30);
    AIGroup* b = t.squad(group_land_explore, 1, 8, 30);
    AIGroup* c = t.squad(group_land_explore, 1, 11, 30);
    m.set_strategic_number(sn_attack_group_gather_spacing, 2);
    m.task_land_groups(timeGetTime(), 0); // a budget that is spent at once
    EXPECT_EQ(a->action, action_explore);
    EXPECT_EQ(b->action, action_none);
    EXPECT_EQ(m.resume_id(1), b->id);
    m.task_land_groups(timeGetTime(), 0);
    EXPECT_EQ(b->action, action_explore);
    EXPECT_EQ(m.resume_id(1), c->id);
    m.task_land_groups(timeGetTime(), 1000);
    EXPECT_EQ(c->action, action_explore);
    EXPECT_EQ(m.resume_id(1), -1);
}

// A LandAttack group whose target lies across water waits for a transport, boards it, is carried
// to the landing point and attacks after landing; the transport goes back to Idle.
TEST(MorakTacAIRunners, PassengersWaitBoardRideAndLand) {
    MORAK_Task_List boarding; // outlives the town whose soldiers point at it
    Runner_Town t;
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = t.m;
    m.set_strategic_number(sn_initial_attack_delay_type, 0);
    m.note_attack_delay_event(2);
    m.set_strategic_number(241, 0); // a transport may carry within one zone
    VOK_Static_Object* target = t.enemy_house(30, 30);
    m.choose_target_players();
    t.paths.by_transport.insert(target->id);
    AIGroup* g = t.squad(group_land_attack, 2, 5, 30);
    const int32_t gid = g->id;
    // The transport: a unit able to hold two, in an AirTransport group.
    AIGroup* x = t.squad(group_air_transport, 1, 5, 32);
    VOK_Static_Object* carrier = t.world.get_object(x->unit_at(0));
    const_cast<VOK_Master_Static_Object*>(carrier->master)->garrison_capacity = 2;
    x->action = action_idle;
    g->action = action_attack;
    m.start_group_attack(g, timeGetTime());
    ASSERT_EQ(g->action, action_waiting_for_transport);
    EXPECT_EQ(g->target_id, target->id);
    t.flushed();

    // Soldiers without a task to board the carrier claim no transport: they would hold it forever.
    m.wait_for_transport(g, -1, -1);
    EXPECT_EQ(g->transport_group_id, -1);
    EXPECT_EQ(x->action, action_idle);
    EXPECT_EQ(g->action, action_waiting_for_transport);
    let_board(t, carrier, boarding);
    t.flushed();

    // Waiting: the transport is claimed and every member ordered aboard.
    m.wait_for_transport(g, -1, -1);
    EXPECT_EQ(g->transport_group_id, x->id);
    EXPECT_EQ(x->action, action_transport);
    EXPECT_EQ(x->transport_group_id, gid);
    EXPECT_GE(count_records(t.flushed(), command_type_unit_ai_order), 1);
    // Boarding: with everyone inside the transport is sent to the landing point (the target's tile
    // when the landing search finds nothing nearer).
    for (int n = 0; n < g->unit_count; ++n)
        t.world.get_object(g->units[n])->enter(carrier, 1);
    g->action = action_entering_transport;
    m.enter_transport(g);
    EXPECT_EQ(g->action, action_being_transported);
    EXPECT_EQ(x->action, action_transport);
    EXPECT_GE(x->target_position[0], 0.0f);
    EXPECT_EQ(count_records(t.flushed(), command_type_unit_ai_order), 1);
    // Riding, then landing: the transport is freed, the group attacks.
    m.ride_transport(g);
    EXPECT_EQ(g->action, action_being_transported);
    for (int n = 0; n < g->unit_count; ++n)
        t.world.get_object(g->units[n])->leave_container();
    t.paths.reachable.insert(target->id);
    m.ride_transport(g);
    EXPECT_EQ(g->action, action_attack);
    EXPECT_EQ(g->transport_group_id, -1);
    EXPECT_EQ(x->action, action_idle);
    EXPECT_EQ(x->transport_group_id, -1);
    // A trip line was traced.
    bool trip = false;
    for (const std::string& line : t.trace)
        trip = trip || line == "1 trip " + std::to_string(gid) + " " + std::to_string(x->id);
    EXPECT_TRUE(trip);
    // A transport that disappears resets its passengers to Idle.
    g->action = action_being_transported;
    g->transport_group_id = 999;
    m.ride_transport(g);
    EXPECT_EQ(g->action, action_idle);
    EXPECT_EQ(g->task_active, 0);
}

// Carried workers set down beside their work walk on to it: of a gatherer transport's landed members,
// the one still holding its work is not stopped, the one without is; the transport is freed, the
// group emptied. A landed attack group's member without a target to attack is stopped as before.
TEST(MorakTacAIRunners, LandedWorkersKeepTheirWork) {
    Runner_Town t;
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = t.m;
    AIGroup* x = t.squad(group_air_transport, 1, 5, 32);
    for (int32_t type : {group_gatherer_passengers, group_land_attack}) {
        SCOPED_TRACE(type);
        AIGroup* g = t.squad(type, 2, 5, 30);
        VOK_Static_Object* worker = t.world.get_object(g->unit_at(0));
        auto* unit = dynamic_cast<VOK_Action_Object*>(worker);
        ASSERT_NE(unit, nullptr);
        unit->push_action(std::make_unique<Work_Stand_In>(worker));
        g->action = action_being_transported;
        g->transport_group_id = x->id;
        x->action = action_transport;
        x->transport_group_id = g->id;
        t.flushed();
        m.ride_transport(g);
        EXPECT_EQ(count_records(t.flushed(), command_type_stop), type == group_gatherer_passengers ? 1 : 2);
        EXPECT_EQ(x->action, action_idle);
        EXPECT_EQ(x->transport_group_id, -1);
        if (type == group_gatherer_passengers) EXPECT_EQ(g->unit_count, 0);
    }
}

// Forward builders: civilians in no group, no more than wanted; without a transport they are not run.
TEST(MorakTacAIRunners, ForwardBuildersFormFromFreeCivilians) {
    Runner_Town t;
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = t.m;
    ASSERT_EQ(m.civilian_count(), 3);
    AIGroup* busy = m.create_group(group_land_explore);
    busy->add_unit(m.civilians().get(0), 0);
    m.set_strategic_number(226, 5);
    m.update_forward_builders();
    ASSERT_EQ(m.group_count(), 2);
    const AIGroup* f = m.group_at(1);
    EXPECT_EQ(f->group_type, group_forward_builder);
    EXPECT_EQ(f->unit_count, 2); // the civilians listed and free
    EXPECT_EQ(f->wanted_size, 2);
    EXPECT_EQ(f->action, action_idle);
    m.update_forward_builders();
    EXPECT_EQ(m.group_count(), 2); // nobody left to take
}

// A carrier (class 51) gets a GetRelic group of its own, one per pass; a fetcher group whose member
// carries a kaldrite brings it home; a Monk group without a kaldrite to fetch ends.
TEST(MorakTacAIRunners, MonkGroupsFormFetchAndEnd) {
    Runner_Town t;
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = t.m;
    t.player(1)->master_types[soldier]->object_class = 51;
    VOK_Static_Object* a = Town::finished(t.player(1), soldier, 5, 30);
    VOK_Static_Object* b = Town::finished(t.player(1), soldier, 6, 30);
    m.add_unit(a);
    m.add_unit(b);
    ASSERT_EQ(m.soldier_count(), 2);
    m.form_relic_groups();
    ASSERT_EQ(m.group_count(), 1);
    AIGroup* g = m.group_at(0);
    EXPECT_EQ(g->group_type, group_monk);
    EXPECT_EQ(g->action, action_get_relic);
    EXPECT_EQ(g->task_active, 1);
    EXPECT_EQ(g->unit_count, 1);
    EXPECT_EQ(g->wanted_size, 1);
    m.form_relic_groups();
    EXPECT_EQ(m.group_count(), 2); // the second carrier, in a pass of its own
    // Its member carries a kaldrite: ReturnRelic.
    m.get_relic(g);
    EXPECT_EQ(g->action, action_return_relic);
    // A Monk group that has to fetch but knows no kaldrite is deleted.
    AIGroup* fetcher = m.group_at(1);
    const int32_t fid = fetcher->id;
    fetcher->action = action_try_to_get_relic;
    m.run_monk_group(fetcher, timeGetTime());
    EXPECT_EQ(m.find_group(fid), nullptr);
    EXPECT_EQ(m.group_count(), 1);
}

// A transport whose passenger group is gone, and a passenger group emptied while boarding, do not stay
// in Transport for ever.
TEST(MorakTacAIRunners, TransportsWithoutPassengersGoIdle) {
    MORAK_Task_List boarding;
    Runner_Town t;
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = t.m;
    AIGroup* x = t.squad(group_air_transport, 1, 5, 32);
    t.player(1)->master_types[soldier]->object_class = 59;
    x->action = action_transport;
    x->task_active = 1;
    x->transport_group_id = 77; // no such group
    m.add_unit(t.world.get_object(x->unit_at(0)));
    ASSERT_EQ(m.air_unit_count(), 1);
    m.run_air_groups(timeGetTime(), 1000);
    EXPECT_EQ(x->action, action_idle);
    EXPECT_EQ(x->transport_group_id, -1);

    // Passengers the transport cannot hold leave the group; emptied, it frees the transport.
    let_board(t, t.world.get_object(x->unit_at(0)), boarding);
    AIGroup* g = t.squad(group_land_attack, 2, 5, 30);
    g->action = action_waiting_for_transport;
    m.wait_for_transport(g, -1, -1);
    ASSERT_EQ(g->transport_group_id, x->id);
    EXPECT_EQ(g->action, action_entering_transport); // the transport holds nobody
    m.enter_transport(g);
    EXPECT_EQ(g->unit_count, 0);
    EXPECT_EQ(g->action, action_idle);
    EXPECT_EQ(x->action, action_idle);
    EXPECT_EQ(x->transport_group_id, -1);
}

// Boarding that nobody moves for gives way: while the carrier or a member outside has moved within the
// last minute the group keeps boarding; after a minute in which none of them moved (the boat cannot come
// to where they wait, or they cannot get through to it) the members outside are stopped and leave the
// group. With one member aboard the group sails with it; with nobody aboard the transport is given up,
// so that the barge is not held for ever.
TEST(MorakTacAIRunners, BoardingThatNobodyMovesForGivesTheTransportUp) {
    for (const int aboard : {1, 0}) {
        SCOPED_TRACE(aboard);
        MORAK_Task_List boarding;
        Runner_Town t;
        ASSERT_TRUE(t.ready);
        MORAK_TacAIModule& m = t.m;
        AIGroup* x = t.squad(group_air_transport, 1, 5, 32);
        VOK_Static_Object* carrier = t.world.get_object(x->unit_at(0));
        const_cast<VOK_Master_Static_Object*>(carrier->master)->garrison_capacity = 3;
        let_board(t, carrier, boarding);
        AIGroup* g = t.squad(group_land_attack, 3, 5, 30);
        const int32_t gid = g->id;
        g->target_position[0] = 40.0f, g->target_position[1] = 40.0f;
        g->action = action_waiting_for_transport;
        m.wait_for_transport(g, -1, -1);
        ASSERT_EQ(g->transport_group_id, x->id);
        const int32_t first = g->unit_at(0);
        if (aboard) t.world.get_object(first)->enter(carrier, 1);
        g->action = action_entering_transport;
        t.flushed();

        // Half a minute of standing still: still boarding.
        t.world.world_time += 30000;
        m.enter_transport(g);
        EXPECT_EQ(g->action, action_entering_transport);
        EXPECT_EQ(g->unit_count, 3);
        EXPECT_EQ(count_records(t.flushed(), command_type_stop), 0);

        // A minute: those outside are stopped and leave.
        t.world.world_time += 30000;
        m.enter_transport(g);
        EXPECT_EQ(count_records(t.flushed(), command_type_stop), 3 - aboard);
        bool ashore = false;
        for (const std::string& line : t.trace)
            ashore = ashore || line == "1 ashore " + std::to_string(gid) + " " + std::to_string(x->id) + " " +
                                           std::to_string(3 - aboard);
        EXPECT_TRUE(ashore);
        if (aboard) {
            EXPECT_EQ(g->unit_count, 1);
            EXPECT_EQ(g->unit_at(0), first);
            EXPECT_EQ(g->action, action_being_transported) << "sails with the one aboard";
            EXPECT_EQ(x->transport_group_id, gid);
        } else {
            EXPECT_EQ(g->unit_count, 0);
            EXPECT_EQ(g->action, action_idle);
            EXPECT_EQ(g->transport_group_id, -1);
            EXPECT_EQ(x->action, action_idle) << "the transport is free again";
            EXPECT_EQ(x->transport_group_id, -1);
        }
    }
}

// Boat groups: a full fishing group starts Fishing and, with no boat group exploring, explores
// instead; a trade boat group with no market known explores; an AirTransport group once started stays
// Idle, ready to be called.
TEST(MorakTacAIRunners, BoatAndAirGroupsStart) {
    Runner_Town t;
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = t.m;
    AIGroup* fish = t.squad(group_boat_fish, 1, 5, 30);
    AIGroup* trade = t.squad(group_boat_trade, 1, 8, 30);
    const int32_t explore_calls = m.step_calls(step_explore_order);
    m.task_boat_groups();
    EXPECT_EQ(fish->action, action_explore);
    EXPECT_EQ(fish->task_active, 1);
    EXPECT_EQ(trade->action, action_explore);
    EXPECT_EQ(m.step_calls(step_explore_order), explore_calls + 2);
    t.flushed(); // the explore orders
    AIGroup* air = t.squad(group_air_transport, 2, 5, 33);
    m.task_air_groups(timeGetTime(), 1000);
    EXPECT_EQ(air->action, action_idle);
    m.run_air_groups(timeGetTime(), 1000);
    EXPECT_EQ(air->action, action_idle);
    EXPECT_TRUE(t.flushed().empty()); // no orders for the transport
}
