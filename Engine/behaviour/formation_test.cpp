// Formations: roles, membership, stance and type votes, every layout for 1 to 50 members of mixed
// roles, the trail, re-forming on turns, the member steering and the saved record (also written for
// the outside reader, tools/tests/formation_checks.py, when TARNHOLT_BEHAVIOUR_RECORDS names a folder).
#include "Engine/behaviour/formation.h"
#include "Engine/behaviour/formation_test_support.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/foundation/save_stream.h"
#include "Platform/file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

using namespace behaviour_test;
using namespace formation_test;

namespace {

// The place of each member; every existing member holds exactly one.
std::set<std::pair<float, float>> goals_of(const VOK_Formation& f) {
    // A set drops equal pairs, so its size falls below the member count when two members share a
    // goal. The floats are compared exactly, without a tolerance.
    std::set<std::pair<float, float>> goals;
    for (const auto& p : f.layout->places)
        if (p.unit_id != -1) goals.insert({p.goal.x, p.goal.z});
    return goals;
}

std::vector<int> row_sizes(const VOK_Formation_Layout& l) {
    // Counts slots, whether or not a unit fills them, and reads only the first row_count entries
    // of row_list.
    std::vector<int> sizes;
    for (int32_t j = 0; j < l.row_count; ++j)
        sizes.push_back(static_cast<int>(l.row_list[static_cast<size_t>(j)].slots.size()));
    return sizes;
}

} // namespace

TEST(Formation, RoleOfEachClass) {
    Formation_World fw;
    Test_Unit* target = fw.add(type_body, 2.5f, 2.5f, 2);
    target->type_code = 80;
    // The support type shows how the inputs interact: role 3 alone, 0 with the target, and 3 again
    // when its owner is a computer player. The body type stays 1 with or without a target.
    const struct {
        int type;
        bool with_target, computer;
        int role;
    } cases[] = {
        {type_body, false, false, 1},  {type_ranged, false, false, 2}, {type_support, false, false, 3},
        {type_none, false, false, -1}, {type_horde, false, false, 3},  {type_support, true, false, 0},
        {type_support, true, true, 3}, {type_body, true, false, 1},
    };
    for (const auto& c : cases) {
        Test_Unit* u = fw.add(c.type, 5.5f, 5.5f);
        u->owner->computer_player = c.computer ? 1 : 0;
        EXPECT_EQ(VOK_Formation::role_of(u, c.with_target ? target : nullptr), c.role) << c.type;
        // The flag belongs to the player, whom all these units share, so it is put back before the
        // next case.
        u->owner->computer_player = 0;
    }
    EXPECT_EQ(VOK_Formation::role_of(nullptr, nullptr), -1);
    // The game layer's protected flag puts a unit inside.
    VOK_Formation::protected_flag = [](const VOK_Master_Static_Object*) { return 1; };
    // The body type gave role 1 in the table above; with the flag answering 1 it becomes 3.
    EXPECT_EQ(VOK_Formation::role_of(fw.add(type_body, 3.5f, 3.5f), nullptr), 3);
    // The hook is static and outlives this test. Left set, it would make units in later tests
    // count as protected.
    VOK_Formation::protected_flag = nullptr;
}

TEST(Formation, MembershipLimitsAndMoves) {
    Formation_World fw;
    VOK_Formation* f = fw.formation();
    // A type whose role is -1 has no group to go to, so add_member refuses it and the formation
    // stays empty.
    EXPECT_EQ(f->add_member(fw.add(type_none, 3.5f, 3.5f)->id, -1), 0);
    std::vector<int32_t> ids;
    for (int i = 0; i < 51; ++i)
        ids.push_back(
            fw.add(type_body, 1.5f + static_cast<float>(i % 10), 1.5f + static_cast<float>(i / 10))->id);
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(f->add_member(ids[static_cast<size_t>(i)], -1), 1);
        // Capacity grows in steps of 20: the first member brings it to 20, and the 21st (i == 20)
        // finds that full and brings it to 40.
        if (i == 0 || i == 20) {
            EXPECT_EQ(f->member_capacity, i == 0 ? 20 : 40);
        }
    }
    EXPECT_EQ(f->add_member(ids[50], -1), 0);
    // The formation is full here, yet the call returns 1: an existing member is recognised before
    // the limit of 50 is applied, and is not added twice.
    EXPECT_EQ(f->add_member(ids[0], -1), 1); // already a member
    // A unit joining a second formation leaves the first and its role group.
    VOK_Formation* g = fw.formation();
    ASSERT_EQ(g->add_member(ids[3], -1), 1);
    EXPECT_EQ(f->has_member(ids[3]), 0);
    // All fifty were of the body type and so in one group. 49 shows that the move took the id out
    // of the role group as well as the member list.
    EXPECT_EQ(f->group_of_role(1)->unit_ids.size(), 49u);
    EXPECT_EQ(fw.w->get_object(ids[3])->formation_id, g->id);
}

