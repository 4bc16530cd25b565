#include "Game/ai/morak_tac_ai_module.h"

#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/world/command.h"
#include "Engine/world/command_processor.h"
#include "Game/ai/ai_town_test_support.h"
#include "Game/ai/morak_player_ai.h"
#include "Platform/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace ai_town_test;

namespace {

std::vector<uint8_t> saved(const MORAK_TacAIModule& m) {
    Byte_Writer w;
    VOK_Memory_Out out(w);
    m.save(out);
    return w.take();
}

bool load(MORAK_TacAIModule& m, const std::vector<uint8_t>& b, int gatherers = 125,
          std::string* why = nullptr) {
    Byte_Reader r(b.data(), b.size());
    VOK_Memory_In in(r);
    const bool ok = m.load(in, gatherers);
    if (why) *why = in.message();
    return ok && r.remaining() == 0;
}

void put_i32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}
int32_t get_i32(const std::vector<uint8_t>& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Offsets of a block with no civilians, explorers or category units.
constexpr size_t at_gatherer_count = 8, at_gatherers = 16, at_numbers = 16 + 3000 + 14 * 4,
                 at_next_group = at_numbers + 4 + 242 * 4 + 16 + 48 + 32, at_groups = at_next_group + 8;
// A group without waypoint points.
constexpr size_t group_size = 561, in_group_unit_count = 168, in_group_extra_count = 245,
                 in_group_centre = 337;

int count_type(const std::vector<Record>& records, uint8_t type) {
    int n = 0;
    for (const Record& r : records)
        n += !r.empty() && r[0] == type;
    return n;
}

} // namespace

