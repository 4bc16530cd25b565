// The tactical module's groups on the small town: how many groups the set-up phases make from the
// strategic numbers, how the filling phases give them units, the locked groups of "attack-now" and
// the ring's searches.
#include "Game/ai/morak_tac_ai_module.h"

#include "Engine/world/command.h"
#include "Game/ai/ai_town_test_support.h"
#include "Game/ai/morak_player_ai.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ai_town_test;

namespace {

constexpr int16_t infantry = 600, scout = 601, boat = 602, fisher = 603, carrier = 604, flyer = 605,
                  air_scout = 606, air_carrier = 607, siege = 608;

// Player 1's town with soldier, boat and air types (speed 1 tile a second), every strategic number
// taken as written (no difficulty adjustment).
struct Army {
    Town t;
    MORAK_Player* me = nullptr;
    MORAK_TacAIModule* m = nullptr;
    explicit Army(int difficulty = 2) {
        t.world.difficulty = difficulty;
        me = t.player(1);
        if (!t.ready || !me) return;
        m = &me->playerAI->tactical;
        m->set_strategic_number(sn_do_not_scale_for_difficulty_level, 1);
        auto type = [&](int16_t id, int16_t object_class, uint32_t abilities) {
            auto u = objects_test::zero_type<MORAK_Master_Combat_Object>(id, 70, 25);
            u->object_class = object_class;
            u->abilities = abilities;
            u->size_x = u->size_y = 0.25f;
            u->speed = 1.0f;
            me->master_types[static_cast<size_t>(id)] = std::move(u);
        };
        type(infantry, 32, 0);
        type(scout, 47, 0);
        type(siege, 51, 0);
        type(boat, 13, 2);
        type(fisher, 14, 2);
        type(carrier, 17, 2);
        type(flyer, 43, 0);
        type(air_scout, 48, 0);
        type(air_carrier, 59, 0);
        t.sent();
    }
    std::vector<int32_t> make(int16_t type, int count, float x = 25.0f, float y = 25.0f) {
        std::vector<int32_t> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(me->make_object(type, x + static_cast<float>(i % 4), y + static_cast<float>(i / 4), 0.0f, 1)->id);
        return ids;
    }
    void set(std::initializer_list<std::pair<int, int32_t>> numbers) {
        for (const auto& [n, v] : numbers)
            m->set_strategic_number(n, v);
    }
    std::vector<const AIGroup*> of_type(int32_t type) const {
        std::vector<const AIGroup*> out;
        for (int i = 0; i < m->group_count(); ++i)
            if (m->group_at(i)->group_type == type) out.push_back(m->group_at(i));
        return out;
    }
};

// Strategic numbers by index, as the rule scripts name them.
enum : int {
    number_attack_groups = 36,
    number_air_attack_groups = 40,
    number_explore_groups = 42,
    minimum_explore_size = 43,
    minimum_air_attack_size = 17,
    maximum_air_attack_size = 27,
    number_boat_attack_groups = 58,
    minimum_boat_attack_size = 59,
    number_boat_explore_groups = 61,
    minimum_boat_explore_size = 62,
    transport_escorts = 66,
    size_randomness = 98,
    percent_attack_soldiers = 227,
    form_distance = 230,
};

} // namespace

