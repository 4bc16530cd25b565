/*
 * Exercises the engine player inside small blank worlds: a test fetches a player by number,
 * changes it through its operations or directly through its fields, and compares the resulting
 * state. Each test builds its own world, so nothing carries over from one to the next. The two
 * stream tests write a player into memory and read it into another one, then feed damaged bytes to
 * the same reader. Within a test the order of steps matters, since later expectations build on the
 * counts and stances left by earlier ones.
 */
#include "Engine/world/player.h"

#include "Engine/map/map.h"
#include "Engine/world/victory_conditions.h"
#include "Engine/world/world_test_support.h"

#include <gtest/gtest.h>

namespace player_tests {

using namespace world_test;

namespace {
// Makes a 20 by 20 world with count players besides the nature player. The definitions are filled
// in before the game is created. EXPECT is used because an ASSERT cannot stand in a function that
// returns a value.
std::unique_ptr<VOK_Game_World> blank_world(int count) {
    auto w = std::make_unique<VOK_Game_World>();
    fill_definitions(*w);
    EXPECT_TRUE(w->new_blank_map_game(count, 20, 20, 5, 1));
    return w;
}
} // namespace

TEST(Player, NewPlayerRelations) {
    auto w = blank_world(3);
    const VOK_Player* p = w->get_player(2);
    EXPECT_EQ(p->get_diplomacy_stance(2), 0);
    EXPECT_EQ(p->get_diplomacy_stance(1), 3);
    // Indexed by player number, as seen by player 2: 0 for nature, 1 for itself, 4 for players 1
    // and 3, and -1 for the five numbers without a player.
    const int relations[9] = {0, 4, 1, 4, -1, -1, -1, -1, -1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(p->get_relation(i), relations[i]) << i;
}

TEST(Player, SavedBlockRoundTrip) {
    auto w = blank_world(2);
    VOK_Player* p = w->get_player(1);
    // Successive moves jump 13 tiles between x 15 and x 2. Twelve such jumps take the history
    // count from -2 to 10, the size of view_history, and it must stop there.
    for (int i = 0; i < 13; ++i)
        p->set_view_position(static_cast<float>(i % 2 ? 2 : 15), static_cast<float>(i), 0);
    p->set_diplomacy_stance(2, 0);
    p->group_cluster_radius = 3.5f;
    // 1599 is the last of the 1600 type slots, so a count block written or read one entry short
    // would show up.
    p->object_counts[1599] = 7;
    p->escrow_fractions[2] = 0.25f;
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    p->save(out);
    Byte_Reader r(bw.data().data() + 1, bw.size() - 1); // the world reads the type code
    VOK_Memory_In in(r);
    auto q = VOK_Player::VOK_Player_from_stream(in, w.get(), 1);
    ASSERT_NE(q, nullptr) << VOK_Player::load_error(in);
    // Nothing may be left over: the reader has to consume exactly what save wrote after the type
    // code.
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(q->name, p->name);
    EXPECT_EQ(q->view_history_count, 10);
    EXPECT_EQ(q->view_history[9][1], p->view_history[9][1]);
    EXPECT_EQ(q->get_diplomacy_stance(2), 0);
    EXPECT_EQ(q->group_cluster_radius, 3.5f);
    EXPECT_EQ(q->object_counts[1599], 7);
    EXPECT_EQ(q->escrow_fractions[2], 0.25f);
    EXPECT_EQ(q->selection_count, 0);
    EXPECT_EQ(q->attributes, p->attributes);

    // Every truncation is refused with a reason, and the reason outlives the reader that gave it.
    for (size_t n = 0; n + 1 < bw.size(); n += 97) {
        std::string why;
        {
            Byte_Reader cut(bw.data().data() + 1, n);
            VOK_Memory_In cin(cut);
            EXPECT_EQ(VOK_Player::VOK_Player_from_stream(cin, w.get(), 1), nullptr) << n;
            why = VOK_Player::load_error(cin);
        }
        EXPECT_FALSE(why.empty()) << n;
    }
    std::string why;
    {
        // With a single byte the block already fails at the stances, and the reason has to name
        // that part.
        Byte_Reader cut(bw.data().data() + 1, 1);
        VOK_Memory_In cin(cut);
        EXPECT_EQ(VOK_Player::VOK_Player_from_stream(cin, w.get(), 1), nullptr);
        why = VOK_Player::load_error(cin);
    }
    EXPECT_EQ(why, "the player's stances are cut short");
}

TEST(Player, ViewHistoryAndScroll) {
    auto w = blank_world(1);
    VOK_Player* p = w->get_player(1);
    // Set directly, so that the starting point leaves no trace in the history.
    p->view_x = p->view_y = 5.0f;
    p->set_view_position(8.0f, 8.0f, 0); // 3 tiles: nothing recorded
    EXPECT_EQ(p->view_history_count, -2);
    // 11.01 lies 3.01 tiles past 8, just over the distance that records nothing. This move takes
    // the count from -2 to -1 and the next one to 0.
    p->set_view_position(11.01f, 8.0f, 0);
    p->set_view_position(1.0f, 1.0f, 0);
    EXPECT_EQ(p->view_history_count, 0); // the first two moves only count
    // The first recorded move stores the place being left, (1, 1), which is what the pop below
    // brings back.
    p->set_view_position(15.0f, 15.0f, 0);
    EXPECT_EQ(p->view_history_count, 1);
    EXPECT_TRUE(p->pop_view_position());
    EXPECT_EQ(p->view_x, 1.0f);
    EXPECT_FALSE(p->pop_view_position());

    // The target is kept on the 20-tile map: 500 becomes 19.95, just inside the far edge, and -3
    // becomes 0.
    p->set_target_view(500.0f, -3.0f);
    EXPECT_FLOAT_EQ(p->scroll_tx, 19.95f);
    EXPECT_EQ(p->scroll_ty, 0.0f);
    w->tick_seconds = 0.1f;
    // The bound of 1000 turns a scroll that never arrives into a failed expectation instead of an
    // endless loop.
    for (int i = 0; i < 1000 && p->scroll_distance > 0; ++i)
        p->update_view_scroll();
    EXPECT_EQ(p->scroll_distance, 0.0f);
    EXPECT_FLOAT_EQ(p->view_x, 19.95f);
}

TEST(Player, StatusChecksumsAndBudget) {
    auto w = blank_world(2);
    VOK_Player* p = w->get_player(2);
    p->resign(1);
    EXPECT_EQ(p->game_status, 2);
    p->resign(1);
    // A status once set stays: after resigning, win() answers the 2 that is already there.
    EXPECT_EQ(p->win(), 2);
    int32_t a, b, c;
    p->get_checksums(&a, &b, &c);
    // The number sits in the top byte, 2 * 256 * 256 * 256. Without objects the middle parts are
    // 0, and the resources add 800, which is more than one byte holds and is not cut off.
    EXPECT_EQ(a, 2 * 16777216 + 800);
    EXPECT_EQ(b, 0);
    int allowed = 0;
    // Ten requests meet the default limit of 6 searches. Each granted one has to be counted by the
    // caller, as may_search_path is const and counts nothing.
    for (int i = 0; i < 10; ++i)
        if (p->may_search_path(1)) p->count_path_search(), ++allowed;
    EXPECT_EQ(allowed, 6);
    // Attempt 11 is above the threshold of 10 and is let through although the budget is used up.
    EXPECT_TRUE(p->may_search_path(11));
}

TEST(Player, AlliedVictoryNeedsTheAlly) {
    auto w = blank_world(2);
    VOK_Player* p1 = w->get_player(1);
    VOK_Player* p2 = w->get_player(2);
    p1->set_diplomacy_stance(2, 0);
    p2->set_diplomacy_stance(1, 0);
    p1->set_allied_victory(1);
    // A condition of 0 points is met at once, but only counts after update() has evaluated it.
    p1->victory->add_points_condition(0, 0, 0);
    p1->victory->update();
    EXPECT_EQ(p1->check_victory(), 0); // the ally's allied victory is off
    // The ally gets both its flag and a met condition before the next check, so this step does not
    // tell which of the two was decisive.
    p2->set_allied_victory(1);
    p2->victory->add_points_condition(0, 0, 0);
    p2->victory->update();
    EXPECT_EQ(p1->check_victory(), 1);
}

TEST(Player, Escrow) {
    auto w = blank_world(1);
    VOK_Player* p = w->get_player(1);
    p->computer_player = 1;
    // The share is set before any resource arrives: 10 percent of 100 gives 10, and the 50 added
    // later bring 5 more.
    p->set_escrow_percentage(0, 10);
    p->set_attribute(0, 100.0f);
    EXPECT_FLOAT_EQ(p->get_escrow_amount(0), 10.0f);
    p->add_attribute(0, 50.0f);
    EXPECT_FLOAT_EQ(p->get_escrow_amount(0), 15.0f);
    // With the share at 0 the next change can add nothing, so the fall from 15 to 3 comes from the
    // cap alone.
    p->escrow_fractions[0] = 0.0f;
    p->set_attribute(0, 3.0f); // the escrow never exceeds the resource
    EXPECT_FLOAT_EQ(p->get_escrow_amount(0), 3.0f);
    // Percentages are limited to 0..100 before they become fractions: 150 gives 1.0 and -5 gives
    // 0.0.
    p->set_escrow_percentage(1, 150);
    EXPECT_EQ(p->escrow_fractions[1], 1.0f);
    p->set_escrow_percentage(1, -5);
    EXPECT_EQ(p->escrow_fractions[1], 0.0f);
    float v;
    EXPECT_FALSE(p->get_attribute(0x8000, &v));
    EXPECT_EQ(p->get_escrow_amount(7), 0.0f);
}

TEST(Player, SelectionAndHotGroups) {
    auto w = blank_world(1);
    VOK_Player* p = w->get_player(1);
    p->master_types.resize(5);
    p->master_types[4] = make_type(4, 1, "Soldier");
    VOK_Master_Static_Object* type = p->master_types[4].get();
    type->type_code = 70;
    type->selection_level = 4;
    for (int i = 0; i < 3; ++i)
        w->create_formation(1); // formation 3 exists, so its members count as in formation
    std::vector<VOK_Static_Object*> o;
    for (int i = 0; i < 45; ++i) {
        o.push_back(add_object(*w, p, type, 1, 1));
        o.back()->type_code = 70;
        // Objects 0 to 41 belong to formation 3; 42 to 44 stay loose and can be selected one by
        // one.
        o.back()->formation_id = i < 42 ? 3 : -1;
    }
    // Selecting one member brings in its formation: 42 objects, of which max_selection lets 40 in.
    EXPECT_TRUE(p->select_object(o[0], 1));
    EXPECT_EQ(p->selection_count, 40); // the formation, up to 40
    p->clear_selection();
    for (int i = 42; i < 45; ++i)
        p->select_object(o[static_cast<size_t>(i)], 0);
    // Removing o[42] at index 0 has to pass the main role on to the next selected object, o[43].
    p->main_selected = o[42];
    p->unselect_index(0);
    EXPECT_EQ(p->main_selected, o[43]);
    p->define_hot_group(3);
    p->clear_selection();
    p->select_hot_group(3);
    EXPECT_EQ(p->selection_count, 2);
    p->define_hot_group(12); // no group bit: the masks are cleared
    EXPECT_EQ(o[43]->group_mask, 0);
    VOK_Static_Object** list;
    int n;
    // The -1 filters and the zero mask let every selected object through.
    EXPECT_TRUE(p->get_selection(&list, &n, -1, -1, -1, -1, 0, 0, 0));
    EXPECT_EQ(n, 2);
    // Removing the objects brings the counts back.
    EXPECT_EQ(p->object_counts[4], 45);
    p->remove_object(o[44], 0, 0);
    EXPECT_EQ(p->object_counts[4], 44);
    EXPECT_EQ(p->class_counts[1], 44);
    // remove_object only takes the object out of the player's list and counts, so the test frees
    // it itself.
    delete o[44];
}

TEST(Player, TypeAttributesAndUpgrades) {
    auto w = blank_world(1);
    VOK_Player* p = w->get_player(1);
    p->master_types.resize(3);
    p->master_types[0] = make_type(0, 5, "Spear");
    p->master_types[1] = make_type(1, 5, "Pike");
    p->master_types[2] = make_type(2, 6, "Hut");
    p->master_types[1]->hit_points = 90;
    add_object(*w, p, p->master_types[0].get(), 1, 1);
    add_object(*w, p, p->master_types[0].get(), 2, 2);

    // -1 is outside the table, so the class decides: Spear and Pike of class 5 get 40 hit points,
    // while the Hut of class 6 keeps 0.
    p->set_object_type_attribute(-1, 5, 40.0f, 0); // every type of class 5
    EXPECT_EQ(p->master_types[0]->hit_points, 40);
    EXPECT_EQ(p->master_types[1]->hit_points, 40);
    EXPECT_EQ(p->master_types[2]->hit_points, 0);
    // Index 1 is inside the table, so only the Pike changes, from 40 to 50, and the class argument
    // 0 plays no part.
    p->add_object_type_attribute(1, 0, 10.0f, 0);
    EXPECT_EQ(p->master_types[1]->hit_points, 50);
    EXPECT_EQ(p->master_types[0]->hit_points, 40);

    p->upgrade_object_type(0, 1);
    // The objects keep their type, which takes the values of "to".
    EXPECT_EQ(p->objects->entries[0]->master, p->master_types[0].get());
    EXPECT_EQ(p->master_types[0]->hit_points, 50);
    EXPECT_EQ(p->object_counts[0], 2); // the counts are kept
    // Neither index fits the table of three types. No expectation follows; the calls pass by
    // returning.
    p->upgrade_object_type(0x8000, 1); // refused
    p->upgrade_object_type(0, 7);
}

TEST(Player, DetectorsMarkTheDetectionByte) {
    // Declared before the world, so that it is destroyed after it and the detector's type outlives
    // the world.
    auto type = make_type(40, 3, "Watch post");
    auto w = blank_world(1);
    struct Detector : VOK_Static_Object {
        using VOK_Static_Object::VOK_Static_Object;
        bool is_detector() const override { return true; }
    };
    VOK_Player* p = w->get_player(1);
    auto* d = new Detector(type.get(), p, 10.5f, 10.5f, 0, 0);
    d->id = w->get_next_object_id();
    d->state = 2;
    p->add_object(d, 0, 0);
    w->forced_step = 1;
    w->update();
    w->forced_step = 0;
    // From its place at (10.5, 10.5) the detector reaches columns 7 to 13 in row 0, so column 14
    // there stays unmarked. The area mask is a separate byte and is not touched.
    EXPECT_EQ(w->map->tile_at(10, 0)->detection_mask, 1); // radius 10 reaches row 0 with half-width 3
    EXPECT_EQ(w->map->tile_at(14, 0)->detection_mask, 0);
    EXPECT_EQ(w->map->tile_at(10, 10)->area_mask, 0);
    // The marks last only the step: without a detector the next one clears them.
    EXPECT_EQ(w->map->tile_at(2, 10)->detection_mask, 1);
    // In state 3 the object no longer counts as a detector, although it is still in the player's
    // list.
    d->state = 3;
    w->forced_step = 1;
    w->update();
    w->forced_step = 0;
    EXPECT_EQ(w->map->tile_at(2, 10)->detection_mask, 0);
    EXPECT_EQ(w->map->tile_at(10, 0)->detection_mask, 0);
    EXPECT_EQ(w->map->tile_at(10, 10)->detection_mask, 0);
}

TEST(Player, ScenarioBlock) {
    auto w = blank_world(3);
    VOK_Player* p = w->get_player(2);
    p->set_diplomacy_stance(1, 0);
    p->set_diplomacy_stance(3, 1);
    p->set_allied_victory(1);
    p->view_x = 7.5f;
    p->victory->add_points_condition(2, 100, 0);
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    p->save_info(out);

    // Made with the full flag so that it has victory conditions to fill. It is a separate player
    // 3, not the one seated in the world.
    VOK_Player q(w.get(), nullptr, 3, nullptr, 1, true);
    Byte_Reader r(bw.data().data(), bw.size());
    VOK_Memory_In in(r);
    // Scenario players 1 and 3 sit in world seats 3 and 1 here.
    const int32_t map[9] = {0, 3, 2, 1, -1, -1, -1, -1, -1};
    ASSERT_TRUE(q.load_info(in, map, 1.21f));
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(q.name, "Player 2");
    EXPECT_EQ(q.view_x, 7.5f);
    EXPECT_EQ(q.allied_victory, 1);
    EXPECT_EQ(q.get_diplomacy_stance(3), 0);
    EXPECT_EQ(q.get_diplomacy_stance(1), 1);
    ASSERT_EQ(q.victory->conditions.size(), 1u);
    EXPECT_EQ(q.victory->conditions[0].value, 100);

    // A stance count above 9 is refused; an old version's block without relations or colour reads.
    std::vector<uint8_t> bad = bw.data();
    // Offset 24: two length bytes, nine for "Player 2" with its ending zero, then 13 for the view
    // and the allied victory flag. Writing 10 there raises the stance count just past the limit of
    // 9.
    const size_t k_at = 2 + 9 + 8 + 4 + 1;
    bad[k_at] = 10;
    Byte_Reader rb(bad.data(), bad.size());
    VOK_Memory_In ib(rb);
    EXPECT_FALSE(q.load_info(ib, nullptr, 1.21f));
}

} // namespace player_tests
