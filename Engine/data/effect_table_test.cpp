#include "Engine/data/effect_table.h"

#include "Engine/data/data_test_support.h"
#include "Engine/data/research_test_support.h"
#include "Engine/data/text_in.h"

#include <gtest/gtest.h>

#include <limits>

using research_test::Player;

namespace {
VOK_Effect effect_of(std::initializer_list<VOK_Effect_Command> commands) {
    VOK_Effect e;
    std::strcpy(e.name, "E");
    e.commands = commands;
    return e;
}
} // namespace

TEST(EffectTable, EngineCommandsReachThePlayerInOrder) {
    VOK_Effect_Table table;
    table.effects.push_back(effect_of({}));
    table.effects.push_back(effect_of({
        {0, 7, -1, 0x105, 3.0f}, // set attribute 5 of type 7
        {1, 4, 0, 0, 200.0f},    // set player attribute 4
        {1, 4, 0x101, 0, 50.0f}, // low byte of B is 1: add
        {1, -1, 0, 0, 99.0f},    // negative index: skipped
        {3, 7, 8, 0, 0.0f},      // upgrade 7 to 8
        {4, -1, 12, 2, 1.5f},    // add to class 12
        {5, 9, -1, 3, 2.0f},     // multiply
        {6, 4, 0, 0, 0.5f},      // multiply player attribute 4
        {101, 1, 0, 0, 10.0f},   // game-layer types are skipped by the engine pass
        {250, 1, 0, 0, 10.0f},
    }));
    Player p(nullptr, 1);
    table.apply(0, &p); // no commands
    EXPECT_TRUE(p.calls.empty());
    table.apply(1, &p);
    EXPECT_FLOAT_EQ(p.attributes[4], 125.0f);
    EXPECT_EQ(p.calls,
              (std::vector<std::string>{"set 7 -1 3 5", "upgrade 7 8 0 0", "add -1 12 1 2", "mul 9 -1 2 3"}));
    p.calls.clear();
    for (int bad : {-1, 2, 1000})
        table.apply(bad, &p);
    table.apply(1, nullptr);
    EXPECT_TRUE(p.calls.empty());
    EXPECT_EQ(table.get_effect(2), nullptr);
    EXPECT_EQ(table.get_effect(-1), nullptr);
}

TEST(EffectTable, TextToDataFileAndBack) {
    const std::string text = "4 2\n"
                             "1 Town_Watch 2\n1 4 0 0 200.0\n0 7 -1 5 3.5\n"
                             "3 Empty 0\n";
    VOK_Text_In in(text.data(), text.size());
    VOK_Effect_Table table(in);
    ASSERT_FALSE(in.failed()) << in.message();
    ASSERT_EQ(table.effect_count(), 4);
    EXPECT_STREQ(table.effects[1].name, "Town Watch");
    EXPECT_EQ(table.effects[1].index, 1);
    ASSERT_EQ(table.effects[1].command_count(), 2);
    EXPECT_EQ(table.effects[1].commands[1].c, 5);

    const auto bytes = data_test::bytes_of([&](VOK_Data_Out& out) { table.save(out); });
    EXPECT_EQ(bytes.size(), 4 + 4 * 33 + 2 * 11u);
    Byte_Reader r(bytes.data(), bytes.size());
    VOK_Memory_In min(r);
    VOK_Effect_Table back(min);
    ASSERT_FALSE(min.failed());
    EXPECT_EQ(min.remaining(), 0u);
    EXPECT_STREQ(back.effects[1].name, "Town Watch");
    EXPECT_FLOAT_EQ(back.effects[1].commands[1].d, 3.5f);
    EXPECT_EQ(data_test::bytes_of([&](VOK_Data_Out& out) { back.save(out); }), bytes);

    // Every truncation is refused cleanly.
    for (size_t n = 4; n < bytes.size(); ++n) {
        Byte_Reader rr(bytes.data(), n);
        VOK_Memory_In cut(rr);
        VOK_Effect_Table t(cut);
        EXPECT_TRUE(cut.failed()) << n;
    }
}

TEST(EffectTable, BadInputIsRefused) {
    const char* bad_text[] = {
        "2 1\n0 A_name_that_is_thirty_one_chars 0\n", // name over 30 characters
        "2 1\n2 Outside 0\n",                         // index outside the table
        "2 1\n-1 Outside 0\n",
        "2 3\n",        // more entries than the table holds
        "2 1\n0 E x\n", // malformed count
    };
    for (const char* t : bad_text) {
        VOK_Text_In in(t, std::strlen(t));
        VOK_Effect_Table table(in);
        EXPECT_TRUE(in.failed()) << t;
    }
    // A command count the file cannot hold, and a huge effect count.
    for (std::vector<uint8_t> bytes :
         {std::vector<uint8_t>{1, 0, 0, 0}, std::vector<uint8_t>{0xff, 0xff, 0xff, 0x7f}}) {
        Byte_Reader r(bytes.data(), bytes.size());
        VOK_Memory_In in(r);
        VOK_Effect_Table table(in);
        EXPECT_TRUE(in.failed());
        EXPECT_EQ(table.effect_count(), 0);
    }
    std::vector<uint8_t> bytes(4 + 33, 0);
    bytes[0] = 1;
    bytes[4 + 31] = 0xff; // command count 255 with nothing after
    Byte_Reader r(bytes.data(), bytes.size());
    VOK_Memory_In in(r);
    VOK_Effect_Table table(in);
    EXPECT_TRUE(in.failed());
    // A count of 0 or less is an empty table.
    std::vector<uint8_t> neg = {0xfe, 0xff, 0xff, 0xff};
    Byte_Reader nr(neg.data(), neg.size());
    VOK_Memory_In nin(nr);
    VOK_Effect_Table empty(nin);
    EXPECT_FALSE(nin.failed());
    EXPECT_EQ(empty.effect_count(), 0);
}