// The land set-up: explore groups first, attack groups from the soldiers left, random sizes within
// the minimum and maximum; sizes of 0 or below count as 1 and group counts below 0 as 0.
TEST(MorakTacAIGroups, LandSetUpCountsGroupsFromTheNumbers) {
    struct Row {
        int32_t soldiers, explore_groups, explore_size, attack_groups, attack_min, attack_max;
        int explore_made, attack_made;
    };
    const Row rows[] = {
        {12, 2, 1, 5, 4, 8, 2, 3},   // ceil(10 / 4) = 3
        {12, 2, 1, 2, 4, 8, 2, 2},   // held to the number of groups
        {3, 5, 1, 5, 4, 8, 3, 0},    // every soldier explores
        {4, 1, 1, 9, 0, 8, 1, 3},    // a minimum of 0 counts as 1
        {4, -1, 1, -3, 2, 8, 0, 0},  // negative numbers of groups make none
        {4, 1, -5, 9, 2, 8, 1, 2},   // a negative explore size counts as 1
        {0, 2, 1, 5, 4, 8, 0, 0},    // no soldiers, no groups
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("soldiers " + std::to_string(r.soldiers) + " attack min " + std::to_string(r.attack_min));
        Army a;
        ASSERT_NE(a.m, nullptr);
        a.make(infantry, r.soldiers);
        a.set({{number_explore_groups, r.explore_groups},
               {minimum_explore_size, r.explore_size},
               {number_attack_groups, r.attack_groups},
               {sn_minimum_attack_group_size, r.attack_min},
               {sn_maximum_attack_group_size, r.attack_max},
               {size_randomness, 3}});
        a.m->setup_land_groups();
        EXPECT_EQ(a.of_type(group_land_explore).size(), static_cast<size_t>(r.explore_made));
        const auto attack = a.of_type(group_land_attack);
        ASSERT_EQ(attack.size(), static_cast<size_t>(r.attack_made));
        for (const AIGroup* g : attack) {
            EXPECT_GE(g->wanted_size, std::max(r.attack_min, 1));
            EXPECT_LE(g->wanted_size, std::min(std::max(r.attack_min, 1) + 3, r.attack_max));
            EXPECT_EQ(g->action, action_idle);
            EXPECT_EQ(g->target_id, -1);
        }
        // Made again, nothing changes: the counts are met (the empty groups are made anew).
        const int32_t before = a.m->group_count();
        a.m->setup_land_groups();
        EXPECT_EQ(a.m->group_count(), before);
    }
}

// Surplus groups go, unless the first attack group is locked; explore groups with no action go first.
TEST(MorakTacAIGroups, SurplusGroupsAreDeletedUnlessLocked) {
    Army a;
    ASSERT_NE(a.m, nullptr);
    const std::vector<int32_t> soldiers = a.make(infantry, 8);
    a.set({{number_explore_groups, 2}, {minimum_explore_size, 1}, {number_attack_groups, 3},
           {sn_minimum_attack_group_size, 2}, {sn_maximum_attack_group_size, 2}, {size_randomness, 0}});
    a.m->setup_land_groups();
    ASSERT_EQ(a.of_type(group_land_attack).size(), 3u);
    // Members keep the groups from being deleted as empty.
    for (int i = 0; i < a.m->group_count(); ++i)
        a.m->group_at(i)->add_unit(soldiers[static_cast<size_t>(i)], 0);
    a.m->group_at(1)->action = action_none; // the second explore group
    const int32_t second_explore = a.m->group_at(1)->id;
    AIGroup* first_attack = a.m->find_group(-1, group_land_attack, -1, -1);
    first_attack->group_flags |= AIGroup::flag_attack_now;
    a.set({{number_explore_groups, 1}, {number_attack_groups, 1}});
    a.m->setup_land_groups();
    ASSERT_EQ(a.of_type(group_land_explore).size(), 1u);
    EXPECT_EQ(a.m->find_group(second_explore), nullptr);
    EXPECT_EQ(a.of_type(group_land_attack).size(), 3u); // the locked first group stops the deletion
    first_attack->group_flags = 0;
    a.m->setup_land_groups();
    EXPECT_EQ(a.of_type(group_land_attack).size(), 1u);
    // A group that lost its units goes at the next set-up; a lost soldier empties its group at once.
    a.m->remove_unit(soldiers[0]);
    EXPECT_EQ(a.of_type(group_land_explore).size(), 0u);
}

