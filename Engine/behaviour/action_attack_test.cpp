// The attack action in small scenes on the object tests' map (fixed ticks of 0.5 s): a duel to the
// death, ranges, the chase to where a target was last seen, redirects, a point attack, allies and
// units without a unit AI; the combat unit's attack orders; the saved record round trip, refused
// records and Python's own reading of a record written through the save stream.
#include "Engine/behaviour/action_attack.h"

#include "Engine/behaviour/action_move.h"
#include "Engine/behaviour/behaviour_test_support.h"
#include "Engine/data/data_io.h"
#include "Engine/data/sprite.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/combat_object.h"
#include "Engine/objects/missile_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/world/player.h"
#include "Platform/file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

namespace action_attack_tests {

using namespace objects_test;
using behaviour_test::Notice;

namespace {

constexpr int16_t archer_type = 13;
constexpr int16_t still_type = 14; // a soldier that cannot move

// A unit AI whose pursuit answer the test sets.
struct Test_AI : UnitAIModule {
    // The answer is fixed when the unit is made, but the field stays open, so a test can change it
    // while an attack is running.
    Test_AI(VOK_Static_Object* u, int pursue_answer) : UnitAIModule(u, 10), pursue(pursue_answer) {}
    // The object id is ignored: one answer holds for whatever target is asked about.
    int may_pursue(int32_t) const override { return pursue; }
    int pursue;
};

// A combat unit that records what it tells itself.
struct Fighter : VOK_Combat_Object {
    Fighter(VOK_Master_Static_Object* m, VOK_Player* p, float x, float y)
        : VOK_Combat_Object(m, p, x, y, 0.0f, 1) {}
    // A notice is recorded before it is passed on, so one raised while the base class handles it
    // lands behind it in the list. Code 512 is left out because tests compare the last notice, or
    // the whole list, exactly. The third value is dropped.
    void notify(int32_t from, int32_t to, int32_t code, int32_t v1, int32_t v2, int32_t v3) override {
        if (from == id && to == id && code != 512) notices.push_back({code, v1, v2});
        VOK_Combat_Object::notify(from, to, code, v1, v2, v3);
    }
    std::vector<Notice> notices;
};

// Returns null when the small world cannot be built, which is why the tests assert the result
// before using it. The world is a Hiding_World so that a test can make a target vanish by its id.
std::unique_ptr<VOK_Game_World> battle_world() {
    auto w = small_world<behaviour_test::Hiding_World>();
    if (!w) return nullptr;
    add_combat_types(*w);
    add_archer_types(*w);
    for (int i = 0; i < w->get_player_count(); ++i) {
        VOK_Player* p = w->get_player(i);
        // Built anew for each player, so a test can change player 1's type and leave player 2's as
        // it was.
        auto still = zero_type<VOK_Master_Combat_Object>(still_type, 50, 100);
        still->size_x = still->size_y = 0.25f;
        // The 6 is the damage of one blow: the tests below find 94 hit points left after a single
        // strike.
        still->attacks = {{4, 6}};
        still->missile_type_id = -1;
        still->accuracy_percent = 100;
        still->max_range = 1.0f;
        // Two seconds are four of the 0.5 s ticks.
        still->reload_time = 2.0f;
        // The type has to be in the table before the loop below, which looks up all three ids and
        // uses the results unchecked.
        p->master_types.push_back(std::move(still));
        for (int16_t id : {soldier_type, archer_type, still_type}) {
            auto* t = static_cast<VOK_Master_Combat_Object*>(p->get_master_type(id));
            // Seen wherever explored: the whole map is explored below.
            t->visible_in_fog = 1;
            // With the largest float as turn rate, turning holds up no strike, so the timing in
            // these tests comes from range and reload.
            t->turn_rate = t->turn_reference_speed = VOK_Master_Static_Object::largest_float;
            t->terrain_restriction = 0;
        }
        // Exploring gives visibility 128, not 15, so targets count as seen through the fog flag
        // set above. A player may have no map.
        if (p->visible_map) p->visible_map->explore_all();
        static_cast<VOK_Master_Combat_Object*>(p->get_master_type(archer_type))->speed = 1.0f;
        // One second is two ticks; the standing point attack below counts its missiles on this
        // basis.
        static_cast<VOK_Master_Combat_Object*>(p->get_master_type(archer_type))->reload_time = 1.0f;
    }
    return w;
}

// A change to the returned type reaches all of that player's units that use it, also those made
// earlier, and lasts for the rest of the test. The cast is unchecked, so the id must name a combat
// type.
VOK_Master_Combat_Object* type_of(VOK_Game_World& w, int player, int16_t id) {
    return static_cast<VOK_Master_Combat_Object*>(w.get_player(player)->get_master_type(id));
}

// A pursue value of 0 or 1 becomes the answer of the unit's Test_AI; a negative one leaves the
// unit without a unit AI.
Fighter* fighter(VOK_Game_World& w, int player, float x, float y, int16_t type = soldier_type,
                 int pursue = 1) {
    VOK_Player* p = w.get_player(player);
    auto* f = new Fighter(p->get_master_type(type), p, x, y);
    if (pursue >= 0) f->set_unit_ai(std::make_unique<Test_AI>(f, pursue));
    return f;
}

// Gives null when the head of the list is some other action, so callers can assert on it.
VOK_Action_Attack* attack_of(const VOK_Static_Object* u) {
    return dynamic_cast<VOK_Action_Attack*>(u->get_action_list()->current());
}

// Pushes the attack straight onto the list without going through the unit's attack order. The push
// also activates it, so the state may already be Failed, Goto or Work2 on return. The list owns
// the action, and the returned pointer holds as long as the action stays there. A range of 0 takes
// the unit's own.
VOK_Action_Attack* attack_on(VOK_Static_Object* u, VOK_Static_Object* t, float range = 0.0f) {
    auto a = std::make_unique<VOK_Action_Attack>(u, t, nullptr, nullptr, nullptr, range, 0.0f, int16_t(-1),
                                                 int16_t(0));
    VOK_Action_Attack* raw = a.get();
    u->get_action_list()->push(std::move(a));
    return raw;
}

// One fixed tick of the units, in order.
void tick(VOK_Game_World& w, std::initializer_list<VOK_Static_Object*> units) {
    // World time is in milliseconds. It moves on before the units run, so all of them see the same
    // time within a tick.
    w.world_time += 500;
    // The order of the list decides who acts first, which settles an even fight. Units in state 7
    // or above are passed over.
    for (VOK_Static_Object* u : units)
        if (u->state < 7) u->update();
}

int count_of(const std::vector<Notice>& n, int32_t code) {
    int c = 0;
    for (const Notice& x : n)
        c += x.code == code;
    return c;
}

// Counts what is in the player's list at this moment, skipping empty slots. The tests tick just
// their units and not the missiles, so launched ones can still be counted at the end.
int missiles_of(VOK_Player* p) {
    int n = 0;
    for (VOK_Static_Object* o : p->objects->entries)
        n += o && o->type_code == 60;
    return n;
}

// Writes the whole list with its sub-actions and the closing 0, so two lists can be compared byte
// for byte.
std::vector<uint8_t> saved(const VOK_Action_List& l) {
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    l.save(out);
    return bw.data();
}

} // namespace

TEST(ActionAttack, MeleeDuelEndsWhenOneDies) {
    auto w = battle_world();
    ASSERT_TRUE(w);
    Fighter* a = fighter(*w, 1, 5.5f, 5.5f);
    // Four tiles apart, both start out of range and have to close in first.
    Fighter* b = fighter(*w, 2, 9.5f, 5.5f);
    ASSERT_EQ(a->order_attack(b->id, 1), 1);
    ASSERT_EQ(b->order_attack(a->id, 1), 1);
    ASSERT_TRUE(attack_of(a));
    EXPECT_EQ(attack_of(a)->state, VOK_Action::state_goto);
    EXPECT_EQ(attack_of(a)->max_range, 1.0f);
    int ticks = 0;
    // State 2 is a living unit. The cap of 400 ticks turns a duel that stalls into a failure
    // instead of an endless loop.
    while (a->state == 2 && b->state == 2 && ticks < 400) {
        tick(*w, {a, b});
        ++ticks;
    }
    ASSERT_LT(ticks, 400);
    // The first to strike wins: a strikes first in every exchange of 8-damage blows.
    EXPECT_EQ(a->state, 2);
    EXPECT_GT(b->state, 2);
    EXPECT_EQ(b->hit_points, 0.0f);
    // Twelve blows of 8 take 96 of 100 hit points and the 13th kills. Since a strikes first, b
    // dies at a's 13th blow having landed 12, which leaves a with 4.
    EXPECT_EQ(a->hit_points, 100.0f - 8.0f * 12.0f);
    // The lost target ends the attack (result 5), and the finished attack leaves the list.
    tick(*w, {a, b});
    // Ending takes two ticks: the first finds the target lost and sets Done, the second takes the
    // action off the list.
    EXPECT_EQ(attack_of(a)->state, VOK_Action::state_done);
    tick(*w, {a, b});
    EXPECT_FALSE(a->has_action());
    EXPECT_EQ(count_of(a->notices, 506), 1);
    EXPECT_EQ(a->notices.back(), (Notice{506, 600, 0}));
    // Strikes came no faster than the reload: 13 blows over at least 12 reloads of 2 s.
    EXPECT_GE(ticks, 12 * 4);
    EXPECT_LE(a->distance_to(b), 1.0f);
}

TEST(ActionAttack, RangeChecks) {
    auto w = battle_world();
    ASSERT_TRUE(w);
    type_of(*w, 1, archer_type)->min_range = 2.0f;
    const struct Case {
        const char* what;
        int16_t type;
        float own_range; // the master's max range; 0.1 or less reaches half a tile further
        float action_range, min_range;
        float edge; // edge distance to the target
        int pursue;
        // The result is that of the check, and reach is the value written through its pointer: 0
        // too close, 1 in range, 2 too far.
        int result, reach;
        // 0 means the check left the state of the new action alone.
        uint8_t state; // after the check
        // -1 means that no notice at all may have been sent.
        int32_t notice;
    } cases[] = {
        {"melee reaches half a tile further", soldier_type, 0.0f, 1.0f, 0.0f, 1.4f, 0, 1, 1, 0, -1},
        {"melee beyond that is too far", soldier_type, 0.0f, 1.0f, 0.0f, 1.6f, 0, 0, 2, 13, 509},
        {"ranged at its max range", archer_type, 5.0f, 5.0f, 2.0f, 5.0f, 0, 1, 1, 0, -1},
        {"ranged just beyond it", archer_type, 5.0f, 5.0f, 2.0f, 5.1f, 0, 0, 2, 13, 509},
        {"too far, may pursue: closes in", archer_type, 5.0f, 5.0f, 2.0f, 7.0f, 1, 0, 2, 4, 509},
        {"too close, may not pursue", archer_type, 5.0f, 5.0f, 2.0f, 1.0f, 0, 0, 0, 13, 510},
        {"too close, may pursue: waits", archer_type, 5.0f, 5.0f, 2.0f, 1.0f, 1, 0, 0, 0, 510},
        {"too far for a unit that cannot move", still_type, 1.0f, 1.0f, 0.0f, 3.0f, 1, 0, 2, 13, 509},
    };
    for (const Case& c : cases) {
        // Set before the check because the extra half tile hangs on the unit's own range, not on
        // the action's. With an own range of 0 and an action range of 1.0 the reach is 1.5, so an
        // edge of 1.4 passes and 1.6 fails.
        type_of(*w, 1, c.type)->max_range = c.own_range;
        Fighter* u = fighter(*w, 1, 5.5f, 5.5f, c.type, c.pursue);
        // The 0.5 makes up for the sizes of the two units, 0.25 each, so that the gap between
        // their edges is c.edge. An edge of 1.4 puts the target at x 7.4.
        Fighter* t = fighter(*w, 2, 5.5f + 0.5f + c.edge, 5.5f, soldier_type, 0);
        // The action is kept off the list, so no activation runs and a change of state can come
        // from the check alone.
        auto a = std::make_unique<VOK_Action_Attack>(u, t, nullptr, nullptr, nullptr, c.action_range,
                                                     c.min_range, int16_t(-1), int16_t(0));
        int reach = -1;
        EXPECT_EQ(a->ready_to_strike(&reach), c.result) << c.what;
        EXPECT_EQ(reach, c.reach) << c.what;
        EXPECT_EQ(a->state, c.state) << c.what;
        if (c.notice == -1)
            EXPECT_TRUE(u->notices.empty()) << c.what;
        else
            EXPECT_EQ(count_of(u->notices, c.notice), 1) << c.what;
        if (c.result == 1) {
            // In range the point is where the target stood; a target that moved half a tile or less
            // is not measured again, even when that takes it out of range.
            EXPECT_EQ(a->get_target_x(), t->x) << c.what;
            t->set_position(t->x + 0.5f, t->y, t->z);
            EXPECT_EQ(a->ready_to_strike(&reach), 1) << c.what;
            // The step before did not move the remembered point, so the target is now 0.6 from it.
            // That is over half a tile and the distance is measured again: the archer's 5.0 has
            // become 5.6, beyond its range of 5.0.
            t->set_position(t->x + 0.1f, t->y, t->z);
            EXPECT_EQ(a->ready_to_strike(&reach), 0) << c.what;
            EXPECT_EQ(reach, 2) << c.what;
        }
        // The action goes first, while the units it points to are still as the check left them.
        a.reset();
        u->kill();
        t->kill();
        // All cases share one world, so the dead units are moved away from the spot where the next
        // case places its own.
        u->set_position(-5.0f, -5.0f, 0.0f);
        t->set_position(-5.0f, -5.0f, 0.0f);
    }
}

TEST(ActionAttack, AHiddenTargetIsFollowedOnlyByAnAggressiveUnit) {
    auto w = battle_world();
    ASSERT_TRUE(w);
    const struct {
        const char* what;
        int explored; // else unexplored
        uint8_t in_fog, stance;
        int pursue;
        // -1 is the preset value and shows that the check ended before measuring the distance.
        int reach;
        uint8_t state;
    } cases[] = {
        {"explored, its type seen under fog", 1, 1, 3, 0, 1, 0},
        {"explored only", 1, 0, 3, 0, -1, 13},
        {"unexplored", 0, 1, 3, 1, -1, 13},
        {"unexplored, aggressive and may pursue", 0, 1, 0, 1, -1, 5},
        {"unexplored, aggressive but may not pursue", 0, 1, 0, 0, -1, 13},
    };
    for (const auto& c : cases) {
        VOK_Player_Visible_Map* v = w->get_player(1)->visible_map;
        // Wipes what the world setup or the case before has explored; without it the unexplored
        // cases would start out explored.
        v->set_all(255);
        if (c.explored) v->explore_all();
        // The flag belongs to the target's type, so it is player 2's copy that is changed.
        type_of(*w, 2, still_type)->visible_in_fog = c.in_fog;
        Fighter* u = fighter(*w, 1, 5.5f, 5.5f, soldier_type, c.pursue);
        u->get_unit_ai()->stance = c.stance;
        Fighter* t = fighter(*w, 2, 6.5f, 5.5f, still_type, 0);
        // Checks the premise of the case before the attack is tried: 128 for explored ground, 0
        // for unexplored.
        EXPECT_EQ(t->visibility_for(1), c.explored ? 128 : 0) << c.what;
        VOK_Action_Attack a(u, t, nullptr, nullptr, nullptr, 0.0f, 0.0f, int16_t(-1), int16_t(0));
        int reach = -1;
        a.ready_to_strike(&reach);
        EXPECT_EQ(reach, c.reach) << c.what;
        EXPECT_EQ(a.state, c.state) << c.what;
        u->kill();
        t->kill();
    }
}

TEST(ActionAttack, ChasesALostTargetToWhereItWasLastSeen) {
    auto w = battle_world();
    ASSERT_TRUE(w);
    Fighter* u = fighter(*w, 1, 5.5f, 5.5f);
    Fighter* t = fighter(*w, 2, 10.5f, 6.5f, still_type, 0);
    UnitAIModule* ai = u->get_unit_ai();
    ASSERT_EQ(u->order_attack(t->id, 1), 1);
    // The chase needs an order and stance 0 along with leave to pursue. The second half of this
    // test shows an attack without an order ending at once.
    ai->set_order(700, 0);
    ai->stance = 0;
    tick(*w, {u});
    // The target is deleted while the unit closes in: it heads on to the target's last position.
    behaviour_test::hiding(*w).hidden.insert(t->id);
    tick(*w, {u});
    VOK_Action_Attack* a = attack_of(u);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->state, VOK_Action::state_goto2);
    // Target and id are cleared, but the last position outlives them: it is what the unit now
    // walks to.
    EXPECT_EQ(a->target, nullptr);
    EXPECT_EQ(a->target_id, -1);
    EXPECT_EQ(a->last_x, 10.5f);
    EXPECT_EQ(ai->get_target_id(), -1);
    // Forty ticks are 20 s. The loop ends earlier once the attack has left the list.
    for (int i = 0; i < 40 && u->has_action(); ++i) {
        tick(*w, {u});
    }
    EXPECT_FALSE(u->has_action());
    EXPECT_LE(u->distance_to_point(10.5f, 6.5f), 1.0f);
    EXPECT_EQ(u->notices.back(), (Notice{506, 600, 0}));