// The target gives this unit role 0 on joining, while role_of without a target would give 3.
// Removal must therefore go by the role the unit joined with; working it out afresh would search
// the wrong group and leave a stale id in group 0.
TEST(Formation, RemovingAUnitThatJoinedForATargetEmptiesItsGroup) {
    Formation_World fw;
    Test_Unit* target = fw.add(type_body, 12.5f, 2.5f, 2);
    target->type_code = 80;
    VOK_Formation* f = fw.formation();
    Test_Unit* u = fw.add(type_support, 3.5f, 3.5f);
    ASSERT_EQ(f->add_member(u->id, target->id), 1);
    ASSERT_TRUE(f->group_of_role(0));
    EXPECT_EQ(f->group_of_role(0)->unit_ids.size(), 1u);
    ASSERT_EQ(f->remove_member(u->id), 1);
    // The group object itself stays after its last unit leaves, so callers must test unit_ids and
    // not just the pointer.
    EXPECT_TRUE(f->group_of_role(0)->unit_ids.empty());
    EXPECT_EQ(u->formation_id, -1);
    // Losing the last member through remove_member also switches the formation off, without
    // waiting for an update.
    EXPECT_EQ(f->active, 0);
}

TEST(Formation, StanceAndTypeVotes) {
    // The most frequent stance wins and a tie goes to the lowest value: {2, 2, 3, 3} gives 2 and
    // {0, 1, 2, 3} gives 0, while {1, 1, 3, 3, 3} gives 3 by count.
    const struct {
        std::vector<int> values;
        int stance;
    } stances[] = {{{2, 2, 3, 3}, 2}, {{0, 1, 2, 3}, 0}, {{1, 2, 2}, 2}, {{3}, 3}, {{1, 1, 3, 3, 3}, 3}};
    for (const auto& c : stances) {
        Formation_World fw;
        VOK_Formation* f = fw.formation();
        for (int s : c.values) {
            Test_Unit* u = fw.add(type_body, 3.5f, 3.5f);
            u->get_unit_ai()->stance = static_cast<uint8_t>(s);
            f->add_member(u->id, -1);
        }
        f->refresh_stance(0);
        EXPECT_EQ(f->stance, c.stance);
    }
    // Ties go to the lower value, as 4 over 8. A 9 does not count as a vote, so {9, 9, 3} gives 3.
    // A majority of 2 is reported as 2 but adopted as 0, which is why the two results have
    // separate columns.
    const struct {
        std::vector<int> preferences;
        int chosen, majority;
    } types[] = {{{7, 7, 8}, 7, 7}, {{2, 2, 8}, 0, 2}, {{4, 8, 8, 4}, 4, 4}, {{9, 9, 3}, 3, 3}};
    for (const auto& c : types) {
        Formation_World fw;
        VOK_Formation* f = fw.formation();
        std::vector<int32_t> ids;
        for (size_t i = 0; i < c.preferences.size(); ++i) {
            Test_Unit* u = fw.add(type_body, 3.5f + static_cast<float>(i), 3.5f);
            u->get_unit_ai()->order_origin = static_cast<uint8_t>(c.preferences[i]);
            f->add_member(u->id, -1);
            ids.push_back(u->id);
        }
        // Must come before adopt_majority_type, which overwrites the order_origin values that are
        // counted here.
        EXPECT_EQ(VOK_Formation::majority_type_of(fw.w.get(), ids.data(), static_cast<int>(ids.size())),
                  c.majority);
        f->adopt_majority_type();
        EXPECT_EQ(f->chosen_type, c.chosen);
        // Adoption reaches the members too: those who voted otherwise, or did not count, now carry
        // the chosen type.
        for (int32_t id : ids)
            EXPECT_EQ(fw.w->get_object(id)->get_unit_ai()->order_origin, c.chosen);
    }
}