// The land fill: a one-unit explore group takes a scout first; attack groups take a cluster of
// ungrouped soldiers up to their size; locked groups are not filled; class 51 never joins.
TEST(MorakTacAIGroups, FillingGivesGroupsTheirUnits) {
    Army a;
    ASSERT_NE(a.m, nullptr);
    const std::vector<int32_t> soldiers = a.make(infantry, 6);
    const std::vector<int32_t> scouts = a.make(scout, 1, 30.0f, 30.0f);
    const std::vector<int32_t> sieges = a.make(siege, 2);
    a.set({{number_explore_groups, 1}, {minimum_explore_size, 1}, {number_attack_groups, 2},
           {sn_minimum_attack_group_size, 4}, {sn_maximum_attack_group_size, 4}, {size_randomness, 0},
           {form_distance, 10}});
    EXPECT_EQ(a.m->collect_ungrouped_soldiers(), 7); // the class-51 units stay out
    a.m->setup_land_groups();
    a.m->fill_land_groups();
    const auto explore = a.of_type(group_land_explore);
    ASSERT_EQ(explore.size(), 1u);
    EXPECT_EQ(explore[0]->unit_count, 1);
    EXPECT_EQ(explore[0]->units[0], scouts[0]);
    const auto attack = a.of_type(group_land_attack);
    ASSERT_EQ(attack.size(), 2u);
    EXPECT_EQ(attack[0]->unit_count, 4);
    EXPECT_EQ(attack[1]->unit_count, 2);
    for (int32_t id : soldiers)
        EXPECT_EQ(a.m->is_unit_grouped(id), 1);
    for (int32_t id : sieges)
        EXPECT_EQ(a.m->is_unit_grouped(id), 0);
    // A locked group short of units shrinks its wanted size to what it has.
    AIGroup* locked = a.m->find_group(attack[1]->id);
    locked->group_flags |= AIGroup::flag_attack_now;
    a.make(infantry, 3);
    a.m->fill_land_groups();
    EXPECT_EQ(locked->unit_count, 2);
    EXPECT_EQ(locked->wanted_size, 2);
    // The gather position follows the first member of an idle group.
    const VOK_Static_Object* first = a.t.world.get_object(attack[0]->units[0]);
    EXPECT_FLOAT_EQ(attack[0]->gather_position[0], first->x);
    EXPECT_FLOAT_EQ(attack[0]->gather_position[1], first->y);
    // A frozen-in-place or too slow unit does not fit an explore group.
    EXPECT_EQ(a.m->unit_fits_group(scouts[0]), 1);
    a.me->master_types[scout]->spare_byte_3 = 1;
    EXPECT_EQ(a.m->unit_fits_group(scouts[0]), 0);
    EXPECT_EQ(a.m->unit_fits_group(99999), 0);
}

// "attack-now": ceil(50 % of 5) = 3 ungrouped soldiers stopped and put in locked attack groups whose
// size is their own; at an easy level the group retreats at half its size.
TEST(MorakTacAIGroups, AttackNowMakesLockedGroups) {
    for (int difficulty : {2, 3}) {
        Army a(difficulty);
        ASSERT_NE(a.m, nullptr);
        std::vector<std::string> trace;
        a.t.world.ai_shared.trace = [&](int p, const char* line) {
            trace.push_back(std::to_string(p) + " " + line);
        };
        const std::vector<int32_t> soldiers = a.make(infantry, 5);
        a.set({{percent_attack_soldiers, 50}, {form_distance, 10}});
        a.m->attack_now();
        const auto attack = a.of_type(group_land_attack);
        ASSERT_EQ(attack.size(), 1u);
        const AIGroup* g = attack[0];
        EXPECT_EQ(g->unit_count, 3);
        EXPECT_EQ(g->wanted_size, 3);
        EXPECT_EQ(g->has_flag(3), 1);
        EXPECT_EQ(g->action, action_idle);
        EXPECT_EQ(g->retreat_size, difficulty > 2 ? 1 : -1);
        const std::vector<Record> sent = a.t.sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0][0], command_type_stop);
        EXPECT_EQ(sent[0][1], 3); // three ids
        EXPECT_EQ(trace.back(), "1 group 0 100 1 3");
        // Again: the two soldiers left give ceil(1) = 1 more; with no soldier left, nothing.
        a.m->attack_now();
        EXPECT_EQ(a.m->land_attack_unit_count(), 4);
        a.m->attack_now();
        a.m->attack_now();
        EXPECT_EQ(a.m->land_attack_unit_count(), 5);
        EXPECT_EQ(a.of_type(group_land_attack).size(), 3u);
    }
}

