// The research action: its record, the pace by player and difficulty, completion, a stop's refund
// and a research disabled while it runs.
#include "Game/units/morak_research_action.h"

#include "Engine/data/research_list.h"
#include "Game/units/econ_test_support.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_action_list.h"
#include "Game/units/morak_objects.h"

#include <gtest/gtest.h>

namespace morak_research_action_tests {

using namespace econ_test;

// Also the location of research 0 and this building's slot in the player's master_types, so the
// three have to agree.
constexpr int16_t school_type = 46; // a game building, work rate 1

// A world in which player 1 owns one school and can afford one research. Without a world the
// constructor returns early and school stays null, which is why each test asserts school before it
// uses anything else.
struct Research_Game {
    Fixture f;
    VOK_Research_List list;
    VOK_Static_Object* school = nullptr;

    Research_Game() {
        if (!f.w) return;
        // Research 0: 10 seconds, 30 of resource 1, at the school.
        VOK_Research r;
        r.research_time = 10;
        r.cost_types[0] = 1;
        r.cost_amounts[0] = 30;
        r.cost_used[0] = 1;
        r.location = school_type;
        list.records.push_back(r);
        list.world = f.w.get();
        VOK_Player* p = f.w->get_player(1);
        auto t = objects_test::zero_type<MORAK_Master_Building_Object>(school_type, 80, 100);
        t->object_class = 3;
        t->size_x = t->size_y = 1.0f;
        t->missile_type_id = -1;
        t->default_task = -1;
        t->work_rate = 1.0f;
        t->completion_research_id = -1;
        p->master_types[size_t(school_type)] = std::move(t);
        // 100 against a cost of 30 leaves 70 once the research is paid for, and 100 again after a
        // refund; the tests below check these amounts.
        p->set_attribute(1, 100.0f);
        f.player(1).research = std::make_unique<VOK_Player_Research>(&list, p, true);
        // The building is made from the player's own type table, so its type has to be stored
        // there first.
        school = p->get_master_type(school_type)->make_object(p, 5.5f, 5.5f, 0.0f);
        school->set_state(2);
    }
    VOK_Player_Research& state() { return *f.player(1).research; }
    // Counts the recorded events whose first value is the given code, so a test can tell one
    // report from a repeated one or from none.
    int events(int code) const {
        int n = 0;
        for (const auto& e : static_cast<Econ_World&>(*f.w).app.events)
            n += e[0] == code ? 1 : 0;
        return n;
    }
};

// Compares bytes before and after a round trip, which covers the fields that are not checked by
// name.
TEST(MorakResearch, RecordAndRefusal) {
    Research_Game g;
    ASSERT_TRUE(g.school);
    MORAK_Action_List list(g.school);
    list.push_inactive(std::make_unique<MORAK_Action_Research>(g.school, 0, 77));
    const std::vector<uint8_t> first = saved(list);
    Byte_Reader r(first.data(), first.size());
    VOK_Memory_In in(r);
    MORAK_Action_List back(g.school);
    ASSERT_TRUE(back.load(in));
    back.relink();
    auto* got = dynamic_cast<MORAK_Action_Research*>(back.at(0));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->research_target, 77);
    EXPECT_EQ(saved(back), first);
    std::vector<uint8_t> bad = first;
    // Index and target id take 2 + 4 bytes, so with the index starting 8 bytes from the end, two
    // more bytes follow this action's record. A field added to the record moves this offset.
    bad[bad.size() - 8] = 5; // research 5: the player has one research
    Byte_Reader br(bad.data(), bad.size());
    VOK_Memory_In bin(br);
    EXPECT_FALSE(MORAK_Action_List(g.school).load(bin));
    back.clear();
    list.clear();
}

