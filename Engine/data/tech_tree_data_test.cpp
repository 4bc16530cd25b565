/*
 * Checks the technology tree with a hand-written example small enough for columns, rows and counts
 * to be worked out on paper. The text is parsed and laid out by tree_of; the tests then compare
 * the layout, change states, mark a copy for a civilization, update a tree from a player, and
 * write one out and read it back. Two trees count as equal when their saved bytes match. A change
 * to the example text also changes the expected numbers and the byte offset used in the refusal
 * test.
 */
#include "Engine/data/tech_tree_data.h"

#include "Engine/data/civilization.h"
#include "Engine/data/data_test_support.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/research_test_support.h"
#include "Engine/data/text_in.h"

#include <gtest/gtest.h>

namespace {

// Ages 1-4; a town centre (109) leading to a barracks (12); a villager, a line 74 -> 75 jumping from
// age 1 to age 4 (75 enabled by research 100); researches 100 -> 101 in one column at the town centre
// and 102 at the barracks, which needs the villager.
const char* const small_tree = "4 2 3 3\n"
                               "1 2 2 3 109 12 83 74 100 101 102 0\n"
                               "2 0 0 0 0\n"
                               "3 0 0 0 0\n"
                               "4 0 1 0 75 0\n"
                               "109 7 1 1 2 12 83 100 101 1 1 0\n"
                               "12 0 0 2 1 74 75 102 2 1 0 109 1\n"
                               "83 0 109 -1 0 1 1 0\n"
                               "74 0 12 -1 1 75 1 1 0\n"
                               "75 0 12 100 0 2 4 0 74 2\n"
                               "100 109 0 0 1 101 1 1 0\n"
                               "101 109 0 0 0 2 1 0 100 3\n"
                               "102 12 0 0 0 2 1 0 83 2\n";

// Without ok a parse failure is reported here as a test failure; with ok the caller gets the
// result instead, which the refusal cases need.
VOK_Tech_Tree_Data tree_of(const char* text, bool* ok = nullptr) {
    VOK_Text_In in(text, std::strlen(text));
    VOK_Tech_Tree_Data tree(in);
    if (ok)
        *ok = !in.failed();
    else
        EXPECT_FALSE(in.failed()) << in.message();
    // Returning a deep copy puts the copying constructor under every check made on the result. The
    // copy has no source tree.
    return VOK_Tech_Tree_Data(&tree, nullptr);
}

std::vector<uint8_t> bytes_of(const VOK_Tech_Tree_Data& t) {
    return data_test::bytes_of([&](VOK_Data_Out& out) { t.save(out); });
}

} // namespace

