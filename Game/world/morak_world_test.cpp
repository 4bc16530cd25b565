/*
 * Checks that the research part of the data file survives saving and loading, and that a shortened
 * copy is refused. The first test works on bytes in memory and calls the research section's own
 * save and load; the second goes through a real file and the whole-file loader, and looks at the
 * error text. Both cut the data at one length after another, so each possible end inside the
 * section is tried.
 */
#include "Game/world/morak_world.h"

#include "Engine/data/data_test_support.h"
#include "Engine/data/text_in.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/world/world_test_support.h"

#include <cstdio>
#include <fstream>
#include <iterator>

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
    // The loaded tree must point at the world that loaded it, not at the one that was saved.
    EXPECT_EQ(back.tech_tree->world, &back);
    // Saving again must give identical bytes, which also covers fields not compared one by one
    // above.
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

TEST(MorakWorld, EveryCutOfTheResearchSectionNamesItsReason) {
    MORAK_World world;
    world_test::fill_definitions(world);
    world.research_list = std::make_unique<VOK_Research_List>();
    world.research_list->records.resize(2);
    world.research_list->records[1].name = "Forge";
    // Uncompressed, so that the section's size in memory can be used to find where it starts in
    // the file. The setting is shared by all streams and is put back to 1 at the end.
    VOK_Save_Stream::compressed = 0;
    ASSERT_EQ(world.write_data_file("research.dat"), 1);
    std::ifstream in("research.dat", std::ios::binary);
    const std::string body((std::istreambuf_iterator<char>(in)), {});
    const auto research = data_test::bytes_of([&](VOK_Data_Out& out) { world.save_research_data(out); });
    ASSERT_GT(body.size(), research.size());
    // Every length that ends inside the last section: refused, and the message says why.
    for (size_t n = body.size() - research.size(); n < body.size(); ++n) {
        std::ofstream("cut.dat", std::ios::binary) << body.substr(0, n);
        MORAK_World back;
        EXPECT_EQ(back.load_data_file("cut.dat", nullptr, nullptr), 0) << n;
        const std::string& error = back.data_file_error();
        // Asserted first because the substr below needs at least two characters.
        ASSERT_GT(error.size(), 2u) << n;
        // A message ending in ": " would be a prefix with its reason left empty.
        EXPECT_NE(error.substr(error.size() - 2), ": ") << n << " " << error;
        EXPECT_NE(error.back(), ' ') << n << " " << error;
    }
    VOK_Save_Stream::compressed = 1;
    std::remove("cut.dat");
    std::remove("research.dat");
}