// Seconds to complete 10 s of research at work rate 1, by player kind and difficulty.
TEST(MorakResearch, PaceByPlayerAndDifficulty) {
    struct Case {
        const char* what;
        bool computer;
        int difficulty;
        int instant;
        int ticks; // of 0.5 s
    };
    // A tick adds 0.5 s times the pace, and a part of a tick costs a whole one. At 0.75 a tick
    // gives 0.375 s, and 10 / 0.375 = 26.7, so 27 ticks; at 0.5 it gives 0.25 s, so 40. The first
    // row uses difficulty 4 to show that a person is not slowed by it.
    const Case cases[] = {
        {"a person", false, 4, 0, 20},
        {"a computer player, hardest", true, 0, 0, 20},
        {"a computer player, level 3", true, 3, 0, 27},
        {"a computer player, easiest: twice as long", true, 4, 0, 40},
        {"the instant switch", false, 2, 1, 1},
    };
    for (const Case& c : cases) {
        Research_Game g;
        ASSERT_TRUE(g.school);
        g.f.w->get_player(1)->computer_player = c.computer ? 1 : 0;
        g.f.world().app.instant = c.instant;
        g.f.w->difficulty = c.difficulty;
        MORAK_Action_Research a(g.school, 0, -1);
        a.activate(1);
        ASSERT_EQ(a.state, VOK_Action::state_work) << c.what;
        EXPECT_EQ(g.f.attribute(1, 1), 70.0f) << c.what;
        int n = 0;
        // The update that completes the research ends the loop uncounted, hence n + 1 below. The
        // limit of 100 keeps a research that does not finish from hanging the test.
        while (a.update() == 0 && n < 100)
            ++n;
        EXPECT_EQ(n + 1, c.ticks) << c.what;
        EXPECT_EQ(g.state().get_state(0), VOK_Player_Research::done) << c.what;
        EXPECT_EQ(g.events(100), 1) << c.what;
        EXPECT_EQ(a.progress(), 100) << c.what;
    }
}

// A stop cancels with a refund (event 101); a research disabled while it runs is cancelled rather
// than reported done; a research that cannot start ends at once.
TEST(MorakResearch, StopsAndRefusals) {
    {
        Research_Game g;
        ASSERT_TRUE(g.school);
        MORAK_Action_Research a(g.school, 0, -1);
        a.activate(1);
        a.update();
        EXPECT_EQ(a.handle_stop(), 1);
        // The whole cost of 30 comes back on top of the 70 left, although one tick had already
        // been worked.
        EXPECT_EQ(g.f.attribute(1, 1), 100.0f);
        EXPECT_EQ(g.state().get_state(0), VOK_Player_Research::available);
        EXPECT_EQ(g.events(101), 1);
        EXPECT_EQ(a.update(), 1);
    }
    {
        Research_Game g;
        ASSERT_TRUE(g.school);
        MORAK_Action_Research a(g.school, 0, -1);
        a.activate(1);
        a.update();
        // Disabled behind the action's back: the next update has to notice it, end with 1 and
        // report 101 in place of 100.
        g.state().disable(0);
        EXPECT_EQ(a.update(), 1);
        EXPECT_EQ(g.events(100), 0);
        EXPECT_EQ(g.events(101), 1);
    }
    {
        Research_Game g;
        ASSERT_TRUE(g.school);
        // 10 is less than the cost of 30, so activation ends the action and must leave the 10
        // untouched.
        g.f.w->get_player(1)->set_attribute(1, 10.0f);
        MORAK_Action_Research a(g.school, 0, -1);
        a.activate(1);
        EXPECT_EQ(a.state, VOK_Action::state_done);
        EXPECT_EQ(a.update(), 1);
        EXPECT_EQ(g.f.attribute(1, 1), 10.0f);
    }
    {
        // Deleted while the game runs: cancelled and refunded.
        Research_Game g;
        ASSERT_TRUE(g.school);
        // State 0 is the running game, the condition under which deleting the action cancels its
        // research.
        g.f.w->game_state = 0;
        {
            // The inner scope destroys the action before the checks, while the world and the
            // player are still there.
            MORAK_Action_Research a(g.school, 0, -1);
            a.activate(1);
        }
        EXPECT_EQ(g.f.attribute(1, 1), 100.0f);
        EXPECT_EQ(g.events(101), 1);
        // Leaves the running state again before the fixture itself is torn down.
        g.f.w->game_state = 2;
    }
}

} // namespace morak_research_action_tests
