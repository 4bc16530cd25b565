/*
 * Drives the four actions through a test unit's action list in a small test world and checks the
 * states, notices, random draws and amounts that come out. Pushing an action activates it, so
 * several checks come straight after the push; later steps use either run, which moves the world
 * clock before each tick, or a bare list update. The wander test steps a model generator beside
 * the engine's and compares the two states, so one draw too many or too few fails it.
 */
#include "Engine/behaviour/action_misc.h"

#include "Engine/behaviour/action_move.h"
#include "Engine/behaviour/behaviour_test_support.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"

#include <gtest/gtest.h>

namespace action_misc_tests {

using namespace behaviour_test;

namespace {

// The simulation generator, written out: the draws each test expects.
struct Model_Random {
    // Has to start from the same value that is given to VOK_Random::set_state, or the two
    // sequences never line up.
    uint32_t state;
    int next() {
        // The unsigned arithmetic wraps at 32 bits, which is part of the sequence. The result is
        // bits 16 to 30, so 0 to 32767: from state 1 the new state is 2745024 and the draw is 41.
        state = state * 214013u + 2531011u;
        return static_cast<int>(state >> 16 & 0x7FFF);
    }
};

// Ticks the unit until its list answers something other than 0, at most n times. The clock moves
// before each tick, and a return of 0 means the action was still going after n ticks.
uint8_t run(VOK_Game_World& w, Test_Unit* u, int n) {
    uint8_t r = 0;
    for (int i = 0; i < n && r == 0; ++i) {
        w.world_time += 500;
        r = u->tick();
    }
    return r;
}

} // namespace

TEST(ActionMoveTask, WalksThenReportsFreeAndWaits) {
    auto w = unit_world();
    ASSERT_TRUE(w);
    // Without a point: free at once, and it stays in Search.
    Test_Unit* idle = unit(*w, 1, 5.5f, 5.5f);
    idle->list.push(std::make_unique<VOK_Action_Move_Task>(idle, nullptr, -1.0f, -1.0f, 0.0f));
    EXPECT_EQ(idle->list.current()->state, VOK_Action::state_search);
    EXPECT_EQ(idle->notices, (std::vector<Notice>{{514, 605, 0}}));
    // Search is a resting state here: three more ticks neither end the task nor repeat the notice.
    EXPECT_EQ(run(*w, idle, 3), 0);
    EXPECT_EQ(idle->notices.size(), 1u);
    // With a point: the move sub-action reports nothing, the task reports free on arrival.
    Test_Unit* u = unit(*w, 1, 5.5f, 5.5f);
    u->list.push(std::make_unique<VOK_Action_Move_Task>(u, nullptr, 9.5f, 5.5f, 0.0f));
    EXPECT_EQ(u->list.current()->state, VOK_Action::state_move);
    EXPECT_TRUE(u->list.current()->has_sub_action_type(1));
    // The limit of 30 ticks makes a walk that never arrives fail the state check below instead of
    // looping for ever.
    for (int i = 0; i < 30 && u->list.current()->state == VOK_Action::state_move; ++i)
        run(*w, u, 1);
    EXPECT_EQ(u->list.current()->state, VOK_Action::state_search);
    EXPECT_NEAR(u->x, 9.5f, 0.5f);
    EXPECT_EQ(u->notices, (std::vector<Notice>{{514, 605, 0}}));
    // Redirects: a point walks there, a negative one reports free again.
    VOK_Action* a = u->list.current();
    // The null object shows that a redirect needs nothing but the point. The action's own x must
    // take the new value too, not just the sub-action's.
    EXPECT_EQ(a->redirect(nullptr, 3.5f, 4.5f, 0.0f), 1);
    EXPECT_EQ(a->state, VOK_Action::state_move);
    EXPECT_EQ(a->x, 3.5f);
    EXPECT_EQ(a->redirect(nullptr, -1.0f, 4.5f, 0.0f), 1);
    EXPECT_EQ(a->state, VOK_Action::state_search);
    // A unit that cannot move: the move fails, the task reports free once more.
    Test_Unit* post = unit(*w, 1, 8.5f, 8.5f, post_type);
    post->list.push(std::make_unique<VOK_Action_Move_Task>(post, nullptr, 12.5f, 8.5f, 0.0f));
    // One tick is enough: the move fails on its activation because the unit's top speed is 0, and
    // the task sees that on its next update. The notices hold no 505, since a move that is a
    // sub-action keeps its failure to itself.
    run(*w, post, 1);
    EXPECT_EQ(post->list.current()->state, VOK_Action::state_search);
    EXPECT_EQ(post->notices, (std::vector<Notice>{{514, 605, 0}}));
    // Failed: 505 with the unit AI's activity (-1 without one), then Wait with the point dropped.
    post->list.current()->set_state(VOK_Action::state_failed);
    EXPECT_EQ(post->list.update(), 3);
    EXPECT_EQ(post->notices.back(), (Notice{505, -1, 0}));
    EXPECT_EQ(post->list.current()->state, VOK_Action::state_wait);
    EXPECT_EQ(post->list.current()->x, -1.0f);
}

TEST(ActionWander, DrawsTilesAndSpritePhases) {
    auto w = unit_world();
    ASSERT_TRUE(w);
    VOK_Task task(0);
    task.work_range = 0.5f;
    // Seeds whose first tile draw is 0 and 32767-ish: clamped into 1 .. size - 1.
    uint32_t low_seed = 0;
    // A draw gives tile 0 when it is at most 1092 (1092 * 30 = 32760, below 32767), so roughly one
    // seed in thirty will do and the search ends early.
    for (uint32_t s = 1; s < 100000; ++s) {
        Model_Random m{s};
        if (m.next() * 30 / 32767 == 0) {
            low_seed = s;
            break;
        }
    }
    ASSERT_NE(low_seed, 0u);
    for (uint32_t seed : {12345u, low_seed}) {
        Test_Unit* u = unit(*w, 1, 5.5f, 5.5f);
        u->list.push(std::make_unique<VOK_Action_Wander>(u, &task, -1.0f, 0.0f, 0.0f));
        VOK_Action* a = u->list.current();
        EXPECT_EQ(a->state, VOK_Action::state_search);
        // The seed is set after the push, so the count covers just the draws of the update below.
        VOK_Random::set_state(seed);
        Model_Random m{seed};
        u->list.update();
        // The x tile is drawn before the y tile; swapping them would give other tiles from the
        // same seed. The largest draw, 32767, gives 30 and 20, one past the last tile of the 30 by
        // 20 map, hence the upper clamp to 29 and 19.
        int tx = m.next() * 30 / 32767, ty = m.next() * 20 / 32767;
        tx = tx <= 0 ? 1 : tx > 29 ? 29 : tx;
        ty = ty <= 0 ? 1 : ty > 19 ? 19 : ty;
        // Integer division makes the phase a whole number of seconds: 5 for a draw of 0, 15 for
        // 32767.
        const float phase = static_cast<float>(5 + m.next() * 10 / 32767);
        EXPECT_EQ(VOK_Random::get_state(), m.state) << "three draws";
        EXPECT_EQ(a->state, VOK_Action::state_goto);
        ASSERT_TRUE(a->has_sub_action_type(1));
        const VOK_Action* leg = a->get_sub_actions()->current();
        EXPECT_EQ(leg->x, static_cast<float>(tx)) << seed;
        EXPECT_EQ(leg->y, static_cast<float>(ty)) << seed;
        EXPECT_EQ(leg->is_sub_action, 0) << "the leg reports to the unit AI as the unit's own move";
        EXPECT_EQ(a->timer, phase);
        if (seed == low_seed) {
            // The draw gave tile 0, which the lower clamp lifts to 1.
            EXPECT_EQ(leg->x, 1.0f);
        }
        // When the phase runs out, the second sprite's phase begins: one draw, the leg goes on.
        a->timer = 0.25f;
        w->world_time += 500;
        u->list.update();
        EXPECT_EQ(a->state, VOK_Action::state_work);
        EXPECT_EQ(a->timer, static_cast<float>(5 + m.next() * 10 / 32767));
        EXPECT_TRUE(a->has_sub_action_type(1));
        // Deletes the wander and its leg before the next seed's run, and deleting a move stops its
        // unit.
        u->list.clear();
    }
}

TEST(ActionWander, EachFinishedLegReportsAsAMoveAndStartsAnother) {
    auto w = unit_world();
    ASSERT_TRUE(w);
    VOK_Task task(0);
    task.work_range = 0.5f;
    VOK_Random::set_state(77);
    Test_Unit* u = unit(*w, 1, 5.5f, 5.5f);
    u->list.push(std::make_unique<VOK_Action_Wander>(u, &task, -1.0f, 0.0f, 0.0f));
    VOK_Action* a = u->list.current();
    int searches = 0;
    for (int i = 0; i < 400; ++i) {
        w->world_time += 500;
        u->tick();
        if (a->state == VOK_Action::state_search) ++searches;
    }
    // Two notices mean that at least one new leg began after an earlier one had ended.
    ASSERT_GE(u->notices.size(), 2u);
    for (const Notice& n : u->notices) {
        // A leg to a random tile may arrive (506) or fail (505); both are fine as long as the
        // activity is the move's 610.
        EXPECT_TRUE(n.code == 506 || n.code == 505) << n.code;
        EXPECT_EQ(n.value1, 610) << n.code;
    }
    EXPECT_TRUE(u->list.has_actions()) << "a wander never ends by itself";
}

TEST(ActionOrderAI, HandsTheOrderToTheUnitAIAndEnds) {
    auto w = unit_world();
    ASSERT_TRUE(w);
    Test_Unit* u = unit(*w, 1, 5.5f, 5.5f);
    Test_Unit* enemy = unit(*w, 2, 9.5f, 7.5f);
    struct Case {
        const char* what;
        bool with_ai;
        VOK_Static_Object* target;
        size_t orders;
    };
    const Case cases[] = {{"an order about the target", true, enemy, 1},
                          {"no target: no order", true, nullptr, 0},
                          {"no unit AI: no order", false, enemy, 0}};
    for (const Case& c : cases) {
        // Each case gets a new unit AI, so orders left from the case before cannot be counted;
        // null takes the AI away.
        u->set_unit_ai(c.with_ai ? std::make_unique<UnitAIModule>(u, 10) : nullptr);
        u->list.push(std::make_unique<VOK_Action_Order_AI>(u, c.target));
        // The order is handed over during the push. The update further down just answers 1 and
        // lets the list drop the action.
        EXPECT_EQ(u->list.current()->state, VOK_Action::state_done) << c.what;
        if (UnitAIModule* ai = u->get_unit_ai()) {
            ASSERT_EQ(ai->orders().size(), c.orders) << c.what;
            if (c.orders) {
                const VOK_Order_Record& o = ai->orders().front();
                EXPECT_EQ(o.issuer, 1);
                EXPECT_EQ(o.code, 701);
                EXPECT_EQ(o.target_id, enemy->id);
                EXPECT_EQ(o.target_kind, 2);
                EXPECT_EQ(o.x, 9.5f);
                EXPECT_EQ(o.range, 2.0f);
                EXPECT_EQ(o.parameter, 100);
            }
        }
        EXPECT_EQ(u->list.update(), 1) << c.what;
        EXPECT_FALSE(u->list.has_actions()) << c.what;
    }
}

TEST(ActionTimedWork, ProducesWithinItsBudget) {
    auto w = unit_world();
    ASSERT_TRUE(w);
    objects_test::add_combat_types(*w);
    VOK_Player* p = w->get_player(1);
    auto* m = static_cast<VOK_Master_Action_Object*>(p->get_master_type(objects_test::soldier_type));
    // This rate is multiplied by the task's 1.5. The capacity of 100 is far above the 12 that the
    // longest case makes, so the cap plays no part.
    m->work_rate = 2.0f;
    m->resource_capacity = 100;
    struct Case {
        const char* what;
        uint8_t direct;
        int16_t resource_in;
        float attribute; // 88, or 36 for resource 16
        int ticks;
        float store;      // afterwards
        float owner_gain; // of the resource-in attribute
        bool expires_when_emptied;
    };
    // Each tick: 0.5 s x 2 x 1.5 = 1.5.
    const Case cases[] = {
        {"into the store, budget 6: four ticks", 0, 1, 6.0f, 8, 6.0f, 0.0f, true},
        {"resource 16 reads attribute 36", 0, 16, 3.0f, 8, 3.0f, 0.0f, true},
        {"budget 0: without end", 0, 1, 0.0f, 8, 12.0f, 0.0f, false},
        {"straight to the owner: the budget is never used", 1, 2, 3.0f, 8, 0.0f, 12.0f, false},
    };
    for (const Case& c : cases) {
        Test_Unit* u = unit(*w, 1, 5.5f, 5.5f, objects_test::soldier_type);
        VOK_Task task(0);
        task.work_rate = 1.5f;
        task.resource_in = c.resource_in;
        task.work_flag = c.direct;
        // The attribute that should not be read holds 99, so a budget taken from the wrong one
        // fails the budget check.
        p->set_attribute(88, c.resource_in == 16 ? 99.0f : c.attribute);
        p->set_attribute(36, c.resource_in == 16 ? c.attribute : 99.0f);
        float before = 0.0f;
        // The player is shared by the cases and keeps what earlier ones produced, so the gain is
        // measured as a difference.
        p->get_attribute(c.resource_in, &before);
        u->list.push(std::make_unique<VOK_Action_Timed_Work>(u, &task));
        auto* a = static_cast<VOK_Action_Timed_Work*>(u->list.current());
        EXPECT_EQ(a->state, VOK_Action::state_work) << c.what;
        EXPECT_EQ(a->budget, c.attribute) << c.what;
        EXPECT_EQ(u->resource_type, c.resource_in) << c.what;
        for (int i = 0; i < c.ticks; ++i)
            EXPECT_EQ(u->list.update(), 0) << c.what;
        // Exact comparison is sound because 1.5 and its multiples have exact float values. With a
        // budget of 6, four ticks fill the store to 6 and the other four add nothing; with a
        // budget of 0, eight ticks give 12.
        EXPECT_EQ(u->resource_amount, c.store) << c.what;
        float after = 0.0f;
        p->get_attribute(c.resource_in, &after);
        EXPECT_EQ(after - before, c.owner_gain) << c.what;
        // Emptied by gatherers: a used-up producer expires (loses its hit points) on its next tick.
        u->resource_amount = 0.0f;
        // The store is empty in all four cases now, but just the two whose budget ran out expire.
        // The endless one started at 0, and the direct one still has its 3.
        u->list.update();
        EXPECT_EQ(u->hit_points == 0.0f, c.expires_when_emptied) << c.what;
    }
}

} // namespace action_misc_tests