    // Without an order, or not aggressive, a lost target ends the attack at once.
    Fighter* v = fighter(*w, 1, 5.5f, 12.5f);
    Fighter* s = fighter(*w, 2, 8.5f, 12.5f, still_type, 0);
    ASSERT_EQ(v->order_attack(s->id, 1), 1);
    v->get_unit_ai()->set_order(-1, 0);
    behaviour_test::hiding(*w).hidden.insert(s->id);
    // The list is updated directly because tick throws away the result, and the 5 is what matters
    // here. After this one update the attack is Done but still on the list.
    EXPECT_EQ(v->get_action_list()->update(), 5);
    EXPECT_EQ(attack_of(v)->state, VOK_Action::state_done);
    EXPECT_EQ(v->notices.back(), (Notice{506, 600, 0}));
}

TEST(ActionAttack, RedirectCases) {
    auto w = battle_world();
    ASSERT_TRUE(w);
    Fighter* u = fighter(*w, 1, 5.5f, 5.5f, soldier_type, 0);
    Fighter* near = fighter(*w, 2, 6.5f, 5.5f, still_type, 0);
    Fighter* far = fighter(*w, 2, 12.5f, 5.5f, still_type, 0);
    VOK_Action_Attack* a = attack_on(u, near);
    ASSERT_EQ(a->state, VOK_Action::state_work2); // in range and reloaded: the strike begins
    // A marker: taking a new target sets the count back to 0, while a refused redirect or one to
    // the current target leaves the 3.
    u->shot_count = 3;
    EXPECT_EQ(a->redirect(nullptr, 0.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ(a->redirect(near, 0.0f, 0.0f, 0.0f), 1); // already attacking it
    EXPECT_EQ(u->shot_count, 3);
    EXPECT_EQ(a->redirect(far, 0.0f, 0.0f, 0.0f), 0); // out of reach, may not pursue
    EXPECT_EQ(a->target, near);
    // The same redirect that was just refused is now taken, so the pursuit answer alone makes the
    // difference.
    static_cast<Test_AI*>(u->get_unit_ai())->pursue = 1;
    EXPECT_EQ(a->redirect(far, 0.0f, 0.0f, 0.0f), 1);
    EXPECT_EQ(a->target, far);
    EXPECT_EQ(a->state, VOK_Action::state_goto);
    // The last seen position moves to the new target together with the redirect, before any tick
    // has run.
    EXPECT_EQ(a->last_x, 12.5f);
    EXPECT_EQ(u->shot_count, 0);
    EXPECT_TRUE(a->has_sub_action_type(VOK_Action_Move::action_type));
    // The order redirects the head to the same target instead of replacing it.
    EXPECT_EQ(u->order_attack(far->id, 1), 1);
    EXPECT_EQ(attack_of(u), a);
    // A unit that cannot move takes a target within its reach and aims at once.
    Fighter* tower = fighter(*w, 1, 5.5f, 9.5f, still_type, 0);
    Fighter* next = fighter(*w, 2, 6.5f, 9.5f, still_type, 0);
    // The target is about four tiles away and the tower reaches one. The failed attack stays on
    // the list, so it can still be redirected.
    VOK_Action_Attack* ta = attack_on(tower, near);
    EXPECT_EQ(ta->state, VOK_Action::state_failed); // out of its reach
    EXPECT_EQ(ta->redirect(far, 0.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ(ta->redirect(next, 0.0f, 0.0f, 0.0f), 1);
    // Range, facing and reload are all met, so the redirect runs through the aiming to the strike
    // animation in the same call.
    EXPECT_EQ(ta->state, VOK_Action::state_work2);
    // The launch frame is 0, so the blow lands in the first update, and the attack keeps running.
    EXPECT_EQ(tower->get_action_list()->update(), 0);
    EXPECT_EQ(next->hit_points, 94.0f);
    // Asked before a stop, the attack ends itself and stays on the list.
    EXPECT_EQ(u->get_action_list()->head_on_stop(), 1);
    EXPECT_EQ(a->state, VOK_Action::state_done);
    EXPECT_EQ(attack_of(u), a);
}

TEST(ActionAttack, PointAttackClosesInStrikesOnceAndEnds) {
    auto w = battle_world();
    ASSERT_TRUE(w);
    // The point is nine tiles away and the archer's range is 5, so it must walk about four tiles
    // first.
    Fighter* u = fighter(*w, 1, 3.5f, 5.5f, archer_type);
    ASSERT_EQ(u->order_attack_point(12.5f, 5.5f, 0.0f, 1), 1);
    // The order is told to the unit AI as an attack on the point.
    EXPECT_EQ(u->get_unit_ai()->get_order(), 700);
    VOK_Action_Attack* a = attack_of(u);
    ASSERT_TRUE(a);
    // Out of range: the check and the activation each start a move.
    EXPECT_EQ(a->state, VOK_Action::state_goto);
    // A point attack starts with two moves and both are already spent here, so it will stop after
    // its first strike.
    EXPECT_EQ(a->point_moves_left, 0);
    int ticks = 0;
    while (u->has_action() && ticks < 80) {
        tick(*w, {u});
        ++ticks;
    }
    EXPECT_LT(ticks, 80);
    // A single missile shows that the attack ended after one strike.
    EXPECT_EQ(missiles_of(w->get_player(1)), 1);
    EXPECT_LE(u->distance_to_point(12.5f, 5.5f), 5.0f);
    EXPECT_EQ(u->notices.back(), (Notice{506, 600, 0}));

    // Standing in range with both moves left, it keeps striking the point.
    Fighter* v = fighter(*w, 1, 8.5f, 12.5f, archer_type, 0);
    ASSERT_EQ(v->order_attack_point(11.5f, 12.5f, 0.0f, 1), 1);
    for (int i = 0; i < 12; ++i)
        tick(*w, {v});
    EXPECT_EQ(attack_of(v)->point_moves_left, 2);
    // Twelve ticks are 6 s, at a reload of 1 s enough for at least five missiles. The 1 taken off
    // is the first archer's, since the count covers the whole player.
    EXPECT_GE(missiles_of(w->get_player(1)) - 1, 5);
}

TEST(ActionAttack, AlliesContainersAndOneStrikeUnits) {
    auto w = battle_world();
    ASSERT_TRUE(w);
    // A target whose owner becomes an ally ends the attack with 507.
    Fighter* u = fighter(*w, 1, 5.5f, 5.5f, soldier_type, 0);
    Fighter* t = fighter(*w, 2, 6.5f, 5.5f, still_type, 0);
    attack_on(u, t);
    // Changed after the attack has begun, and just on the attacker's side: 0 is allied, and the 3
    // put back below is hostile.
    w->get_player(1)->stances[2] = 0;
    tick(*w, {u});
    // Unlike a lost target, an allied one takes the attack off the list within the same tick.
    EXPECT_FALSE(u->has_action());
    EXPECT_EQ(u->notices.back(), (Notice{507, 600, t->id}));
    w->get_player(1)->stances[2] = 3;

    // A class-34 unit of a computer player strikes once and is done.
    type_of(*w, 1, still_type)->object_class = 34;
    // The single strike depends on both the class and the computer player, so the flag is cleared
    // again before the next scene.
    w->get_player(1)->computer_player = 1;
    Fighter* c = fighter(*w, 1, 5.5f, 8.5f, still_type, 0);
    Fighter* e = fighter(*w, 2, 6.5f, 8.5f, still_type, 0);
    EXPECT_EQ(attack_on(c, e)->state, VOK_Action::state_work2);
    tick(*w, {c});
    EXPECT_FALSE(c->has_action());
    EXPECT_EQ(e->hit_points, 94.0f);
    // A dying target is lost; one of class 31 stays a target of a class-36 unit until it decays.
    w->get_player(1)->computer_player = 0;
    type_of(*w, 1, still_type)->object_class = 36;
    type_of(*w, 2, still_type)->object_class = 31;
    Fighter* d = fighter(*w, 1, 5.5f, 11.5f, still_type, 0);
    Fighter* f = fighter(*w, 2, 6.5f, 11.5f, still_type, 0);
    attack_on(d, f);
    // The state is set by hand, so the attack sees a dying target without a killing blow. At 3 it
    // goes on; at 6 the target counts as lost.
    f->state = 3;
    EXPECT_EQ(d->get_action_list()->update(), 0);
    f->state = 6;
    EXPECT_EQ(d->get_action_list()->update(), 5);
}

TEST(ActionAttack, WithoutAUnitAIItFailsAndReadsNoStance) {
    auto w = battle_world();
    ASSERT_TRUE(w);
    Fighter* u = fighter(*w, 1, 5.5f, 5.5f, soldier_type, -1);
    Fighter* t = fighter(*w, 2, 6.5f, 5.5f, still_type, 0);
    VOK_Action_Attack* a = attack_on(u, t);
    // The target is within range, so it is the missing unit AI that makes the attack fail on
    // activation.
    EXPECT_EQ(a->state, VOK_Action::state_failed);
    EXPECT_EQ(u->get_action_list()->update(), 3);
    // A failed attack is not taken off the list: a second update gives 3 again and sends a second
    // 505. The push itself sends none, since the list of notices is compared whole.
    EXPECT_EQ(u->get_action_list()->update(), 3);
    EXPECT_EQ(u->notices, (std::vector<Notice>{{505, 600, 0}, {505, 600, 0}}));
    // Driven on by hand, a lost target ends it (no order, stance 3: no chase).
    u->notices.clear();
    // Lifts the attack out of Failed; otherwise the update would return 3 again before it looked
    // for the target.
    a->set_state(VOK_Action::state_work);
    behaviour_test::hiding(*w).hidden.insert(t->id);
    EXPECT_EQ(u->get_action_list()->update(), 5);
    EXPECT_EQ(u->notices.back(), (Notice{506, 600, 0}));
    // Out of range without a unit AI: no pursuit, so it fails.
    Fighter* v = fighter(*w, 2, 12.5f, 5.5f, still_type, 0);
    u->get_action_list()->clear();
    // Null still picks the constructor for an object, because the helper's parameter has that
    // type. The attack has no target until the redirect offers one seven tiles away.
    a = attack_on(u, nullptr);
    EXPECT_EQ(a->redirect(v, 0.0f, 0.0f, 0.0f), 0);
}

TEST(ActionAttack, AttackOrders) {
    auto w = battle_world();
    ASSERT_TRUE(w);
    Fighter* u = fighter(*w, 1, 5.5f, 5.5f);
    Fighter* e = fighter(*w, 2, 9.5f, 5.5f, still_type, 0);
    Fighter* e2 = fighter(*w, 2, 9.5f, 8.5f, still_type, 0);
    enum Head { same, fresh };
    struct Step {
        const char* what;
        std::function<int()> order;
        int result;
        // Whether the head of the list after the order is the action from before or a new one.
        Head head;
    };
    // The steps build on each other: each order meets the head that the one before it left, so
    // their order matters.
    const Step steps[] = {
        {"an attack replaces the list", [&] { return u->order_attack(e->id, 0); }, 1, fresh},
        {"the same target is kept", [&] { return u->order_attack(e->id, 0); }, 1, same},
        {"forced, the attack takes it again itself", [&] { return u->order_attack(e->id, 1); }, 1, same},
        {"another target replaces it", [&] { return u->order_attack(e2->id, 0); }, 1, fresh},
        {"an unknown id is refused", [&] { return u->order_attack(9999, 1); }, 0, same},
        {"the unit itself is refused", [&] { return u->order_attack(u->id, 1); }, 0, same},
        {"a point attack replaces it", [&] { return u->order_attack_point(3.5f, 4.5f, 0.0f, 0); }, 1, fresh},
        {"the same point is kept", [&] { return u->order_attack_point(3.5f, 4.5f, 0.0f, 0); }, 1, same},
        {"forced, the same point is made anew", [&] { return u->order_attack_point(3.5f, 4.5f, 0.0f, 1); }, 1,
         fresh},
        {"a point that is not finite is refused", [&] { return u->order_attack_point(NAN, 4.5f, 0.0f, 1); },
         0, same},
    };
    for (const Step& s : steps) {
        VOK_Action* before = u->get_action_list()->current();
        // The mark tells a kept action from a new one. Comparing addresses would not do, since a
        // new action may be given the memory of the old one. In the first step the list is empty
        // and there is nothing to mark.
        if (before) before->timer = 77.0f;
        EXPECT_EQ(s.order(), s.result) << s.what;
        // Read again, because the order may have destroyed the action that before points to.
        VOK_Action* after = u->get_action_list()->current();
        ASSERT_TRUE(after) << s.what;
        EXPECT_EQ(after->get_type(), VOK_Action_Attack::action_type) << s.what;
        EXPECT_EQ(after->timer == 77.0f, s.head == same) << s.what;
        // A replaced attack must be gone, not left waiting beneath the new one.
        EXPECT_EQ(u->get_action_list()->count(), 1) << s.what;
    }

    // A class-58 unit becomes the owner's type 293 (83 with task group 1) before it attacks.
    type_of(*w, 1, still_type)->object_class = 58;
    VOK_Player* p = w->get_player(1);
    // Types are placed by their id, so the table is filled with null entries until index 293
    // exists, which means 294 entries.
    while (p->master_types.size() <= 293)
        p->master_types.push_back(nullptr);
    // Both candidates are present, so the id found below shows which one was chosen and not merely
    // which one existed.
    p->master_types[83] = zero_type<VOK_Master_Combat_Object>(83, 50, 100);
    p->master_types[293] = zero_type<VOK_Master_Combat_Object>(293, 50, 100);
    Fighter* m = fighter(*w, 1, 5.5f, 12.5f, still_type, 0);
    EXPECT_EQ(m->order_attack(e->id, 1), 1);
    EXPECT_EQ(m->get_master_id(), 293);
    // The first unit has already changed to type 293, so this touches the next one alone.
    type_of(*w, 1, still_type)->task_group = 1;
    Fighter* m2 = fighter(*w, 1, 5.5f, 14.5f, still_type, 0);
    EXPECT_EQ(m2->order_attack(e->id, 1), 1);
    EXPECT_EQ(m2->get_master_id(), 83);
}

TEST(ActionAttack, MadeForAnAttackTask) {
    auto w = battle_world();
    ASSERT_TRUE(w);
    Fighter* u = fighter(*w, 1, 5.5f, 5.5f, archer_type);
    Fighter* e = fighter(*w, 2, 9.5f, 5.5f, still_type, 0);
    VOK_Task task(0);
    task.task_type = 7;
    task.work_range = 4.0f;
    task.move_sprite = w->sprites->get(1);
    type_of(*w, 1, archer_type)->min_range = 1.5f;
    type_of(*w, 1, archer_type)->release_frame = 3;
    // The action is returned to the caller and not put on the list, yet the unit AI has been told
    // its activity and target by then.
    auto made = u->get_action_list()->make_action_for_task(&task, e, 0.0f, 0.0f, 0.0f, 0);
    auto* a = dynamic_cast<VOK_Action_Attack*>(made.get());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->target, e);
    // The range comes from the task, while min range, missile and launch frame come from the
    // unit's type.
    EXPECT_EQ(a->max_range, 4.0f);
    EXPECT_EQ(a->min_range, 1.5f);
    EXPECT_EQ(a->missile_type, 12);
    EXPECT_EQ(a->launch_frame, 3);
    EXPECT_EQ(a->approach_sprite, w->sprites->get(1));
    EXPECT_EQ(u->get_unit_ai()->get_activity(), 600);
    EXPECT_EQ(u->get_unit_ai()->get_target_id(), e->id);
    // Without an object the same task gives an attack on the point, and the target id told a
    // moment ago is replaced by -1.
    auto at_point = u->get_action_list()->make_action_for_task(&task, nullptr, 7.0f, 8.0f, 0.0f, 0);
    ASSERT_TRUE(at_point);
    EXPECT_EQ(static_cast<VOK_Action_Attack*>(at_point.get())->point_moves_left, 2);
    EXPECT_EQ(u->get_unit_ai()->get_target_id(), -1);
    // A task type with no action for it gives null.
    task.task_type = 99;
    EXPECT_FALSE(u->get_action_list()->make_action_for_task(&task, e, 0.0f, 0.0f, 0.0f, 0));
}

namespace {

// An attack closing in (with its move sub-action) on the unit's list, with every field set.
struct Saved_Scene {
    std::unique_ptr<VOK_Game_World> w = battle_world();
    Fighter* u = nullptr;
    Fighter* e = nullptr;
    Saved_Scene() {
        // Leaves both units null, so a test has to assert the world before it touches them.
        if (!w) return;
        u = fighter(*w, 1, 5.5f, 5.5f, archer_type);
        // Ten tiles away and far beyond the range of 4.5, so the push starts a move and the record
        // holds a sub-action.
        e = fighter(*w, 2, 15.5f, 6.5f, still_type, 0);
        // The numbers differ from each other, so swapped fields would show, and 4.5 and 1.25 are
        // exact in binary, so they can be compared without a tolerance.
        auto a = std::make_unique<VOK_Action_Attack>(u, e, w->sprites->get(1), nullptr, w->sprites->get(1),
                                                     4.5f, 1.25f, int16_t(12), int16_t(7));
        // Set before the push, because the push starts the move; the Python test expects the 1 in
        // the attack and in its move.
        a->follow_mode = 1;
        u->get_action_list()->push(std::move(a));
    }
};

} // namespace

TEST(ActionAttack, SavedRecordRoundTripsAndBadRecordsAreRefused) {
    Saved_Scene s;
    ASSERT_TRUE(s.w);
    VOK_Action_Attack* a = attack_of(s.u);
    ASSERT_EQ(a->state, VOK_Action::state_goto);
    const std::vector<uint8_t> first = saved(*s.u->get_action_list());
    Fighter* twin = fighter(*s.w, 1, 5.5f, 5.5f, archer_type);
    Byte_Reader r(first.data(), first.size());
    VOK_Memory_In in(r);
    ASSERT_EQ(twin->get_action_list()->load(in), 1);
    // The record holds ids, so the target can be compared only after they have been turned back
    // into pointers.
    twin->get_action_list()->relink();
    const auto* b = attack_of(twin);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->target, s.e);
    EXPECT_EQ(b->approach_sprite, s.w->sprites->get(1));
    EXPECT_EQ(b->max_range, 4.5f);
    EXPECT_EQ(b->min_range, 1.25f);
    EXPECT_EQ(b->launch_frame, 7);
    EXPECT_TRUE(b->has_sub_action_type(VOK_Action_Move::action_type));
    // Saving the loaded copy must give the same bytes, which also covers fields not compared one
    // by one above.
    EXPECT_EQ(saved(*twin->get_action_list()), first);

    // Offsets from the end of the list: the attack's own fields end 2 bytes (the list's 0) before it.
    const size_t end = first.size() - 2;
    // Counted back over the saved fields: idle is followed by three floats, so 2 + 12 = 14. From
    // the strike flag on there are 3 single bytes, 3 sprite ids and 3 floats, 3 + 6 + 12 = 21. Two
    // floats and two 16-bit values come before that, 21 + 12 = 33.
    const size_t last_z = end - 4, idle = end - 14, pending = end - 21, max_range = end - 33;
    // Works on a fresh copy of the good record each time, so changes do not add up. A refusal
    // needs both signs: load returns 0 and the reader is marked as failed.
    auto refused = [&](size_t at, const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> bad = first;
        std::memcpy(bad.data() + at, bytes.data(), bytes.size());
        Byte_Reader br(bad.data(), bad.size());
        VOK_Memory_In bin(br);
        return twin->get_action_list()->load(bin) == 0 && bin.failed();
    };
    // Little-endian floats: 0x7fc00000 is a NaN and 0x7f800000 is infinity.
    const uint8_t nan_bytes[4] = {0x00, 0x00, 0xc0, 0x7f};
    const uint8_t inf_bytes[4] = {0x00, 0x00, 0x80, 0x7f};
    EXPECT_TRUE(refused(max_range, {nan_bytes, nan_bytes + 4}));
    EXPECT_TRUE(refused(last_z, {inf_bytes, inf_bytes + 4}));
    EXPECT_TRUE(refused(pending, {2}));
    EXPECT_TRUE(refused(pending + 1, {0xff}));
    EXPECT_FALSE(refused(pending + 2, {9})); // moves left is a count
    // A sprite id past the table gives none.
    std::vector<uint8_t> far = first;
    // The bytes 10 27 are 0x2710 in little-endian order, an id of 10000.
    far[idle] = 0x10;
    far[idle + 1] = 0x27;
    Byte_Reader fr(far.data(), far.size());
    VOK_Memory_In fin(fr);
    ASSERT_EQ(twin->get_action_list()->load(fin), 1);
    EXPECT_EQ(attack_of(twin)->idle_sprite, nullptr);
    // The bad id costs just its own sprite and the rest of the record is kept. Sprites are found
    // during load, as no relink has run here.
    EXPECT_EQ(attack_of(twin)->approach_sprite, s.w->sprites->get(1));
}

// Python reads the saved attack with its own inflate and struct reader.
TEST(ActionAttack, PythonReadsASavedAttack) {
    // Importing both modules in the trial run also skips the test where python3 was built without
    // zlib.
    if (std::system("python3 -c 'import zlib, struct' 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
    Saved_Scene s;
    ASSERT_TRUE(s.w);
    const std::string path = ::testing::TempDir() + "attack_record.sav";
    // The error flag is shared by all streams, so one left by an earlier test would otherwise fail
    // the check after the close.
    VOK_Save_Stream::write_error = 0;
    const int fd = VOK_Save_Stream::create(path.c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    ASSERT_GE(fd, 0);
    {
        // The braces end the writer's life before the stream beneath it is closed.
        VOK_Stream_Out out(fd);
        s.u->get_action_list()->save(out);
    }
    ASSERT_EQ(VOK_Save_Stream::close(fd), 0);
    ASSERT_EQ(VOK_Save_Stream::write_error, 0);
    // The -15 makes zlib read a raw deflate stream without header, and "<" reads little-endian
    // values without padding. actions() calls itself for the sub-actions, and a kind of 0 ends
    // each list. A wrong field width shows up as an unknown kind or as bytes left over; both end
    // the script with an error.
    const std::string script = R"PY(
import struct, sys, zlib
d = zlib.decompress(open(sys.argv[1], "rb").read(), -15)
pos = 0
def take(fmt):
    global pos
    v = struct.unpack_from("<" + fmt, d, pos)
    pos += struct.calcsize("<" + fmt)
    return v if len(v) > 1 else v[0]
def actions():
    out = []
    while True:
        kind = take("h")
        if kind == 0:
            return out
        state, t1, t2, tid, t2id, x, y, z, timer, follow, task, sub = take("BiiiiffffBhB")
        subs = actions()
        sprite = take("h")
        a = dict(kind=kind, state=state, target=t1, target_id=tid, x=x, follow=follow, sub=sub, subs=subs)
        if kind == 1:
            a["range"] = take("f")
        elif kind == 9:
            (a["max"], a["min"], a["missile"], a["frame"], a["pending"], a["own"], a["moves"], a["approach"],
             a["attack"], a["idle"], lx, ly, lz) = take("ffhhBBBhhhfff")
            a["last"] = (lx, ly, lz)
        else:
            raise ValueError(kind)
        out.append(a)
l = actions()
assert pos == len(d), (pos, len(d))
a = l[0]
m = a["subs"][0]
print(len(l), a["kind"], a["state"], a["target"], a["target_id"], a["x"], a["follow"], a["sub"], a["max"], a["min"],
      a["missile"], a["frame"], a["pending"], a["own"], a["moves"], a["approach"], a["idle"], "%g %g %g" % a["last"],
      len(a["subs"]), m["kind"], m["sub"], m["target"], m["range"], m["follow"])
)PY";
    const std::string script_path = ::testing::TempDir() + "attack_record.py";
    const std::string out_path = ::testing::TempDir() + "attack_record.txt";
    {
        // The inner scope closes the file, so the script is fully written before Python opens it.
        std::ofstream f(script_path);
        f << script;
    }
    // A failed assert or an exception in the script gives an exit code other than 0 and is caught
    // here, before any output is compared.
    ASSERT_EQ(std::system(("python3 " + script_path + " " + path + " > " + out_path).c_str()), 0);
    std::ifstream f(out_path);
    std::stringstream got;
    got << f.rdbuf();
    std::ostringstream want;
    const int32_t eid = s.e->id;
    // The values follow the order of the script's print. The last six belong to the move: one
    // sub-action of kind 1, its sub flag 1, the same target, the attack's max range of 4.5 as its
    // own, and follow mode 1. The target's z is written by a stream whose default format matches
    // the script's %g.
    want << "1 9 4 " << eid << " " << eid << " -1.0 1 0 4.5 1.25 12 7 0 0 0 1 1 15.5 6.5 " << s.e->z
         << " 1 1 1 " << eid << " 4.5 1\n";
    EXPECT_EQ(got.str(), want.str());
}

} // namespace action_attack_tests