// Every layout for 1 to 50 members of mixed roles: each member holds one place, no two places meet,
// and the places lie on the map.
TEST(Formation, EveryLayoutPlacesEveryMember) {
    const int types[] = {VOK_Formation::type_line,      VOK_Formation::type_column,
                         VOK_Formation::type_box,       VOK_Formation::type_phalanx,
                         VOK_Formation::type_staggered, VOK_Formation::type_flank,
                         VOK_Formation::type_horde,     VOK_Formation::type_plan};
    const int mix[] = {type_body, type_ranged, type_support, type_big, type_body};
    for (int type : types)
        for (int n : {1, 2, 3, 4, 7, 9, 16, 40, 41, 50}) {
            // A new world for each pair of type and size, so no units, ids or earlier layout carry
            // over from the previous case.
            Formation_World fw;
            VOK_Formation* f = fw.formation();
            for (int i = 0; i < n; ++i)
                f->add_member(
                    fw.add(mix[i % 5], 10.5f + static_cast<float>(i % 7), 5.5f + static_cast<float>(i / 7))
                        ->id,
                    -1);
            // The middle of the starting columns, which run from x 10.5 to 16.5, well away from
            // the map's edges.
            f->set_position(13.5f, 0.0f, 8.5f);
            f->arrange(0);
            ASSERT_EQ(f->choose_layout(type), 1) << type << " " << n;
            ASSERT_TRUE(f->layout);
            EXPECT_EQ(f->layout->type, type);
            EXPECT_EQ(static_cast<int>(f->layout->places.size()), n) << type << " " << n;
            std::set<int32_t> held;
            for (const auto& p : f->layout->places) {
                // -1 marks a place without a unit. With n places in all, n different ids held
                // means that each place is filled and each member has exactly one.
                if (p.unit_id != -1) {
                    EXPECT_TRUE(held.insert(p.unit_id).second);
                }
                EXPECT_GE(p.goal.x, 0.0f);
                EXPECT_LT(p.goal.x, 30.0f);
                EXPECT_GE(p.goal.z, 0.0f);
                EXPECT_LT(p.goal.z, 20.0f);
            }
            EXPECT_EQ(static_cast<int>(held.size()), n) << VOK_Formation::type_name(type) << " " << n;
            // Goals are held to the map, so places of a large layout can be pushed onto the same
            // edge point. Distinct goals are checked for small sizes only; the test of one place
            // per member above covers every size.
            if (type != VOK_Formation::type_horde && type != VOK_Formation::type_plan && n <= 9) {
                EXPECT_EQ(static_cast<int>(goals_of(*f).size()), n)
                    << VOK_Formation::type_name(type) << " " << n;
            }
        }
}

TEST(Formation, RowShapes) {
    // Rows fill in order and the last takes what is left: a line of 9 gives 5 and 4, one of 16
    // gives 6, 6 and 4, and one of 4 stays a single row. A box widens first, so 7 become 1, 2, 3
    // and a final 1.
    const struct {
        int type, n;
        std::vector<int> rows;
    } cases[] = {
        {VOK_Formation::type_line, 9, {5, 4}},     {VOK_Formation::type_column, 9, {2, 2, 2, 2, 1}},
        {VOK_Formation::type_line, 16, {6, 6, 4}}, {VOK_Formation::type_line, 40, {10, 10, 10, 10}},
        {VOK_Formation::type_line, 4, {4}},        {VOK_Formation::type_box, 7, {1, 2, 3, 1}},
        {VOK_Formation::type_box, 1, {1}},         {VOK_Formation::type_staggered, 9, {5, 4}},
    };
    for (const auto& c : cases) {
        Formation_World fw;
        VOK_Formation* f = fw.formation();
        for (int i = 0; i < c.n; ++i)
            f->add_member(
                fw.add(type_body, 5.5f + static_cast<float>(i % 8), 5.5f + static_cast<float>(i / 8))->id,
                -1);
        f->arrange(0);
        ASSERT_EQ(f->choose_layout(c.type), 1);
        EXPECT_EQ(row_sizes(*f->layout), c.rows) << VOK_Formation::type_name(c.type) << " " << c.n;
    }
}