// Boats: attack groups first, explore groups from what is left; one group for each fishing boat and
// transport; the attack group takes the boats nearest its gather position.
TEST(MorakTacAIGroups, BoatGroupsAreCountedAndFilled) {
    Army a;
    ASSERT_NE(a.m, nullptr);
    const std::vector<int32_t> near = a.make(boat, 4, 5.0f, 5.0f);
    const std::vector<int32_t> far = a.make(boat, 4, 30.0f, 30.0f);
    const std::vector<int32_t> fishers = a.make(fisher, 1);
    const std::vector<int32_t> carriers = a.make(carrier, 1);
    a.set({{number_boat_attack_groups, 1}, {minimum_boat_attack_size, 5}, {number_boat_explore_groups, 5},
           {minimum_boat_explore_size, 2}, {transport_escorts, 2}});
    a.m->setup_boat_groups();
    ASSERT_EQ(a.of_type(group_boat_attack).size(), 1u);
    EXPECT_EQ(a.of_type(group_boat_explore).size(), 2u); // ceil(3 / 2)
    ASSERT_EQ(a.of_type(group_boat_fish).size(), 1u);
    EXPECT_EQ(a.of_type(group_boat_fish)[0]->units[0], fishers[0]);
    ASSERT_EQ(a.of_type(group_boat_transport).size(), 1u);
    EXPECT_EQ(a.of_type(group_boat_transport)[0]->wanted_size, 3);
    // The attack group gathers by the near boats; the first boat joins with all others open.
    AIGroup* attack = a.m->find_group(-1, group_boat_attack, -1, -1);
    attack->gather_position[0] = attack->gather_position[1] = 5.0f;
    a.m->fill_boat_groups();
    EXPECT_EQ(attack->unit_count, 5);
    for (int32_t id : near)
        EXPECT_TRUE(attack->has_unit(id));
    const auto explore = a.of_type(group_boat_explore);
    EXPECT_EQ(explore[0]->unit_count + explore[1]->unit_count, 3);
    EXPECT_EQ(a.m->boat_attack_unit_count(), 5);
    (void)far, (void)carriers;
}

// Air: transports get a group each; explore and attack groups as on land.
TEST(MorakTacAIGroups, AirGroupsAreCountedAndFilled) {
    Army a;
    ASSERT_NE(a.m, nullptr);
    a.make(flyer, 4);
    const std::vector<int32_t> scouts = a.make(air_scout, 1, 10.0f, 10.0f);
    a.make(air_carrier, 1);
    a.set({{number_explore_groups, 1}, {minimum_explore_size, 1}, {number_air_attack_groups, 3},
           {minimum_air_attack_size, 2}, {maximum_air_attack_size, 2}, {size_randomness, 0},
           {transport_escorts, -4}, {form_distance, 10}});
    a.m->setup_air_groups();
    ASSERT_EQ(a.of_type(group_air_transport).size(), 1u);
    EXPECT_EQ(a.of_type(group_air_transport)[0]->wanted_size, 1); // no escorts below 0
    EXPECT_EQ(a.of_type(group_air_explore).size(), 1u);
    EXPECT_EQ(a.of_type(group_air_attack).size(), 2u); // ceil(4 / 2)
    a.m->fill_air_groups();
    const AIGroup* explore = a.of_type(group_air_explore)[0];
    ASSERT_EQ(explore->unit_count, 1);
    EXPECT_EQ(explore->units[0], scouts[0]);
    EXPECT_FLOAT_EQ(explore->gather_position[0], 10.0f);
    EXPECT_EQ(a.m->air_attack_unit_count(), 4);
}