// Columns run on across buildings: the researches take 1 and 2 and the units 3 and 4. Units 74 and
// 75 share column 4 and both have row 1, because they stand in different ages.
TEST(TechTree, LayoutOfASmallTree) {
    VOK_Tech_Tree_Data t = tree_of(small_tree);
    struct Place {
        int id, column, row;
    };
    // A research whose single follower shares age and building shares its column, rows 1 and 2.
    for (Place p : {Place{100, 1, 1}, Place{101, 1, 2}, Place{102, 2, 1}}) {
        EXPECT_EQ(t.find_research(p.id)->column, p.column) << p.id;
        EXPECT_EQ(t.find_research(p.id)->row, p.row) << p.id;
        EXPECT_EQ(t.find_research(p.id)->display_kind, 4);
    }
    for (Place p : {Place{83, 3, 1}, Place{74, 4, 1}, Place{75, 4, 1}}) {
        EXPECT_EQ(t.find_unit(p.id)->column, p.column) << p.id;
        EXPECT_EQ(t.find_unit(p.id)->row, p.row) << p.id;
    }
    EXPECT_EQ(t.find_unit(75)->display_kind, 3);
    EXPECT_EQ(t.find_unit(74)->display_kind, 2);
    const VOK_Tech_Building* tc = t.find_building(109);
    const VOK_Tech_Building* barracks = t.find_building(12);
    EXPECT_EQ(tc->depth, 1);
    EXPECT_EQ(barracks->depth, 2);
    // One slot per age, age 1 first: researches 100 and 101 and unit 83 make 3.
    EXPECT_EQ(std::vector<int>(tc->item_counts, tc->item_counts + 5), (std::vector<int>{3, 0, 0, 0, 0}));
    // Research 101 hangs below 100 and starts no column of its own, so only 100 and 83 count here.
    EXPECT_EQ(std::vector<int>(tc->roots_and_crossings, tc->roots_and_crossings + 5),
              (std::vector<int>{2, 0, 0, 0, 0}));
    // Research 102 and unit 74 fall in age 1, unit 75 in age 4.
    EXPECT_EQ(std::vector<int>(barracks->item_counts, barracks->item_counts + 5),
              (std::vector<int>{2, 0, 0, 1, 0}));
    // The line from age 1 to age 4 crosses ages 2 and 3.
    EXPECT_EQ(std::vector<int>(barracks->roots_and_crossings, barracks->roots_and_crossings + 5),
              (std::vector<int>{2, 1, 1, 1, 0}));
    // The largest of the five slots 2, 1, 1, 1, 0.
    EXPECT_EQ(t.max_mode_byte(barracks), 2);
    EXPECT_EQ(t.max_mode_byte(nullptr), -1);
    EXPECT_EQ(t.get_parent_building(barracks), 109);
    EXPECT_EQ(t.get_unit_age(t.find_unit(75)), 4);
    for (const VOK_Tech_Age& a : t.ages)
        EXPECT_EQ(a.laid_out, 1);

    VOK_Tech_Outside_List out;
    // Research 102 needs age 1 and unit 83. The age is not reported; the villager is, since it
    // belongs to the town centre and not to the barracks. Research 101 needs 100 from its own
    // building, so its list stays empty.
    EXPECT_EQ(t.get_research_outside_prerequisites(&out, t.find_research(102)), 1);
    EXPECT_EQ(out.count, 1);
    EXPECT_EQ(out.ids[0], 83);
    EXPECT_EQ(out.kinds[0], 2);
    EXPECT_EQ(t.get_research_outside_prerequisites(&out, t.find_research(101)), 0);
    EXPECT_EQ(t.get_unit_outside_prerequisites(&out, t.find_unit(75)), 0);
    EXPECT_EQ(t.get_building_outside_prerequisites(&out, nullptr), 0);

    // Laying out again after clearing gives the same tree.
    VOK_Tech_Tree_Data again(&t, &t);
    again.clear_layout();
    EXPECT_EQ(again.find_unit(75)->column, 0);
    again.layout();
    // The saved bytes include the column counter, so clearing and laying out must bring that back
    // to the same value too.
    EXPECT_EQ(bytes_of(again), bytes_of(t));
}

TEST(TechTree, StatesAndCounts) {
    VOK_Tech_Tree_Data t = tree_of(small_tree);
    // Three refusals, each for another reason: state 6 is above 5, no building has id 555, and
    // there is no kind 5.
    EXPECT_EQ(t.set_state(2, 109, 6), 0);
    EXPECT_EQ(t.set_state(2, 555, 3), 0);
    EXPECT_EQ(t.set_state(5, 109, 3), 0);
    EXPECT_EQ(t.count_done_items(), 4); // three researches and unit 75
    // A building whose prerequisite building is 3 becomes 3 as well, and so does what it makes.
    EXPECT_EQ(t.set_state(2, 109, 3), 1);
    t.propagate_unavailable();
    EXPECT_EQ(t.find_building(12)->state, 3);
    // Research 101 lists age 1 and research 100 as its prerequisites, not building 109, so it
    // keeps state 2.
    EXPECT_EQ(t.find_research(101)->state, 2);
    // The second argument is the state to leave alone: the barracks stays at 3 while the villager
    // goes from 2 to 5.
    t.set_all_states(5, 3);
    EXPECT_EQ(t.find_building(12)->state, 3);
    EXPECT_EQ(t.find_unit(83)->state, 5);
    // State 7 is out of range, so the call changes nothing.
    t.set_all_states(7, 3);
    EXPECT_EQ(t.find_unit(83)->state, 5);
}

