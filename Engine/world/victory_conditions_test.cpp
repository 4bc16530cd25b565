#include "Engine/world/victory_conditions.h"

#include "Engine/map/visible_map.h"
#include "Engine/world/world_test_support.h"

#include <gtest/gtest.h>

namespace victory_conditions_tests {

using namespace world_test;

namespace {
std::unique_ptr<VOK_Game_World> blank_world(int count) {
    auto w = std::make_unique<VOK_Game_World>();
    fill_definitions(*w);
    EXPECT_TRUE(w->new_blank_map_game(count, 20, 20, 5, 1));
    return w;
}
} // namespace

TEST(Victory, GroupsDecide) {
    // Each row: conditions as (group, state) and the list state that follows.
    struct Row {
        std::vector<std::pair<uint8_t, uint8_t>> conditions;
        uint8_t expected;
    } rows[] = {
        {{{0, 2}, {0, 3}}, 2},         // met and void: won
        {{{0, 3}}, 0},                 // only void: not won
        {{{0, 1}, {1, 0}}, 0},         // one group failed, another open
        {{{0, 1}, {1, 1}}, 1},         // every group failed
        {{{0, 3}, {0, 0}, {1, 2}}, 2}, // a void in one group does not stop another
    };
    VOK_Victory_Conditions v(nullptr);
    for (const Row& row : rows) {
        v.conditions.clear();
        for (auto [g, s] : row.conditions) {
            VOK_Victory_Condition c;
            c.type = 11; // never evaluated
            c.group = g;
            c.state = s;
            v.conditions.push_back(c);
        }
        EXPECT_EQ(v.update(), row.expected);
    }
}

TEST(Victory, CaptureExploreAndTexts) {
    auto type = make_type(9, 3, "Relic");
    auto w = blank_world(2);
    VOK_Player* p1 = w->get_player(1);
    VOK_Player* p2 = w->get_player(2);
    VOK_Static_Object* relic = add_object(*w, p2, type.get(), 3, 3);
    VOK_Victory_Conditions& v = *p1->victory;
    v.add_capture(0, relic, 0);
    EXPECT_EQ(v.get_condition_text(*v.get_condition(0)), "Capture Relic");
    EXPECT_EQ(v.update(), 0);
    relic->owner = p1;
    EXPECT_EQ(v.update(), 2);
    relic->owner = p2;
    EXPECT_EQ(v.update(), 0);

    v.clear_conditions();
    v.add_explore(0, 0, 0);
    EXPECT_EQ(v.get_condition(0)->value, 1);
    v.clear_conditions();
    v.add_explore(0, 250, 0);
    EXPECT_EQ(v.get_condition(0)->value, 100);
    // The explored share is the player's visible map's: 40 of the 20 x 20 tiles are 10%, 240 are
    // 60%. Alone, 10% does not meet 50%; exploring the whole map does.
    for (VOK_Player* p : {p1, p2}) {
        p->owned_visible_map = std::make_unique<VOK_Player_Visible_Map>(w->map.get(), p);
        p->visible_map = p->owned_visible_map.get();
    }
    p1->visible_map->explore_rect(0, 0, 19, 1, 0);
    p2->visible_map->explore_rect(0, 0, 19, 11, 0);
    EXPECT_FLOAT_EQ(p1->get_explored_fraction(), 0.1f);
    EXPECT_FLOAT_EQ(p2->get_explored_fraction(), 0.6f);
    v.clear_conditions();
    v.add_explore(0, 50, 0);
    EXPECT_EQ(v.update(), 0);
    p1->visible_map->explore_all();
    EXPECT_EQ(v.update(), 2);
    // With allied counting, an ally's 60% meets it for a player that explored 10%.
    p1->visible_map->set_all(255);
    p1->visible_map->explore_rect(0, 0, 19, 1, 0);
    v.clear_conditions();
    v.add_explore(0, 50, 1);
    EXPECT_EQ(v.update(), 0);
    p1->set_allied_victory(1);
    p2->set_allied_victory(1);
    p1->set_diplomacy_stance(2, 0);
    p2->set_diplomacy_stance(1, 0);
    EXPECT_EQ(v.update(), 2);
}

TEST(Victory, FirstToReachLosesOnATie) {
    auto w = blank_world(2);
    for (int i = 1; i <= 2; ++i) {
        w->get_player(i)->victory->add_point_entry(0, 1, 0, 1, 5); // keeps the list busy
        w->get_player(i)->victory->entries.front().type = 1;
        w->get_player(i)->victory->entries.front().threshold = 1000;
        w->get_player(i)->set_attribute(0, 1200.0f);
    }
    w->get_player(1)->victory->update();
    EXPECT_EQ(w->get_player(1)->victory->entries.front().state, 1);
    EXPECT_EQ(w->get_player(1)->victory->get_total_points(), 0);
}

TEST(Victory, PointRules) {
    auto w = blank_world(1);
    VOK_Player* p = w->get_player(1);
    VOK_Victory_Conditions& v = *p->victory;
    p->set_attribute(5, 250.0f);
    p->set_attribute(6, 50.0f);
    v.add_point_entry(1, 1, 5, 100, 3);        // 250 / 100 = 2 steps: 6
    v.add_difference_entry(1, 2, 5, 6, 0, 10); // divisor 0: nothing, no division
    v.add_peak_entry(2, 3, 5, 50, 1);          // 5
    EXPECT_FALSE(v.add_point_entry(1, 4, 999, 1, 1));
    v.update();
    EXPECT_EQ(v.get_entry_points(1), 6);
    EXPECT_EQ(v.get_entry_points(2), 0);
    EXPECT_EQ(v.get_total_points(), 11);
    EXPECT_EQ(v.get_category_points(1), 6);
    p->set_attribute(5, 10.0f);
    v.update();
    EXPECT_EQ(v.get_entry_points(3), 5); // the peak stays
}

TEST(Victory, SaveAndLoad) {
    auto w = blank_world(2);
    VOK_Player* p1 = w->get_player(1);
    auto type = make_type(9, 3, "Relic");
    VOK_Static_Object* relic = add_object(*w, w->get_player(2), type.get(), 3, 3);
    VOK_Victory_Conditions& v = *p1->victory;
    v.add_destroy(0, relic);
    v.add_create(1, 9, 2, 0);
    v.add_point_entry(0, 10, 0, 1, 1); // A
    v.add_point_entry(0, 11, 0, 1, 1); // B
    v.add_point_entry(0, 12, 0, 1, 1); // C
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    v.save(out);
    Byte_Reader r(bw.data().data(), bw.size());
    VOK_Memory_In in(r);
    VOK_Victory_Conditions back(p1);
    ASSERT_TRUE(back.load(in, nullptr, true));
    ASSERT_EQ(back.entries.size(), 3u);
    // Entries come back in the saved order, so a loaded list saves again as it was.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(back.entries[i].id, v.entries[i].id);
    ASSERT_EQ(back.conditions.size(), 2u);
    EXPECT_EQ(back.conditions[1].second, relic);
    EXPECT_EQ(back.conditions[1].state, 0);

    // An object that is gone makes its condition void; a count the input cannot hold is refused.
    w->get_player(2)->objects->remove(relic);
    w->remove_object(relic->id);
    Byte_Reader r2(bw.data().data(), bw.size());
    VOK_Memory_In in2(r2);
    ASSERT_TRUE(back.load(in2, nullptr, true));
    EXPECT_EQ(back.conditions[1].state, 3);
    delete relic;
    std::vector<uint8_t> bad = bw.data();
    bad[4] = 0xFF, bad[5] = 0xFF, bad[6] = 0xFF, bad[7] = 0x0F;
    Byte_Reader r3(bad.data(), bad.size());
    VOK_Memory_In in3(r3);
    EXPECT_FALSE(back.load(in3, nullptr, true));
    EXPECT_TRUE(back.conditions.empty());
}

} // namespace victory_conditions_tests