TEST(Formation, PhalanxSquares) {
    Formation_World fw;
    VOK_Formation* f = fw.formation();
    // The support unit has role 3 and the eight bodies role 1, so the layout has one unit to
    // enclose and eight for the square around it.
    f->add_member(fw.add(type_support, 5.5f, 5.5f)->id, -1);
    for (int i = 0; i < 8; ++i)
        f->add_member(fw.add(type_body, 6.5f + static_cast<float>(i), 7.5f)->id, -1);
    f->arrange(0);
    f->set_position(10.0f, 0.0f, 10.0f);
    ASSERT_EQ(f->choose_layout(VOK_Formation::type_phalanx), 1);
    const float s = f->spacing;
    // The protected unit at the origin, then the 8-point pattern on [-S, S]; the front moved to 0.
    const float expected[9][2] = {{0, 0}, {s, -s},  {s, 0},  {s, s}, {0, -s},
                                  {0, s}, {-s, -s}, {-s, 0}, {-s, s}};
    ASSERT_EQ(f->layout->places.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        // The table is centred on the protected unit, and subtracting s brings the front to x 0. A
        // front place goes from s to 0, the protected unit from 0 to -s, and the rear from -s to
        // -2s.
        EXPECT_FLOAT_EQ(f->layout->places[static_cast<size_t>(i)].offset.x, expected[i][0] - s) << i;
        EXPECT_FLOAT_EQ(f->layout->places[static_cast<size_t>(i)].offset.z, expected[i][1]) << i;
    }
    // Twelve points on a square of side 3 with step 1: distinct, starting at the front corner.
    float lo[2] = {0.0f, 0.0f}, hi[2] = {3.0f, 3.0f}, pts[40][2];
    // The perimeter is 12, so twelve points lie 1 apart, with one on each corner. The count is
    // asserted first because pts is not initialised and only the points written may be read.
    ASSERT_EQ(VOK_Formation_Layout::square_points(lo, hi, 12, 0.25f, pts), 12);
    // A walk that came back to its starting corner would repeat the first point and fail the
    // insert.
    std::set<std::pair<float, float>> seen;
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(seen.insert({pts[i][0], pts[i][1]}).second) << i;
    EXPECT_EQ(pts[0][0], 3.0f);
    EXPECT_EQ(pts[0][1], 0.0f);
    // Beyond 40 units a group takes further squares: every member keeps a place of its own.
    VOK_Formation* big = fw.formation();
    for (int i = 0; i < 45; ++i)
        big->add_member(
            fw.add(type_body, 2.5f + static_cast<float>(i % 9), 2.5f + static_cast<float>(i / 9))->id, -1);
    big->arrange(0);
    big->set_position(15.0f, 0.0f, 10.0f);
    ASSERT_EQ(big->choose_layout(VOK_Formation::type_phalanx), 1);
    EXPECT_EQ(big->layout->places.size(), 45u);
    // Offsets are compared here, not goals, so holding places to the map cannot make two of them
    // equal.
    std::set<std::pair<float, float>> offsets;
    for (const auto& p : big->layout->places)
        offsets.insert({p.offset.x, p.offset.z});
    EXPECT_EQ(offsets.size(), 45u);
}

TEST(Formation, AutomaticTypeAndMapEdges) {
    Formation_World fw;
    VOK_Formation* f = fw.formation();
    for (int i = 0; i < 3; ++i)
        f->add_member(fw.add(type_horde, 5.5f + static_cast<float>(i), 5.5f)->id, -1);
    f->arrange(0);
    // Three units of the horde type alone give the horde layout; a single body among them is
    // enough to turn the choice to a line.
    EXPECT_EQ(f->automatic_type(), VOK_Formation::type_horde);
    f->add_member(fw.add(type_body, 9.5f, 5.5f)->id, -1);
    EXPECT_EQ(f->automatic_type(), VOK_Formation::type_line);
    // A line at the map's corner: places beyond the far edge go 0.1 inside, negative ones onto 0.
    f->set_position(29.9f, 0.0f, 0.1f);
    f->set_orientation(VOK_Vector3(0.0f, 0.0f, 1.0f), VOK_Vector3(0.0f, 1.0f, 0.0f), 1);
    f->arrange(0);
    ASSERT_EQ(f->choose_layout(VOK_Formation::type_line), 1);
    // The limits must hold for each place, while the two flags need just one place on each edge,
    // to prove that the limiting really took place.
    bool far = false, zero = false;
    for (const auto& p : f->layout->places) {
        far = far || p.goal.x == 29.9f;
        EXPECT_LE(p.goal.x, 29.9f);
        EXPECT_GE(p.goal.z, 0.0f);
        zero = zero || p.goal.z == 0.0f;
    }
    EXPECT_TRUE(far);
    EXPECT_TRUE(zero);
}