TEST(TechTree, CivilizationMarksAndPlayerStates) {
    research_test::World world;
    auto owned_effects = std::make_unique<VOK_Effect_Table>();
    VOK_Effect_Table& effects = *owned_effects;
    VOK_Effect civ_effect, hidden, foreign;
    // The commands switch off unit 74, research 101 and research 5; the last one carries -1, which
    // is no research id and must be passed over.
    civ_effect.commands = {
        {2, 74, 0, 0, 0}, {102, 0, 0, 0, 101.0f}, {102, 0, 0, 0, 5.0f}, {102, 0, 0, 0, -1.0f}};
    hidden.commands = {{2, 83, 1, 0, 0}};
    foreign.commands = {{3, 0, 109, 0, 0}};
    effects.effects.resize(3);
    effects.effects[0].commands = civ_effect.commands;
    effects.effects[1].commands = hidden.commands;
    effects.effects[2].commands = foreign.commands;
    world.effects = std::move(owned_effects);
    VOK_Research_List list;
    // Research ids index this list, so it has to reach past 102, the highest id in the tree.
    for (int i = 0; i < 110; ++i)
        list.records.push_back(research_test::research({}, 0, 10));
    list.records[5].effect = 1;
    // Record 100 belongs to civilization 2 and its effect names 109, yet research 100 and building
    // 109 must both stay at 2 for civilization 1.
    list.records[100].civilization = 2;
    list.records[100].effect = 2;
    world.research_list = &list;
    list.world = &world;
    const std::string entry = "Civ None 0 0 70 71 72 73 0 1\n";
    VOK_Text_In civ_in(entry.data(), entry.size()), civ_in1(entry.data(), entry.size());
    world.civilizations.push_back(std::make_unique<VOK_Civilization>(civ_in));
    world.civilizations.push_back(std::make_unique<VOK_Civilization>(civ_in1));
    VOK_Civilization& civ0 = *world.civilizations[0];
    VOK_Civilization& civ1 = *world.civilizations[1];
    civ1.effect_id = 0;
    // Only three effects exist, so 9 points past the table and civilization 0 cannot be applied.
    civ0.effect_id = 9;

    VOK_Tech_Tree_Data master = tree_of(small_tree);
    master.world = &world;
    // No such civilization below the list, an effect id out of range, and an index past the two
    // entries: each gives 0.
    for (int civ : {-1, 0, 2}) {
        VOK_Tech_Tree_Data c(&master, &master);
        EXPECT_EQ(c.apply_civilization(civ), 0) << civ;
    }
    // A fresh copy, so the marks leave the master as it was.
    VOK_Tech_Tree_Data t(&master, &master);
    ASSERT_EQ(t.apply_civilization(1), 1);
    EXPECT_EQ(t.find_unit(74)->state, 3);
    EXPECT_EQ(t.find_unit(75)->state, 3); // its prerequisite is out of reach
    EXPECT_EQ(t.find_research(101)->state, 3);
    EXPECT_EQ(t.find_research(100)->state, 2);
    EXPECT_EQ(t.find_unit(83)->state, 3); // enabled only by research 5, which the civilization lacks
    EXPECT_EQ(t.find_building(109)->state, 2);

    // Player states: town centre always had; enabling research in progress and done.
    research_test::Player p(&world, 1);
    p.civilization_index = 1;
    p.research = std::make_unique<VOK_Player_Research>(&list, &p, false);
    for (int id : {109, 12, 83, 74, 75}) {
        auto type = std::make_unique<VOK_Master_Static_Object>();
        type->id = static_cast<int16_t>(id);
        // The first id, 109, grows the list to 110 entries; the smaller ids after it fit without
        // changing the size.
        p.master_types.resize(std::max<size_t>(p.master_types.size(), id + 1));
        p.master_types[id] = std::move(type);
    }
    p.master_types[12]->enabled = 1;
    // Parsed anew and given no world, so the marks made above for the civilization play no part in
    // the player states.
    VOK_Tech_Tree_Data s = tree_of(small_tree);
    // A player's research state 2 shows as node state 4, being researched, and 3 shows as 5, had.
    p.research->states[100].state = 2;
    p.research->states[102].state = 3;
    EXPECT_EQ(s.update_from_player(nullptr), 0);
    ASSERT_EQ(s.update_from_player(&p), 1);
    EXPECT_EQ(s.find_building(109)->state, 5);
    EXPECT_EQ(s.find_building(12)->state, 5);
    // Unit 75 follows its enabling research 100, not its type's enabled flag, which this test
    // never sets.
    EXPECT_EQ(s.find_unit(75)->state, 4);
    EXPECT_EQ(s.find_research(100)->state, 4);
    EXPECT_EQ(s.find_research(102)->state, 5);
    p.research->states[100].state = 3;
    p.master_types[74]->enabled = 1;
    s.update_from_player(&p);
    EXPECT_EQ(s.find_unit(75)->state, 5);
    EXPECT_EQ(s.find_unit(74)->state, 5);
    EXPECT_EQ(s.find_unit(83)->state, 2); // not enabled
}

