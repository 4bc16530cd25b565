#include "Game/world/morak_world.h"

#include "Engine/data/data_test_support.h"
#include "Engine/data/text_in.h"

#include <gtest/gtest.h>

TEST(MorakWorld, ResearchPartOfTheDataFileRoundTripsAndRefusesTruncation) {
    MORAK_World world;
    world.research_list = std::make_unique<VOK_Research_List>();
    world.research_list->records.resize(3);
    world.research_list->records[2].name = "Forge";
    world.data_settings[0] = 40;
    const std::string tree = "1 1 0 0\n1 1 0 0 109 0\n109 0 0 0 0 1 1 0\n";
    VOK_Text_In in(tree.data(), tree.size());
    world.tech_tree = std::make_unique<VOK_Tech_Tree_Data>(in);
    ASSERT_FALSE(in.failed()) << in.message();
    const auto bytes = data_test::bytes_of([&](VOK_Data_Out& out) { world.save_research_data(out); });

    MORAK_World back;
    Byte_Reader r(bytes.data(), bytes.size());
    VOK_Memory_In min(r);
    back.load_research_data(min);
    ASSERT_FALSE(min.failed());
    EXPECT_EQ(min.remaining(), 0u);
    EXPECT_EQ(back.data_settings[0], 40);
    ASSERT_NE(back.get_research_list(), nullptr);
    EXPECT_STREQ(back.get_research_list()->get_name(2), "Forge");
    ASSERT_NE(back.tech_tree, nullptr);
    EXPECT_EQ(back.tech_tree->world, &back);
    EXPECT_EQ(data_test::bytes_of([&](VOK_Data_Out& out) { back.save_research_data(out); }), bytes);
    for (size_t n = 0; n < bytes.size(); ++n) {
        Byte_Reader rr(bytes.data(), n);
        VOK_Memory_In cut(rr);
        MORAK_World w;
        w.load_research_data(cut);
        EXPECT_TRUE(cut.failed()) << n;
    }
    // Without civilizations, effects or a tree there is nothing to prepare for the screen.
    EXPECT_EQ(back.make_civilization_tech_tree(1), nullptr);
    MORAK_World empty;
    EXPECT_EQ(empty.make_civilization_tech_tree(1), nullptr);
}
