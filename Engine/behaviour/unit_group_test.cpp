// The unit group: the split of a group order, the computer player's clusters, rings and attack
// places round a target, and the fight estimate.
#include "Engine/behaviour/formation_test_support.h"
#include "Engine/behaviour/unit_group.h"
#include "Engine/world/player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace formation_test;

namespace {

std::vector<int32_t> subgroup(const VOK_Unit_Group& g, int i) {
    const int32_t* ids = g.get_subgroup(i);
    return ids ? std::vector<int32_t>(ids, ids + g.get_subgroup_size(i)) : std::vector<int32_t>{};
}

std::vector<int32_t> loose(const VOK_Unit_Group& g) {
    std::vector<int32_t> ids;
    for (int i = 0; i < g.loose_count; ++i)
        ids.push_back(g.get_unit(i));
    return ids;
}

} // namespace

TEST(UnitGroup, ClustersAroundTheBestSeed) {
    Formation_World fw;
    std::vector<int32_t> ids;
    for (float x : {0.5f, 3.5f, 6.5f, 9.5f, 12.5f, 15.5f})
        ids.push_back(fw.add(type_body, x, 5.5f)->id);
    VOK_Unit_Group g(fw.w.get());
    g.build(ids.data(), 6, nullptr, 20.0f, 5.0f, 1);
    EXPECT_EQ(g.player, 1);
    ASSERT_EQ(g.subgroup_count, 1);
    EXPECT_EQ(subgroup(g, 0), (std::vector<int32_t>{ids[2], ids[0], ids[1], ids[3], ids[4]}));
    EXPECT_EQ(loose(g), std::vector<int32_t>{ids[5]});
    EXPECT_EQ(g.get_unit(1), -1);
    EXPECT_EQ(g.get_subgroup(1), nullptr);
}

TEST(UnitGroup, LooseUnitsFormationsAndSettings) {
    Formation_World fw;
    VOK_Player* p = fw.w->get_player(1);
    // A loose class goes alone; the others cluster.
    const int32_t horde = fw.add(type_horde, 5.5f, 5.5f)->id;
    const int32_t a = fw.add(type_body, 6.5f, 5.5f)->id, b = fw.add(type_ranged, 7.5f, 5.5f)->id;
    VOK_Unit_Group g(fw.w.get());
    const int32_t three[3] = {horde, a, b};
    g.build(three, 3, nullptr, 20.0f, 5.0f, 1);
    EXPECT_EQ(loose(g), std::vector<int32_t>{horde});
    EXPECT_EQ(subgroup(g, 0), (std::vector<int32_t>{a, b}));
    // Without group moves every unit is loose.
    p->group_moves_together = 0;
    g.build(three, 3, nullptr, 20.0f, 5.0f, 1);
    EXPECT_EQ(g.subgroup_count, 0);
    EXPECT_EQ(g.loose_count, 3);
    p->group_moves_together = 1;
    // A gone first unit does not drop the order.
    const int32_t gone_first[3] = {-1, a, b};
    g.build(gone_first, 3, nullptr, 20.0f, 5.0f, 1);
    EXPECT_EQ(g.player, 1);
    EXPECT_EQ(subgroup(g, 0), (std::vector<int32_t>{a, b}));
    // Members of one formation stay together, whatever their distance.
    const int32_t far = fw.add(type_body, 25.5f, 15.5f)->id;
    VOK_Formation* f = fw.formation();
    f->add_member(far, -1), f->add_member(b, -1);
    const int32_t mixed[3] = {a, b, far};
    g.build(mixed, 3, nullptr, 20.0f, 5.0f, 1);
    ASSERT_EQ(g.subgroup_count, 1);
    EXPECT_EQ(subgroup(g, 0), (std::vector<int32_t>{b, far}));
    EXPECT_EQ(loose(g), std::vector<int32_t>{a});
}

// An attack goes loose for units near the goal: the reach is setting c or the line of sight.
TEST(UnitGroup, UnitsNearTheGoalOfAnAttackGoAlone) {
    for (const float distance : {5.0f, 12.0f}) {
        Formation_World fw;
        Test_Unit* u = fw.add(type_body, 2.5f, 5.5f);
        Test_Unit* v = fw.add(type_body, 2.5f, 6.5f);
        u->master->line_of_sight = 8.0f;
        Test_Unit* target = fw.add(type_body, 2.5f + distance, 5.5f, 2);
        const int32_t ids[2] = {u->id, v->id};
        VOK_Unit_Group g(fw.w.get());
        g.build(ids, 2, target, target->x, target->y, 0);
        EXPECT_EQ(g.subgroup_count, distance < 10.0f ? 0 : 1) << distance;
        EXPECT_EQ(g.loose_count, distance < 10.0f ? 2 : 0) << distance;
    }
}