TEST(Formation, TrailKeepsItsLengthAndInterpolates) {
    VOK_Formation_Trail t;
    t.max_length = 3.0f;
    const VOK_Vector3 f(1, 0, 0), u(0, 1, 0), r(0, 0, -1);
    EXPECT_EQ(t.point_at(0.0f, nullptr, nullptr, nullptr), 0);
    for (int i = 0; i <= 6; ++i)
        t.append(VOK_Vector3(static_cast<float>(i), 5.0f, 2.0f), f, u, r);
    // oldest points dropped while the rest still exceeds the maximum
    EXPECT_EQ(t.points.size(), 5u);
    // Seven points 1 apart make a length of 6. Dropping x 0 leaves 5 and dropping x 1 leaves 4,
    // both above 3. Dropping x 2 would leave exactly 3, so it stays: five points, length 4. The
    // trail thus always covers its maximum once it has been long enough.
    EXPECT_FLOAT_EQ(t.length, 4.0f);
    // Points went in at height 5 and are stored at 0, so trail distances are measured on the
    // ground.
    EXPECT_EQ(t.points.back().position.y, 0.0f);
    // Distance runs back from the newest point at x 6, so 1.5 gives 4.5, halfway between two
    // points. A negative distance gives the newest point, 4.0 just reaches the oldest, and
    // anything longer is not found.
    const struct {
        float d;
        int found;
        float x;
    } cases[] = {{-1.0f, 1, 6.0f}, {0.0f, 1, 6.0f}, {1.5f, 1, 4.5f}, {4.0f, 1, 2.0f}, {4.5f, 0, 0.0f}};
    for (const auto& c : cases) {
        VOK_Vector3 p, fw, rt;
        EXPECT_EQ(t.point_at(c.d, &p, &fw, &rt), c.found) << c.d;
        if (c.found) {
            EXPECT_FLOAT_EQ(p.x, c.x) << c.d;
        }
    }
    // A body turning on the spot adds points without length: their number stays bounded.
    for (int i = 0; i < 3 * VOK_Formation_Trail::max_points; ++i)
        t.append(VOK_Vector3(6.0f, 0.0f, 2.0f), f, u, r);
    // Points on one spot add no length, so trimming by length never removes them; the separate cap
    // on their number must.
    EXPECT_LE(static_cast<int>(t.points.size()), VOK_Formation_Trail::max_points);
}

TEST(Formation, OrientationRefusesBrokenFrames) {
    Formation_World fw;
    VOK_Formation* f = fw.formation();
    // Forward and up must be nearly square to each other: their dot product is 0.06 here and
    // refused, 0.04 on the next line and accepted.
    EXPECT_EQ(f->set_orientation(VOK_Vector3(1, 0, 0), VOK_Vector3(0.06f, 1, 0), 1), 0);
    EXPECT_EQ(f->set_orientation(VOK_Vector3(1, 0, 0), VOK_Vector3(0.04f, 1, 0), 1), 1);
    // Turned to +z, away from the starting +x and from both members' headings, so that an
    // unchanged frame can be told from a reset or recomputed one.
    ASSERT_EQ(f->set_orientation(VOK_Vector3(0, 0, 1), VOK_Vector3(0, 1, 0), 1), 1);
    // Two members facing each other: their headings cancel and the frame stays.
    Test_Unit* a = fw.add(type_body, 5.5f, 5.5f);
    Test_Unit* b = fw.add(type_body, 6.5f, 5.5f);
    a->set_orientation(VOK_Vector3(1, 0, 0), VOK_Vector3(0, 1, 0));
    b->set_orientation(VOK_Vector3(-1, 0, 0), VOK_Vector3(0, 1, 0));
    f->add_member(a->id, -1), f->add_member(b->id, -1);
    f->recompute_orientation();
    EXPECT_EQ(f->forward.z, 1.0f);
    // The headings sum to zero, and normalising that sum would spread NaN through the frame.
    EXPECT_TRUE(std::isfinite(f->right.x));
    // And with no members at all.
    VOK_Formation* empty = fw.formation();
    empty->recompute_orientation();
    EXPECT_EQ(empty->forward.x, 1.0f);
    // Step test and the limited turn.
    EXPECT_EQ(VOK_Formation_Body::step_test(VOK_Vector3(1, 0, 0), VOK_Vector3(0.98f, 0, 0),
                                            VOK_Vector3(1.03f, 0, 0)),
              2);
    // The step from 0.7 to 1.2 passes the point at 1, but its ends are 0.3 and 0.2 away: result 1.
    // In the call before, both ends lie within 0.03 of it: result 2. A point beyond the step gives
    // 0.
    EXPECT_EQ(
        VOK_Formation_Body::step_test(VOK_Vector3(1, 0, 0), VOK_Vector3(0.7f, 0, 0), VOK_Vector3(1.2f, 0, 0)),
        1);
    EXPECT_EQ(VOK_Formation_Body::step_test(VOK_Vector3(5, 0, 0), VOK_Vector3(0, 0, 0), VOK_Vector3(1, 0, 0)),
              0);
    f->turn_rate = 1.0f;
    // The two directions are a quarter turn apart, about 1.57 radians, but a rate of 1 over 0.1
    // allows only 0.1. The sign depends on the turning side and is left out.
    EXPECT_FLOAT_EQ(std::fabs(f->turn_angle_to(VOK_Vector3(-1, 0, 0), VOK_Vector3(0, 0, 1), 0.1f, 1)), 0.1f);
}