// The ring's searches: by fields, nearest within a distance, a ready group, deletion by type.
TEST(MorakTacAIGroups, GroupSearches) {
    Army a;
    ASSERT_NE(a.m, nullptr);
    const std::vector<int32_t> soldiers = a.make(infantry, 3, 20.0f, 20.0f);
    AIGroup* g0 = a.m->create_group(group_land_attack, 1);
    AIGroup* g1 = a.m->create_group(group_land_attack, 1);
    AIGroup* g2 = a.m->create_group(group_land_explore, 1);
    AIGroup* loose = a.m->create_group(group_boat_fish, 0);
    EXPECT_EQ(loose->id, -1);
    EXPECT_EQ(a.m->next_group_id(), 3);
    g0->gather_position[0] = 10.0f, g0->gather_position[1] = 10.0f;
    g1->gather_position[0] = 20.9f, g1->gather_position[1] = 20.9f;
    g2->gather_position[0] = 20.0f, g2->gather_position[1] = 20.0f;
    g1->action = action_attack;
    g1->target_id = 77;
    EXPECT_EQ(a.m->find_group(-1, group_land_attack, -1, -1), g0);
    EXPECT_EQ(a.m->find_group(-1, -1, action_attack, 77), g1);
    EXPECT_EQ(a.m->find_group(2, group_land_attack, -1, -1), nullptr);
    EXPECT_EQ(a.m->find_group(2, -1, -1, -1), g2);
    // Whole tiles: g1 and g2 both stand at distance 0 of (20.5, 20.5); the earlier wins.
    EXPECT_EQ(a.m->find_nearest_group(-1, -1, -1, 20.5f, 20.5f, -1), g1);
    EXPECT_EQ(a.m->find_nearest_group(group_land_attack, -1, -1, 12.0f, 12.0f, -1), g0);
    EXPECT_EQ(a.m->find_nearest_group(group_land_attack, -1, 2, 12.0f, 12.0f, -1), nullptr); // 2 tiles away
    EXPECT_EQ(a.m->find_nearest_group(group_land_attack, -1, 3, 12.0f, 12.0f, -1), g0);
    // A ready group: full, idle and assembled round its gather position; an empty one never is.
    for (int32_t id : soldiers)
        g2->add_unit(id, 0);
    g2->wanted_size = 3;
    // In a zone: only a group whose first unit stands in it.
    const int32_t zone = a.t.world.get_object(soldiers[0])->own_zone();
    EXPECT_EQ(a.m->find_nearest_group(-1, -1, -1, 10.0f, 10.0f, zone), g2);
    EXPECT_EQ(a.m->find_nearest_group(-1, -1, -1, 10.0f, 10.0f, zone + 1), nullptr);
    a.m->set_strategic_number(sn_attack_group_gather_spacing, 10);
    EXPECT_EQ(a.m->find_ready_group_near(-1, 50, 20.0f, 20.0f), nullptr); // not yet seen idle
    a.m->update_groups();
    EXPECT_EQ(a.m->find_ready_group_near(-1, 50, 20.0f, 20.0f), g2);
    EXPECT_EQ(a.m->find_ready_group_near(-1, 1, 40.0f, 40.0f), nullptr);
    EXPECT_EQ(a.m->find_ready_group_near(group_land_explore, -1, 40.0f, 40.0f), g2);
    g2->wanted_size = 4;
    EXPECT_EQ(a.m->find_ready_group_near(-1, 50, 20.0f, 20.0f), nullptr);
    EXPECT_EQ(a.m->delete_groups_of_type(group_land_attack), 1);
    EXPECT_EQ(a.m->group_count(), 2);
    a.m->delete_groups_of_type(-1);
    EXPECT_EQ(a.m->group_count(), 0);
    EXPECT_EQ(AIGroup().has_flag(5), 1);
    EXPECT_EQ(AIGroup().has_flag(32), 0);
    EXPECT_EQ(AIGroup().has_flag(-1), 0);
}