TEST(UnitGroup, ComputerClustersStopAtTheWantedNumber) {
    Formation_World fw;
    std::vector<int32_t> ids;
    for (int i = 0; i < 50; ++i)
        ids.push_back(
            fw.add(type_body, 1.5f + static_cast<float>((i % 5) * 6), 1.5f + static_cast<float>(i / 5 % 3))
                ->id);
    VOK_Unit_Group g(fw.w.get());
    g.build_clusters(ids.data(), 50, 10, 2.0f, 0, nullptr, nullptr);
    ASSERT_GE(g.subgroup_count, 1);
    int grouped = 0;
    for (int i = 0; i < g.subgroup_count; ++i)
        grouped += g.get_subgroup_size(i);
    EXPECT_GE(grouped, 10);
    EXPECT_LT(grouped - g.get_subgroup_size(g.subgroup_count - 1), 10);
    EXPECT_EQ(g.loose_count, 0);
    // A filter leaves units out.
    g.build_clusters(
        ids.data(), 50, 40, 100.0f, 1, [](const VOK_Static_Object* o, void*) { return o->x < 2.0f; },
        nullptr);
    int kept = 0;
    for (int i = 0; i < g.subgroup_count; ++i)
        kept += g.get_subgroup_size(i);
    EXPECT_EQ(kept, 8); // the first 40 ids, in the first column
}

TEST(UnitGroup, RingAndAttackPlaces) {
    Formation_World fw;
    VOK_Unit_Group g(fw.w.get());
    const float lo[2] = {9.5f, 9.5f}, hi[2] = {10.5f, 10.5f};
    // first corner, three along each of three sides, two back up the last
    ASSERT_EQ(g.make_ring(lo, hi, 0.5f, 0.0f, nullptr, nullptr, 0, nullptr, VOK_Vector3()), 12);
    EXPECT_EQ(g.ring[0].x, 9.25f);
    EXPECT_EQ(g.ring[0].z, 9.25f);
    EXPECT_EQ(g.ring[3].x, 10.75f);
    EXPECT_EQ(g.ring[6].z, 10.75f);
    EXPECT_EQ(g.ring[11].z, 9.75f);
    // With a margin the high-x side still ends at the rectangle's own far edge, short of the corner.
    ASSERT_EQ(g.make_ring(lo, hi, 0.5f, 1.0f, nullptr, nullptr, 0, nullptr, VOK_Vector3()), 26);
    EXPECT_EQ(g.ring[12].z, 10.75f);
    EXPECT_EQ(g.ring[13].z, 11.75f);
    EXPECT_EQ(g.ring[0].x, 8.25f);
    // Four members round a target take the places from two before the ring point nearest the
    // formation to one after it.
    Test_Unit* target = fw.add(type_body, 10.0f, 10.0f, 2);
    target->master->size_x = target->master->size_y = 0.5f;
    VOK_Formation* f = fw.formation();
    for (int i = 0; i < 4; ++i)
        f->add_member(fw.add(type_body, 5.5f + static_cast<float>(i), 3.5f)->id, -1);
    f->arrange(0);
    f->spacing = 1.0f;
    f->set_position(6.0f, 0.0f, 3.5f);
    VOK_Attack_Place_List places;
    g.place_around_object(*f, f->members.data(), 4, target, places, nullptr, 0.0f);
    ASSERT_EQ(places.places.size(), 4u);
    const int n = static_cast<int>(g.ring.size());
    int nearest = 0;
    for (int i = 1; i < n; ++i) {
        auto d = [&](int k) {
            const VOK_Vector3& p = g.ring[static_cast<size_t>(k)];
            return std::hypot(p.x - 6.0f, p.z - 3.5f);
        };
        if (d(i) < d(nearest)) nearest = i;
    }
    for (int k = 0; k < 4; ++k) {
        const VOK_Vector3& expected = g.ring[static_cast<size_t>((nearest - 2 + k + n) % n)];
        EXPECT_EQ(places.places[static_cast<size_t>(k)].place.x, expected.x) << k;
        EXPECT_EQ(places.places[static_cast<size_t>(k)].place.z, expected.z) << k;
        EXPECT_NE(places.places[static_cast<size_t>(k)].unit_id, -1) << k;
        EXPECT_EQ(places.places[static_cast<size_t>(k)].target_id, target->id);
    }
    EXPECT_EQ(places.capacity, 5);
}

TEST(UnitGroup, FightEstimate) {
    Formation_World fw;
    float a = 0.0f, b = 0.0f;
    Test_Unit* u = fw.add(type_body, 2.5f, 2.5f);
    Test_Unit* v = fw.add(type_body, 4.5f, 2.5f, 2);
    const int32_t one[1] = {u->id}, other[1] = {v->id};
    VOK_Unit_Group g(fw.w.get());
    g.estimate_fight(one, 1, other, 0, &a, &b);
    EXPECT_EQ(a, 3.4028235e38f);
    EXPECT_EQ(b, 3.4028235e38f);
    // No attacks on either side: no end.
    g.estimate_fight(one, 1, other, 1, &a, &b);
    EXPECT_EQ(a, 3.4028235e38f);
    // An attack of 5 with no reload time counts as one every tenth of a second.
    auto* m = static_cast<VOK_Master_Combat_Object*>(u->master);
    m->attacks.push_back({4, 5});
    m->reload_time = 0.0f;
    v->hit_points = 10.0f;
    g.estimate_fight(one, 1, other, 1, &a, &b);
    EXPECT_NEAR(a, 10.0f / (static_cast<float>(v->master->get_damage_from(u->master)) / 0.1f), 1e-6f);
    EXPECT_TRUE(std::isfinite(a));
    EXPECT_EQ(b, 3.4028235e38f);
}