// A block with groups (members, extra targets, waypoints, a retry count at 255) comes back field for
// field; saving it again gives the same bytes, and every list keeps its own field.
TEST(MorakTacAIModule, SavedBlockWithGroupsRoundTripsByteForByte) {
    MORAK_TacAIModule m;
    for (int i = 0; i < 242; ++i)
        m.set_strategic_number(i, i * 3);
    m.add_gatherer(70, 2);
    m.add_gatherer(71, 0);
    AIGroup* a = m.create_group(group_land_attack);
    AIGroup* b = m.create_group(group_boat_fish);
    ASSERT_TRUE(a && b);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(a->add_unit(100 + i, 5000), 1);
    EXPECT_EQ(a->add_unit(200, 5000), 0); // the 41st
    a->retry_count = 255;
    a->add_target(900);
    a->gather_position[0] = 3.5f;
    a->waypoints.add_point({4.0f, 0.0f, 5.0f});
    b->add_unit(300, 7000);
    b->group_flags = 64 | 8;
    const std::vector<uint8_t> bytes = saved(m);

    MORAK_TacAIModule back;
    ASSERT_TRUE(load(back, bytes));
    EXPECT_EQ(saved(back), bytes);
    ASSERT_EQ(back.group_count(), 2);
    EXPECT_EQ(back.group_at(0)->unit_count, 40);
    EXPECT_EQ(back.group_at(0)->retry_count, 255);
    EXPECT_EQ(back.group_at(0)->waypoints.point_count(), 1);
    EXPECT_EQ(back.group_at(1)->group_flags, 72u);
    EXPECT_EQ(back.gatherer_count(), 2);
    EXPECT_EQ(back.gatherer(1).unit_id, 71);
    EXPECT_EQ(back.next_group_id(), 2);
    EXPECT_EQ(back.last_phase_ms(), -1);
    EXPECT_EQ(back.get_strategic_number(20), 50); // held at 50 when set

    // For the outside walker (tools/tests/ai_player_checks.py) and the fuzzer's corpus.
    if (const char* folder = std::getenv("TARNHOLT_AI_RECORDS")) {
        FILE* f = std::fopen((std::string(folder) + "/tactical_block.bin").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
}

// The oldest blocks: 100 gatherer entries (25 left free) and fewer than 242 numbers (the rest
// unset). A block's next group id below a loaded id is raised past it.
TEST(MorakTacAIModule, ShortFormsLoadAndGroupIdsStayUnique) {
    MORAK_TacAIModule m;
    for (int i = 0; i < 242; ++i)
        m.set_strategic_number(i, 7);
    m.create_group(group_land_attack)->add_unit(5, 0);
    m.create_group(group_land_attack)->add_unit(6, 0);
    std::vector<uint8_t> b = saved(m);
    put_i32(b, at_next_group, 0);
    MORAK_TacAIModule back;
    ASSERT_TRUE(load(back, b));
    EXPECT_EQ(back.next_group_id(), 2);
    EXPECT_EQ(back.create_group(group_land_explore)->id, 2);

    // 100 gatherers: cut entries 100..124.
    std::vector<uint8_t> old = saved(m);
    old.erase(old.begin() + at_gatherers + 100 * 24, old.begin() + at_gatherers + 125 * 24);
    MORAK_TacAIModule o;
    ASSERT_TRUE(load(o, old, 100));
    EXPECT_EQ(o.gatherer(124).unit_id, -1);
    EXPECT_EQ(o.gatherer(124).check_time, 0);
    EXPECT_FALSE(load(o, old, 125)); // the same bytes as a whole table are cut short

    // 200 numbers: 200..241 read -1.
    std::vector<uint8_t> few = saved(m);
    put_i32(few, at_numbers, 200);
    few.erase(few.begin() + at_numbers + 4 + 200 * 4, few.begin() + at_numbers + 4 + 242 * 4);
    MORAK_TacAIModule s;
    ASSERT_TRUE(load(s, few));
    EXPECT_EQ(s.get_strategic_number(199), 7);
    EXPECT_EQ(s.get_strategic_number(200), -1);
    EXPECT_EQ(s.get_strategic_number(241), -1);
}

// Blocks made by Python's struct (tools/tests/tac_module_walk.py) for the fuzzer's corpus: the old
// gatherer table, a short number list, a transport group of 40 and waypoints load as specified.
TEST(MorakTacAIModule, BlocksMadeOutsideLoad) {
    const std::string folder = std::string(__FILE__).substr(0, std::string(__FILE__).rfind("/Game/")) +
                               "/fuzz/corpus/tac_module_fuzz/";
    auto read = [&](const char* name) {
        std::vector<uint8_t> b;
        if (FILE* f = std::fopen((folder + name).c_str(), "rb")) {
            for (int c; (c = std::fgetc(f)) != EOF;)
                b.push_back(static_cast<uint8_t>(c));
            std::fclose(f);
        }
        return b;
    };
    MORAK_TacAIModule old, few, empty;
    std::string why;
    ASSERT_TRUE(load(old, read("old_gatherers.bin"), 100, &why)) << why;
    EXPECT_EQ(old.gatherer(124).unit_id, -1);
    ASSERT_EQ(old.group_count(), 1);
    EXPECT_EQ(old.group_at(0)->id, 3);
    EXPECT_EQ(old.group_at(0)->waypoints.point_count(), 3);
    EXPECT_EQ(old.group_at(0)->target_at(0), 7);
    EXPECT_EQ(old.next_group_id(), 4);
    ASSERT_TRUE(load(few, read("few_numbers.bin"), 125, &why)) << why;
    EXPECT_EQ(few.get_strategic_number(99), 5);
    EXPECT_EQ(few.get_strategic_number(100), -1);
    EXPECT_EQ(few.group_at(1)->unit_count, 40);
    EXPECT_STREQ(few.group_at(1)->type_name(), "BoatTransport");
    EXPECT_STREQ(few.group_at(1)->action_name(), "Transport");
    EXPECT_TRUE(load(empty, read("empty.bin"), 125, &why)) << why;
}

// Each way a block can be wrong is refused, the module left as constructed; so is every cut.
TEST(MorakTacAIModule, DamagedBlocksAreRefused) {
    MORAK_TacAIModule m;
    m.create_group(group_land_attack)->add_unit(5, 0);
    m.create_group(group_land_attack)->add_unit(6, 0);
    const std::vector<uint8_t> good = saved(m);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    int32_t nan_bits;
    std::memcpy(&nan_bits, &nan, 4);
    struct Case {
        const char* what;
        size_t at;
        int32_t value;
    } cases[] = {
        {"126 gatherers", at_gatherer_count, 126},
        {"a negative gatherer count", at_gatherer_count, -1},
        {"a gatherer of resource 4", at_gatherers + 4, 4},
        {"a gatherer of resource -2", at_gatherers + 24 * 7 + 4, -2},
        {"243 strategic numbers", at_numbers, 243},
        {"a group count past the bytes", at_next_group + 4, 3},
        {"a negative group count", at_next_group + 4, -1},
        {"41 members", at_groups + in_group_unit_count, 41},
        {"a member count that disagrees with the slots", at_groups + in_group_unit_count, 2},
        {"21 extra targets", at_groups + in_group_extra_count, 21},
        {"two groups of one id", at_groups + group_size, 0},
        {"a centre that is not a number", at_groups + in_group_centre, nan_bits},
        {"a phase of 24", good.size() - 176, 24},
        {"a gather point that is not a number", good.size() - 32, nan_bits},
    };
    ASSERT_EQ(get_i32(good, good.size() - 176), 0); // the phase where the table expects it
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        put_i32(b, c.at, c.value);
        MORAK_TacAIModule back;
        back.set_strategic_number(3, 9);
        std::string why;
        EXPECT_FALSE(load(back, b, 125, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_EQ(back.group_count(), 0) << c.what;
        EXPECT_EQ(back.get_strategic_number(3), -1) << c.what;
    }
    for (size_t n = 0; n < good.size(); n += (n < 4200 ? 1 : 7)) {
        MORAK_TacAIModule back;
        EXPECT_FALSE(
            load(back, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n))))
            << n;
    }
}

// The runner: nothing with a zero budget; phases in order while the budget lasts; phases whose
// condition fails do nothing; phase 23 ends the call, passes the turn and starts the next at 0.
TEST(MorakTacAIModule, PhaseRunnerSpendsTheBudgetAndPassesTheTurn) {
    Town t;
    ASSERT_TRUE(t.ready);
    Stepping_Clock clock;
    MORAK_TacAIModule& m = t.player(1)->playerAI->tactical;
    EXPECT_EQ(m.civilian_count(), 3);
    EXPECT_STREQ(m.phase_name(), "Setup SolGroups");
    // The build phases wait for the first 90 s while the script asks for some exploration first.
    m.set_strategic_number(sn_initial_exploration_required, 100);
    t.world.world_time = 1000;
    t.world.ai_budget = 0;
    m.run_phases();
    EXPECT_EQ(m.phase(), 0);
    EXPECT_EQ(m.last_phase_ms(), -1);
    // A budget of 3 ms holds one phase of 1 ms (the clock is read before and after it and once
    // for the budget); the whole time is spent.
    t.world.ai_budget = 3;
    m.run_phases();
    EXPECT_EQ(m.phase(), 1);
    EXPECT_EQ(m.last_phase_ms(), 1);
    EXPECT_EQ(t.world.ai_budget, 0);
    EXPECT_EQ(m.step_calls(step_setup_land_groups), 1);
    // A large budget runs to phase 23, which ends the call.
    t.world.ai_budget = 1000;
    m.placement_pending = 1;
    m.run_phases();
    EXPECT_EQ(m.phase(), 0);
    EXPECT_GT(t.world.ai_budget, 900);
    EXPECT_EQ(m.step_calls(step_setup_land_groups), 1);
    EXPECT_EQ(m.step_calls(step_setup_air_groups), 1);
    EXPECT_EQ(m.step_calls(step_evaluate_civilians), 1);
    EXPECT_EQ(m.step_calls(step_task_civilians), 0);    // not in the first 5000 ms
    EXPECT_EQ(m.step_calls(step_setup_boat_groups), 0); // no boats
    EXPECT_EQ(m.step_calls(step_fill_land_groups), 0);  // no boats, soldiers or traders
    EXPECT_EQ(m.step_calls(step_fill_air_groups), 0);
    EXPECT_EQ(m.step_calls(step_help_build), 0); // not in the first 90000 ms, nothing explored
    EXPECT_EQ(m.step_calls(step_pending_placement), 1);
    EXPECT_EQ(m.placement_pending, 0);
    EXPECT_EQ(m.step_calls(step_town_defence), 1);
    EXPECT_EQ(m.step_calls(step_civilian_upkeep), 1);
    EXPECT_EQ(m.step_calls(step_gather_defence), 0);
    EXPECT_EQ(m.average_phase_ms(), 1); // 23 phases timed: the first 20 averaged
    // The next call starts a new cycle; later phases run once time has passed.
    t.world.world_time = 100000;
    t.world.ai_budget = 1000;
    m.run_phases();
    EXPECT_EQ(m.step_calls(step_setup_land_groups), 2);
    EXPECT_EQ(m.step_calls(step_task_civilians), 1);
    EXPECT_EQ(m.step_calls(step_help_build), 1);
    EXPECT_EQ(m.step_calls(step_new_build), 1);
}

// A group deleted during the upkeep does not stop the walk: the next one is still updated, none
// twice; the trace shows the deletion with action -1.
TEST(MorakTacAIModule, GroupUpkeepSurvivesADeletionAndTracesIt) {
    Town t;
    ASSERT_TRUE(t.ready);
    std::vector<std::string> trace;
    t.world.ai_shared.trace = [&](int p, const char* line) {
        trace.push_back(std::to_string(p) + " " + line);
    };
    MORAK_TacAIModule& m = t.player(1)->playerAI->tactical;
    const std::vector<int32_t> civilians = m.civilians().items();
    ASSERT_EQ(civilians.size(), 3u);
    AIGroup* a = m.create_group(group_land_attack);
    a->add_unit(civilians[0], 0);
    a->add_unit(99999, 0); // a gone member leaves at the update
    a->action = action_attack;
    a->retreat_size = 1;
    AIGroup* b = m.create_group(group_land_explore);
    b->add_unit(civilians[1], 0);
    b->add_unit(civilians[2], 0);
    b->group_flags = 0;
    t.sent();
    EXPECT_EQ(m.land_attack_unit_count(), 2);
    EXPECT_EQ(m.land_explorer_count(), 2);
    EXPECT_EQ(t.fact("attack-soldier-count", {4, 2}), 1); // equal to 2
    m.update_groups();
    // The attack group, down to one member whose gather point is on its ground, went home.
    EXPECT_EQ(m.group_count(), 1);
    EXPECT_EQ(m.group_at(0)->id, 1);
    EXPECT_EQ(m.group_at(0)->group_flags & AIGroup::flag_all_idle, AIGroup::flag_all_idle);
    const VOK_Static_Object* c1 = t.world.get_object(civilians[1]);
    const VOK_Static_Object* c2 = t.world.get_object(civilians[2]);
    EXPECT_FLOAT_EQ(m.group_at(0)->centre[0], (c1->x + c2->x) / 2);
    EXPECT_EQ(count_type(t.sent(), command_type_task), 1);
    EXPECT_EQ(trace,
              (std::vector<std::string>{"1 group 0 100 0 0", "1 group 1 101 0 0", "1 group 0 100 -1 1"}));
    // Removing the last member of a group deletes it.
    m.remove_unit(civilians[1]);
    EXPECT_EQ(m.group_count(), 1);
    m.remove_unit(civilians[2]);
    EXPECT_EQ(m.group_count(), 0);
    EXPECT_EQ(m.civilian_count(), 1);
}

// Task ids judged by the commands they make.
TEST(MorakTacAIModule, GroupTasksSendTheirCommands) {
    Town t;
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = t.player(1)->playerAI->tactical;
    const std::vector<int32_t> civilians = m.civilians().items();
    AIGroup* g = m.create_group(group_land_attack);
    for (int32_t id : civilians)
        g->add_unit(id, 0);
    t.sent();
    EXPECT_EQ(g->task(m, 1, 0), 1);
    std::vector<Record> r = t.sent();
    ASSERT_EQ(count_type(r, command_type_stop), 1);
    EXPECT_EQ(r[0][1], 3); // three ids
    // An attack with 300 waypoints sends one waypoint command of 255 points, then the task.
    g->target_id = t.centre_id;
    for (int i = 0; i < 300; ++i)
        g->waypoints.add_point({static_cast<float>(i), 0.0f, -5.0f});
    EXPECT_EQ(g->task(m, 2, 0), 1);
    r = t.sent();
    ASSERT_EQ(count_type(r, command_type_group_waypoints), 1);
    ASSERT_EQ(count_type(r, command_type_task), 1);
    EXPECT_EQ(g->waypoints.point_count(), 0);
    EXPECT_EQ(g->task_active, 1);
    // Gather: the retry count climbs to 255 and stays; another task resets it.
    g->gather_position[0] = 30.0f, g->gather_position[1] = 30.0f;
    m.set_strategic_number(sn_attack_group_gather_spacing, 2);
    for (int i = 0; i < 300; ++i)
        g->task(m, 7, 0);
    EXPECT_EQ(g->retry_count, 255);
    t.world.command_processor->flush_unit_ai_orders();
    EXPECT_GE(count_type(t.sent(), command_type_unit_ai_order), 1);
    EXPECT_EQ(g->task(m, 99, 0), 0);
    EXPECT_EQ(g->retry_count, 0);
    EXPECT_TRUE(t.sent().empty());
    // A random move draws twice and sends one task to a point in the map.
    g->random_move_centre[0] = 0.0f, g->random_move_centre[2] = 0.0f;
    EXPECT_EQ(g->task(m, 18, 0), 1);
    EXPECT_EQ(count_type(t.sent(), command_type_task), 1);
}

// Difficulty scaling by level and game kind, the switch-off, the limits and the side effects.
TEST(MorakTacAIModule, StrategicNumbersScaleAndHoldTheirLimits) {
    Town t;
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = t.player(1)->playerAI->tactical;
    struct Case {
        int level, game_type, number, value, stored;
    } cases[] = {
        {4, 0, sn_maximum_attack_group_size, 10, 2},
        {3, 0, sn_maximum_attack_group_size, 1, 1},
        {2, 0, sn_initial_attack_delay, 100, 340},
        {2, 3, sn_initial_attack_delay, 100, 700},
        {4, 4, sn_initial_attack_delay, 100, 1900},
        {3, 0, sn_initial_attack_delay, 100, 1000},
        {1, 0, 19, 10, 10},
        {1, 3, 19, 10, 8},
        {1, 3, 223, 10, 10},
        {2, 0, 36, 10, 6},
        {3, 0, 227, 10, 5},
        {0, 0, sn_enemy_sighted_response_distance, 80, 50},
        {4, 0, sn_maximum_attack_group_size, 0, 0},
        {4, 0, sn_maximum_attack_group_size, -4, -4},
        {9, 0, sn_maximum_attack_group_size, 10, 10},
        {0, 0, 230, 45, 30},
        {0, 0, 204, 12, 8},
        {0, 0, 43, 5, 1},
        {0, 0, 44, 0, 0},
        {0, 0, 117, -5, 0},
        {0, 0, 120, 130, 100},
        {0, 0, 157, 101, 100},
        {4, 0, sn_initial_attack_delay, INT32_MAX - 5, INT32_MAX},
        {0, 0, 242, 5, -1},
    };
    for (const Case& c : cases) {
        t.world.difficulty = c.level;
        t.world.game_type = static_cast<uint8_t>(c.game_type);
        m.set_strategic_number(c.number, c.value);
        EXPECT_EQ(m.get_strategic_number(c.number), c.stored) << c.level << " " << c.number << " " << c.value;
    }
    EXPECT_EQ(m.get_strategic_number(-1), -1);
    t.world.difficulty = 4;
    m.set_strategic_number(sn_do_not_scale_for_difficulty_level, 1);
    m.set_strategic_number(sn_maximum_attack_group_size, 10);
    EXPECT_EQ(m.get_strategic_number(sn_maximum_attack_group_size), 10);

    // Growth: the sizes grow by their steps, a negative result is 0, the minimum at most the maximum;
    // sums saturate.
    m.set_strategic_number(sn_scale_maximum_attack_group_size, 5);
    m.set_strategic_number(sn_minimum_attack_group_size, 8);
    m.set_strategic_number(sn_scale_minimum_attack_group_size, 20);
    t.world.world_time = 4000;
    m.scale_attack_group_sizes();
    EXPECT_EQ(m.get_strategic_number(sn_maximum_attack_group_size), 15);
    EXPECT_EQ(m.get_strategic_number(sn_minimum_attack_group_size), 15);
    m.set_strategic_number(sn_scale_maximum_attack_group_size, INT32_MAX);
    m.scale_attack_group_sizes();
    EXPECT_EQ(m.get_strategic_number(sn_maximum_attack_group_size), INT32_MAX);
    m.set_strategic_number(sn_scale_maximum_attack_group_size, INT32_MIN);
    m.scale_attack_group_sizes();
    EXPECT_EQ(m.get_strategic_number(sn_maximum_attack_group_size), 0);
    EXPECT_EQ(m.get_strategic_number(sn_minimum_attack_group_size), 0);
    // The update's period in minutes: a frequency that would overflow 32 bits never scales.
    m.set_strategic_number(sn_scale_maximum_attack_group_size, 1);
    m.set_strategic_number(sn_scaling_frequency, INT32_MAX);
    t.world.world_time = 4001 + 3600000;
    t.world.ai_budget = 0;
    m.update();
    EXPECT_EQ(m.get_strategic_number(sn_maximum_attack_group_size), 0);
    m.set_strategic_number(sn_scaling_frequency, 1);
    m.update();
    EXPECT_EQ(m.get_strategic_number(sn_maximum_attack_group_size), 1);

    // The start grant: food and metal, not the zero nova nor the unset carbon.
    t.sent();
    m.set_strategic_number(138, 100);
    m.set_strategic_number(139, 0);
    m.set_strategic_number(140, -5);
    m.set_strategic_number(141, -1);
    m.grant_start_resources();
    EXPECT_EQ(count_type(t.sent(), command_type_add_attribute), 2);

    // The initial attack delay by its type.
    for (int type : {0, 1, 2}) {
        MORAK_TacAIModule d;
        d.set_strategic_number(sn_initial_attack_delay_type, type);
        d.note_attack_delay_event(type == 1 ? 2 : 1);
        EXPECT_EQ(d.attack_delay_passed(), type == 0 ? 1 : 0) << type;
        d.note_attack_delay_event(type == 1 ? 1 : 2);
        EXPECT_EQ(d.attack_delay_passed(), 1) << type;
    }
}

// Categories by class and the water flag; the gather point; detasking; moving a unit aside.
TEST(MorakTacAIModule, UnitsJoinTheirCategoriesAndLeaveThem) {
    Town t;
    ASSERT_TRUE(t.ready);
    MORAK_Player* me = t.player(1);
    MORAK_TacAIModule& m = me->playerAI->tactical;
    auto type = [&](int16_t id, int16_t object_class, uint32_t abilities) {
        auto u = objects_test::zero_type<MORAK_Master_Combat_Object>(id, 70, 25);
        u->object_class = object_class;
        u->abilities = abilities;
        u->size_x = u->size_y = 0.25f;
        me->master_types[static_cast<size_t>(id)] = std::move(u);
    };
    type(500, 12, 2); // trade boat
    type(501, 12, 0); // land unit of the trade boats' class
    type(502, 36, 2); // a soldier whatever its flags
    type(503, 43, 0); // air attack
    type(504, 62, 0); // air explore
    type(505, 59, 0); // air transport
    type(506, 17, 2); // transport boat
    type(507, 45, 0); // land trader
    auto make = [&](int16_t id) { return me->make_object(id, 20.0f, 20.0f, 0.0f, 1); };
    VOK_Static_Object* trade = make(500);
    make(501);
    VOK_Static_Object* soldier = make(502);
    make(503);
    make(504);
    make(505);
    make(506);
    make(507);
    EXPECT_EQ(m.boats().items(), (std::vector<int32_t>{trade->id, m.transport_boats().get(0)}));
    EXPECT_EQ(m.trade_boats().count(), 1);
    EXPECT_EQ(m.soldier_count(), 1);
    EXPECT_EQ(m.soldiers().get(0), soldier->id);
    EXPECT_EQ(m.air_unit_count(), 3);
    EXPECT_EQ(m.air_combat_count(), 2);
    EXPECT_EQ(m.air_transports().count(), 1);
    EXPECT_EQ(m.land_traders().count(), 1);
    EXPECT_EQ(m.war_boat_count(), 0);
    m.add_unit(soldier); // once only
    EXPECT_EQ(m.soldier_count(), 1);
    m.remove_unit(trade->id);
    EXPECT_EQ(m.boats().count(), 1);
    EXPECT_EQ(m.trade_boats().count(), 0);

    // The gather point: the main building's place; a barracks-like building near it by the town size.
    VOK_Static_Object* home = t.world.get_object(t.centre_id);
    me->master_types[command_centre]->object_class = 18;
    m.add_unit(home);
    EXPECT_EQ(m.gather_point()[0], home->x);
    auto building = [&](int16_t id) {
        auto b = building_test::building_type(id, 18, 1.0f, 10, 100);
        me->master_types[static_cast<size_t>(id)] = std::move(b);
    };
    building(104);
    VOK_Static_Object* near_one = me->make_object(104, 16.5f, 10.5f, 0.0f, 1);
    ASSERT_NE(near_one, nullptr);
    const float d = near_one->distance_to(home);
    m.set_strategic_number(sn_maximum_town_size, static_cast<int>(d));
    m.add_unit(near_one);
    EXPECT_EQ(m.gather_point()[0], home->x);
    m.set_strategic_number(sn_maximum_town_size, static_cast<int>(d) + 1);
    m.add_unit(near_one);
    EXPECT_EQ(m.gather_point()[0], near_one->x);

    // Detasking a gathering civilian lowers its resource's count before its entry goes; a stop.
    const int32_t worker_id = m.civilians().get(0);
    VOK_Static_Object* w = t.world.get_object(worker_id);
    ASSERT_TRUE(w && w->get_unit_ai());
    m.add_gatherer(worker_id, 1);
    m.add_explorer(worker_id);
    EXPECT_EQ(m.gatherers_by_resource(1), 1);
    w->get_unit_ai()->set_activity(613);
    t.sent();
    m.detask_unit(worker_id);
    EXPECT_EQ(m.gatherers_by_resource(1), 0);
    EXPECT_EQ(m.gatherer_count(), 0);
    EXPECT_EQ(m.explorer_count(), 0);
    EXPECT_EQ(count_type(t.sent(), command_type_stop), 1);
    // A building gets no stop (it would cancel its queue); -1 does nothing.
    m.detask_unit(near_one->id);
    m.detask_unit(-1);
    EXPECT_TRUE(t.sent().empty());

    // Moving aside: an idle unit gets a move to the nearest free point; a busy one nothing.
    w->get_unit_ai()->set_activity(-1);
    EXPECT_EQ(m.move_unit_beside_area(worker_id, 8.0f, 12.0f, 12.0f, 16.0f), 1);
    t.world.command_processor->flush_unit_ai_orders();
    EXPECT_EQ(count_type(t.sent(), command_type_unit_ai_order), 1);
    w->get_unit_ai()->set_activity(602);
    EXPECT_EQ(m.move_unit_beside_area(worker_id, 8.0f, 12.0f, 12.0f, 16.0f), 0);

    // Target and friendly players: the own number first.
    m.choose_target_players();
    EXPECT_EQ(m.target_players().count(), 1);
    EXPECT_EQ(m.friendly_players().get(0), 1);
    EXPECT_EQ(m.allies_hold_all_relics(), 0); // no relics on the map
}

// The civilians' distribution: one explores; two split by the caps; three or more by the share of
// explorers, the total with the explore groups, the caps, and the exploration done. Wanted numbers
// stay within 0..civilians.
TEST(MorakTacAIModule, CivilianDistributionFollowsTheNumbers) {
    Town t;
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = t.player(1)->playerAI->tactical;
    const std::vector<int32_t> all = m.civilians().items();
    ASSERT_EQ(all.size(), 3u);
    struct Case {
        int civilians, percent, cap_explorers, cap_gatherers, total, explored, required, minimum, half;
        int explorers, gatherers;
    } cases[] = {
        {1, 0, -1, -1, 10, 0, 100, 0, 100, 1, 0},
        {2, 0, -1, -1, 10, 0, 100, 0, 100, 1, 1},
        {2, 0, 0, 0, 10, 0, 100, 0, 100, 0, 0},
        {3, 50, -1, -1, 10, 0, 100, 0, 100, 2, 1},  // the ceiling of 1.5
        {3, 50, 1, -1, 10, 0, 100, 0, 100, 1, 2},   // the explorers' cap
        {3, 50, -1, 1, 10, 0, 100, 0, 100, 2, 1},   // the gatherers' cap
        {3, 100, -1, -1, 10, 60, 50, 1, 100, 1, 2}, // exploration done, enough enemies known
        {3, 100, -1, -1, 10, 60, 90, 1, 50, 1, 2},  // half the exploration: halved
        {3, 100, -1, -1, -5, 0, 100, 0, 100, 0, 3}, // a total below zero: no explorers, not fewer
        {3, 100, 5, 9, 10, 0, 100, 0, 100, 3, 0},
    };
    for (const Case& c : cases) {
        for (int32_t id : all)
            m.remove_unit(id);
        for (int i = 0; i < c.civilians; ++i)
            m.add_unit(t.world.get_object(all[static_cast<size_t>(i)]));
        m.set_strategic_number(sn_percent_civilian_explorers, c.percent);
        m.set_strategic_number(sn_cap_civilian_explorers, c.cap_explorers);
        m.set_strategic_number(sn_cap_civilian_gatherers, c.cap_gatherers);
        m.set_strategic_number(sn_total_number_explorers, c.total);
        m.set_strategic_number(sn_percent_exploration_required, c.required);
        m.set_strategic_number(sn_number_enemy_objects_required, -1); // any known count is more
        m.set_strategic_number(sn_minimum_civilian_explorers, c.minimum);
        m.set_strategic_number(sn_percent_half_exploration, c.half);
        t.player(1)->explored_fraction = static_cast<float>(c.explored) / 100.0f;
        m.evaluate_civilians();
        EXPECT_EQ(m.wanted_explorers(), c.explorers) << c.civilians << " " << c.percent << " " << c.total;
        EXPECT_EQ(m.wanted_gatherers(), c.gatherers) << c.civilians << " " << c.percent << " " << c.total;
    }
    // The purge: two lost civilians next to each other both leave in one pass.
    for (int i = 0; i < 3; ++i)
        if (m.civilian_count() < 3) m.add_unit(t.world.get_object(all[static_cast<size_t>(i)]));
    t.world.get_object(m.civilians().get(0))->hit_points = 0.5f;
    t.world.get_object(m.civilians().get(1))->hit_points = 0.0f;
    m.purge_lost_units();
    EXPECT_EQ(m.civilian_count(), 1);
}

// Extra targets that became an ally's send the group to seek anew from its centre; the assembled
// test by the gather spacing (transports always assembled); stragglers split off into a new group.
TEST(MorakTacAIModule, GroupTargetsAssemblyAndStragglers) {
    Town t(3);
    ASSERT_TRUE(t.ready);
    MORAK_TacAIModule& m = t.player(1)->playerAI->tactical;
    const std::vector<int32_t> civilians = m.civilians().items();
    AIGroup* g = m.create_group(group_land_explore);
    for (int32_t id : civilians)
        g->add_unit(id, 0);
    // Player 3 is a mutual ally: its object leaves the extra targets.
    VOK_Static_Object* allied = Town::finished(t.player(3), house, 30, 30);
    VOK_Static_Object* enemy = Town::finished(t.player(2), house, 34, 30);
    ASSERT_TRUE(allied && enemy);
    EXPECT_EQ(g->add_target(enemy->id), 1);
    EXPECT_EQ(g->add_target(allied->id), 1);
    for (int i = 2; i < 19; ++i)
        EXPECT_EQ(g->add_target(enemy->id), 1);
    EXPECT_EQ(g->add_target(enemy->id), 0); // 19 of 20 slots
    g->action = action_idle;
    g->target_id = enemy->id;
    ASSERT_EQ(g->update(m), 1);
    EXPECT_EQ(g->action, action_attack);
    EXPECT_EQ(g->target_id, -1);
    EXPECT_EQ(g->extra_target_count, 0);
    EXPECT_EQ(g->target_at(0), enemy->id); // the list closed up
    EXPECT_EQ(g->target_at(18), -1);
    EXPECT_FLOAT_EQ(g->gather_position[0], g->centre[0]);
    EXPECT_FLOAT_EQ(g->gather_position[1], g->centre[2]);

    // Assembled: every member within the spacing of the gather point.
    m.set_strategic_number(sn_attack_group_gather_spacing, 100);
    EXPECT_EQ(g->is_assembled(m), 1);
    m.set_strategic_number(sn_attack_group_gather_spacing, 0);
    g->gather_position[0] = 39.0f, g->gather_position[1] = 39.0f;
    EXPECT_EQ(g->is_assembled(m), 0);
    g->group_type = group_boat_transport;
    EXPECT_EQ(g->is_assembled(m), 1);

    // Three members outside any container go to a new group, stopped, idle, wanted size 3.
    t.sent();
    g->group_flags = AIGroup::flag_attack_now;
    EXPECT_EQ(g->split_stragglers(&m), 1);
    ASSERT_EQ(m.group_count(), 2);
    EXPECT_EQ(m.group_at(0)->unit_count, 0);
    const AIGroup* split = m.group_at(1);
    EXPECT_EQ(split->unit_count, 3);
    EXPECT_EQ(split->wanted_size, 3);
    EXPECT_EQ(split->action, action_idle);
    EXPECT_EQ(split->group_type, group_boat_transport);
    EXPECT_EQ(split->group_flags, AIGroup::flag_attack_now);
    EXPECT_EQ(count_type(t.sent(), command_type_stop), 3);
    EXPECT_EQ(AIGroup().split_stragglers(nullptr), 0);
}
