#include "Engine/behaviour/action_move.h"

#include "Engine/behaviour/behaviour_test_support.h"

#include <gtest/gtest.h>

namespace action_move_tests {

using namespace behaviour_test;

namespace {

// Runs the unit's list until it answers something other than 0, at most n ticks.
uint8_t run(VOK_Game_World& w, Test_Unit* u, int n) {
    uint8_t r = 0;
    for (int i = 0; i < n && r == 0; ++i) {
        w.world_time += 500;
        r = u->tick();
    }
    return r;
}

} // namespace

TEST(ActionMove, WalksToAPointAndReportsDone) {
    auto w = unit_world();
    ASSERT_TRUE(w);
    Test_Unit* u = unit(*w, 1, 5.5f, 5.5f);
    u->list.push(std::make_unique<VOK_Action_Move>(u, 9.5f, 5.5f, 0.0f, 0.0f, nullptr));
    EXPECT_EQ(u->list.current()->state, VOK_Action::state_search);
    EXPECT_EQ(run(*w, u, 40), 1);
    EXPECT_FALSE(u->list.has_actions());
    EXPECT_NEAR(u->x, 9.5f, 0.5f);
    ASSERT_FALSE(u->notices.empty());
    EXPECT_EQ(u->notices.back(), (Notice{506, 610, 0}));
}

TEST(ActionMove, ActivationOutcomes) {
    auto w = unit_world();
    ASSERT_TRUE(w);
    // Already touching its target object: done at activation, without a path.
    Test_Unit* u = unit(*w, 1, 5.5f, 5.5f);
    Test_Unit* v = unit(*w, 1, 5.5f, 5.5f);
    u->list.push(std::make_unique<VOK_Action_Move>(u, v, 1.0f, nullptr));
    EXPECT_EQ(u->list.current()->state, VOK_Action::state_done);
    EXPECT_EQ(u->get_move_chain(), nullptr);
    // A unit that cannot move fails at once, reporting 505 on each update and answering 3.
    Test_Unit* post = unit(*w, 1, 8.5f, 8.5f, post_type);
    post->list.push(std::make_unique<VOK_Action_Move>(post, 12.5f, 8.5f, 0.0f, 0.0f, nullptr));
    EXPECT_EQ(post->list.current()->state, VOK_Action::state_failed);
    EXPECT_EQ(post->list.update(), 3);
    EXPECT_EQ(post->list.update(), 3);
    EXPECT_EQ(post->notices, (std::vector<Notice>{{505, 610, 0}, {505, 610, 0}}));
}

TEST(ActionMove, TargetMovedBeyondHalfATile) {
    auto w = unit_world();
    ASSERT_TRUE(w);
    const struct {
        float shift;
        uint8_t follow_mode;
        bool sub;
        uint8_t state_after;
        size_t notices_508;
    } cases[] = {
        {0.5f, 0, false, VOK_Action::state_goto, 0},    // exactly 0.5 has not moved
        {0.51f, 0, false, VOK_Action::state_search, 1}, // 508, search again
        {0.51f, 0, true, VOK_Action::state_search, 1},  // a sub-action sends it too
        {0.51f, 1, false, VOK_Action::state_search, 0}, // silently
        {0.51f, 2, false, VOK_Action::state_goto, 0},   // keeps going
    };
    for (const auto& c : cases) {
        Test_Unit* u = unit(*w, 1, 3.5f, 3.5f);
        Test_Unit* t = unit(*w, 1, 15.5f, 3.5f);
        auto m = std::make_unique<VOK_Action_Move>(u, t, 0.5f, nullptr);
        m->follow_mode = c.follow_mode;
        m->is_sub_action = c.sub ? 1 : 0;
        VOK_Action_Move* mp = m.get();
        u->list.push(std::move(m));
        u->list.update(); // search: the path is planned
        ASSERT_EQ(mp->state, VOK_Action::state_goto);
        u->notices.clear();
        t->x += c.shift;
        mp->update();
        EXPECT_EQ(mp->state, c.state_after) << c.shift << " " << int(c.follow_mode);
        size_t n = 0;
        for (const Notice& note : u->notices)
            n += note.code == 508 && note.value1 == 0;
        EXPECT_EQ(n, c.notices_508) << c.shift << " " << int(c.follow_mode);
        u->list.clear();
    }
}

TEST(ActionMove, LostTargetAndDeletionStopsTheUnit) {
    auto w = unit_world();
    ASSERT_TRUE(w);
    Test_Unit* u = unit(*w, 1, 3.5f, 3.5f);
    Test_Unit* t = unit(*w, 1, 15.5f, 3.5f);
    u->list.push(std::make_unique<VOK_Action_Move>(u, t, 0.5f, nullptr));
    EXPECT_EQ(run(*w, u, 3), 0);
    EXPECT_TRUE(u->get_move_chain() != nullptr);
    // Deleted from the world: 507 with the released id, result 4.
    hiding(*w).hidden.insert(t->id);
    EXPECT_EQ(u->list.update(), 4);
    EXPECT_EQ(u->notices.back(), (Notice{507, 610, -1}));
    hiding(*w).hidden.clear();
    // As a sub-action: 5, nothing said.
    auto parent = std::make_unique<VOK_Action>(u);
    auto sub = std::make_unique<VOK_Action_Move>(u, t, 0.5f, nullptr);
    VOK_Action* pp = parent.get();
    u->list.clear();
    u->list.push(std::move(parent));
    ASSERT_TRUE(pp->push_sub_action(std::move(sub), 0));
    u->notices.clear();
    t->state = 7;
    EXPECT_EQ(u->list.update(), 5);
    EXPECT_TRUE(u->notices.empty());
    t->state = 2;
    // Clearing the parent's sub-actions deletes the move, which stops the unit at once.
    pp->get_sub_actions()->push(std::make_unique<VOK_Action_Move>(u, 20.5f, 3.5f, 0.0f, 0.0f, nullptr));
    run(*w, u, 3);
    u->set_speed(1.0f);
    pp->get_sub_actions()->clear();
    EXPECT_EQ(u->get_speed(), 0.0f);
}

} // namespace action_move_tests