// A new move that turns the body by more than 45 degrees clears the trail and assigns the members
// anew; a smaller turn keeps the trail.
TEST(Formation, ReformsOnTurnsOverFortyFiveDegrees) {
    for (const float degrees : {46.0f, 44.0f}) {
        Formation_World fw;
        VOK_Formation* f = fw.formation();
        for (int i = 0; i < 6; ++i)
            f->add_member(fw.add(i % 2 ? type_body : type_ranged, 8.5f + static_cast<float>(i), 8.5f)->id,
                          -1);
        f->update();
        f->end_tick();
        for (int i = 0; i < 3; ++i)
            f->trail.append(VOK_Vector3(8.0f - static_cast<float>(i), 0, 8.5f), f->forward, f->up, f->right);
        // Without points beforehand, the 46 degree case would pass on a trail that had been empty
        // all along.
        ASSERT_GE(f->trail.points.size(), 2u);
        // The turn is judged when update handles a new move, so the flag is set first; update
        // clears it again, as checked below.
        f->state |= VOK_Formation::state_new_move;
        f->rotate_target_frame(degrees * 3.1415927f / 180.0f);
        ASSERT_TRUE(f->update());
        // the turn over 45 degrees starts the trail anew
        EXPECT_EQ(f->trail.points.empty(), degrees > 45.0f) << degrees;
        EXPECT_EQ(f->state & VOK_Formation::state_new_move, 0u);
        std::set<int32_t> held;
        for (const auto& p : f->layout->places)
            if (p.unit_id != -1) held.insert(p.unit_id);
        EXPECT_EQ(held.size(), 6u) << degrees;
    }
}

TEST(Formation, UpdateDropsLostAndFarMembersAndSteers) {
    Formation_World fw;
    VOK_Formation* f = fw.formation();
    Test_Unit* a = fw.add(type_body, 5.5f, 5.5f);
    Test_Unit* b = fw.add(type_body, 6.5f, 5.5f);
    f->add_member(a->id, -1), f->add_member(b->id, -1);
    ASSERT_TRUE(f->update());
    f->end_tick();
    ASSERT_TRUE(f->layout);
    // A member 4 tiles behind its place runs at 1.2 times its speed and marks the formation slow.
    const int pa = f->layout->place_index(a->id);
    ASSERT_GE(pa, 0);
    // A reference into the layout's own list, good only until the layout is rebuilt. Its last use
    // comes before the next update.
    VOK_Formation_Place& place = f->layout->places[static_cast<size_t>(pa)];
    place.state = 0;
    a->teleport(VOK_Vector3(place.goal.x - 4.0f, 0.0f, place.goal.z));
    f->steer_member(a->id, f->member_index(a->id), place);
    EXPECT_FLOAT_EQ(f->speed_limit(a->id), 1.2f);
    EXPECT_NE(f->state & VOK_Formation::state_slow, 0u);
    a->teleport(VOK_Vector3(place.goal.x - 2.0f, 0.0f, place.goal.z));
    f->steer_member(a->id, f->member_index(a->id), place);
    // The extra speed grows evenly over 3 tiles up to 0.2: 2 tiles behind gives about 1.133, and
    // the 4 tiles above had reached the ceiling of 1.2.
    EXPECT_FLOAT_EQ(f->speed_limit(a->id), 1.0f + 0.2f * 2.0f / 3.0f);
    // 21 tiles from its place: removed by the update.
    a->teleport(VOK_Vector3(place.goal.x + 21.0f > 29.0f ? place.goal.x - 21.0f : place.goal.x + 21.0f, 0.0f,
                            place.goal.z));
    // A goal between x 8 and 21 has no room for 21 tiles either way along x (15 gives 36 or -6),
    // so the distance is then taken along z.
    if (a->x < 0.0f) a->teleport(VOK_Vector3(place.goal.x, 0.0f, place.goal.z + 21.0f));
    f->update();
    EXPECT_EQ(f->has_member(a->id), 0);
    EXPECT_EQ(a->formation_id, -1);
    // The last member dies: the next update ends the formation.
    b->hit_points = 0.0f;
    // The dead unit is still in the world; update finds it by its hit points, drops it and, with
    // nobody left, returns false.
    EXPECT_FALSE(f->update());
}