TEST(TechTree, StreamRoundTripAndRefusals) {
    VOK_Tech_Tree_Data t = tree_of(small_tree);
    const auto bytes = bytes_of(t);
    Byte_Reader r(bytes.data(), bytes.size());
    VOK_Memory_In in(r);
    VOK_Tech_Tree_Data back(&in, nullptr);
    ASSERT_FALSE(in.failed()) << in.message();
    // The reader must use up exactly what save wrote.
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(bytes_of(back), bytes);
    EXPECT_EQ(back.find_building(109)->value, 7);
    // Cuts the data at every length short of the whole; each cut has to be noticed, wherever it
    // falls.
    for (size_t n = 0; n < bytes.size(); ++n) {
        Byte_Reader rr(bytes.data(), n);
        VOK_Memory_In cut(rr);
        VOK_Tech_Tree_Data c(&cut, nullptr);
        EXPECT_TRUE(cut.failed()) << n;
    }
    // A prerequisite count over 20 in the first age's record.
    auto bad = bytes;
    // Comes to 45: 9 bytes before the first age, its 4-byte id and state byte, then three lists,
    // each a count byte and 4-byte ids (2, 2 and 3 of them). The low byte of the prerequisite
    // count sits there.
    const size_t age_prereq = 9 + 4 + 1 + (1 + 8) + (1 + 8) + (1 + 12);
    bad[age_prereq] = 21;
    Byte_Reader br(bad.data(), bad.size());
    VOK_Memory_In bin(br);
    VOK_Tech_Tree_Data refused(&bin, nullptr);
    EXPECT_TRUE(bin.failed());

    const char* bad_text[] = {
        "0 0 0 256\n",                  // count beyond its byte
        "1 0 0 0\n1 0 0 0 21 1 0\n",    // 21 prerequisites
        "1 0 0 0\n1 300 0 0 0\n",       // list count beyond its byte
        "0 0 1 0\n83 0 109 -1 0 1 1\n", // cut off
    };
    for (const char* text : bad_text) {
        bool ok = true;
        tree_of(text, &ok);
        EXPECT_FALSE(ok) << text;
    }
    // Ages outside 1..5 count nowhere; follower cycles end.
    bool ok = false;
    // Units 30 and 31 name each other as followers, so a layout that did not stop at nodes already
    // placed would never end. Age 9 has no slot among the five, hence the maximum of 0.
    VOK_Tech_Tree_Data odd = tree_of("1 1 2 0\n"
                                     "9 1 2 0 5 30 31 0\n"
                                     "5 0 0 2 0 30 31 1 9 0\n"
                                     "30 0 5 -1 1 31 1 9 0\n"
                                     "31 0 5 -1 1 30 1 9 0\n",
                                     &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(odd.max_mode_byte(odd.find_building(5)), 0);
    EXPECT_EQ(odd.find_unit(31)->column, odd.find_unit(30)->column);
}