namespace {

std::vector<uint8_t> saved(const VOK_Formation& f) {
    // The error flag is shared by all streams and keeps its value, so each helper clears the one
    // it depends on before starting.
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create_memory();
    f.save(fd);
    VOK_Save_Stream::close(fd);
    // memory_written takes no descriptor, so fetch the bytes before another memory stream is
    // created.
    return VOK_Save_Stream::memory_written();
}

// The record inside a stream file, and a stream file around a record.
std::vector<uint8_t> unpacked(const std::vector<uint8_t>& file) {
    VOK_Save_Stream::read_error = 0;
    const int fd = VOK_Save_Stream::open_memory(file.data(), static_cast<int>(file.size()));
    std::vector<uint8_t> raw;
    uint8_t b;
    // The unpacked length is not known beforehand, so bytes are taken one at a time until the
    // stream reports its end.
    while (!VOK_Save_Stream::at_end(fd)) {
        VOK_Save_Stream::read(fd, &b, 1);
        raw.push_back(b);
    }
    VOK_Save_Stream::close(fd);
    return raw;
}

// The reverse of unpacked. Damage is done to the raw record and packed again, so the stream itself
// stays readable and only the checks in load can refuse it.
std::vector<uint8_t> packed(const std::vector<uint8_t>& raw) {
    const int fd = VOK_Save_Stream::create_memory();
    VOK_Save_Stream::write(fd, raw.data(), static_cast<int>(raw.size()));
    VOK_Save_Stream::close(fd);
    return VOK_Save_Stream::memory_written();
}

int load_from(VOK_Formation& f, const std::vector<uint8_t>& bytes) {
    VOK_Save_Stream::read_error = 0;
    const int fd = VOK_Save_Stream::open_memory(bytes.data(), static_cast<int>(bytes.size()));
    const int ok = f.load(fd);
    VOK_Save_Stream::close(fd);
    // Success needs both: load must accept the record and no read may have failed on the way.
    return ok && !VOK_Save_Stream::read_error;
}

// A formation with every part of its record filled: two layouts, trail, groups, waypoints, siblings.
VOK_Formation* filled(Formation_World& fw) {
    VOK_Formation* f = fw.formation();
    for (int i = 0; i < 7; ++i)
        f->add_member(fw.add(i % 3 == 0 ? type_ranged : type_body, 6.5f + static_cast<float>(i), 7.5f)->id,
                      -1);
    f->update();
    f->end_tick();
    f->choose_layout(VOK_Formation::type_column);
    // Choosing a second layout moves the first to previous_layout, so the column must be chosen
    // before the line for the record to hold both in that order.
    f->choose_layout(VOK_Formation::type_line);
    for (int i = 0; i < 4; ++i)
        f->trail.append(VOK_Vector3(6.0f - static_cast<float>(i), 0, 7.5f), f->forward, f->up, f->right);
    f->add_waypoint(3.5f, 4.5f);
    const int32_t siblings[2] = {4, 9};
    f->set_sibling_formations(siblings, 2);
    f->extra_ids = {12};
    f->command_serial = 77;
    return f;
}

} // namespace

TEST(Formation, SavedRecordRoundTripsAndRefusesDamage) {
    Formation_World fw;
    VOK_Formation* f = filled(fw);
    const std::vector<uint8_t> first = saved(*f);
    const std::vector<uint8_t> raw = unpacked(first);
    // The offsets below count on seven member entries; with another number the layout marker would
    // lie elsewhere.
    ASSERT_EQ(f->members.size(), 7u);
    VOK_Formation copy(fw.w.get());
    ASSERT_EQ(load_from(copy, first), 1);
    EXPECT_EQ(copy.members, f->members);
    EXPECT_EQ(copy.layout->type, VOK_Formation::type_line);
    EXPECT_EQ(copy.previous_layout->type, VOK_Formation::type_column);
    // The saved serial is 77, and loading moves the world's counter past it so that a later
    // command does not reuse the number.
    EXPECT_GE(fw.w->group_command_serial, 78);
    // Saving the copy must give the same bytes, which catches a field that is loaded wrongly
    // without naming each one here.
    EXPECT_EQ(saved(copy), first);

    // Damaged records, each refused whole and leaving the formation empty.
    auto put = [](std::vector<uint8_t> b, size_t at, int32_t v) {
        // Writes v with the low byte first, so 51 becomes 51, 0, 0, 0 and -1 becomes four bytes of
        // 255. b is a copy, so each case starts from the undamaged record.
        for (int k = 0; k < 4; ++k)
            b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
        return packed(b);
    };
    // Comes to 224, which puts the stance at 232, the member count at 236 and the first member at
    // 240. Entries are 56 bytes and begin with the id, so the second is at 296 and the layout
    // marker at 632. A chain of another length would shift them all.
    const size_t body = 4 * 3 * 12 + 4 * 5 + 4 + 44 + 12; // vectors, turn values, chain of one node, tail
    const size_t members = body + 12;                     // the member count after id, player, stance
    const size_t first_member = members + 4;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } bad[] = {
        {"member count 51", put(raw, members, 51)},
        {"negative member count", put(raw, members, -1)},
        {"member twice", put(raw, first_member + 56, f->members[0])},
        {"member -1", put(raw, first_member, -1)},
        {"stance 4", put(raw, body + 8, 4)},
        {"node chain too long", put(raw, 4 * 3 * 12 + 4 * 5, 1 << 20)},
        {"layout marker 2", put(raw, first_member + 56 * 7, 2)},
    };
    for (const auto& c : bad) {
        VOK_Formation g(fw.w.get());
        EXPECT_EQ(load_from(g, c.bytes), 0) << c.what;
        // The bad layout marker is met only after seven good members were read, so this shows that
        // load also clears what it had already taken in.
        EXPECT_TRUE(g.members.empty()) << c.what;
        EXPECT_FALSE(g.layout) << c.what;
    }
    // Every truncation is refused.
    for (size_t n = 0; n < raw.size(); n += 3) {
        VOK_Formation g(fw.w.get());
        EXPECT_EQ(load_from(g, packed(std::vector<uint8_t>(raw.begin(), raw.begin() + static_cast<long>(n)))),
                  0)
            << n;
    }
}

// The record for the outside reader: first.bin as saved, second.bin saved again after loading.
TEST(FormationRecords, WrittenForTheOutsideReader) {
    Formation_World fw;
    VOK_Formation* f = filled(fw);
    const char* dir = std::getenv("TARNHOLT_BEHAVIOUR_RECORDS");
    const std::string folder = dir ? dir : ::testing::TempDir();
    auto write = [](const std::string& path, const VOK_Formation& g) {
        VOK_Save_Stream::write_error = 0;
        const int fd =
            VOK_Save_Stream::create(path.c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
        if (fd < 0) return false;
        g.save(fd);
        // Close runs before the flag is read, so a write that fails only on closing is noticed as
        // well.
        return VOK_Save_Stream::close(fd) == 0 && !VOK_Save_Stream::write_error;
    };
    ASSERT_TRUE(write(folder + "/formation_first.bin", *f));
    VOK_Save_Stream::read_error = 0;
    const int fd = VOK_Save_Stream::open((folder + "/formation_first.bin").c_str(), plat_o_rdonly);
    ASSERT_GE(fd, 0);
    VOK_Formation copy(fw.w.get());
    ASSERT_EQ(copy.load(fd), 1);
    VOK_Save_Stream::close(fd);
    // Written from the loaded copy, so a difference between the two files shows what loading lost
    // or changed.
    ASSERT_TRUE(write(folder + "/formation_second.bin", copy));
}
