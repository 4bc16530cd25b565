#include "Game/ai/morak_player_ai.h"

#include "Engine/data/data_io.h"
#include "Engine/data/data_test_support.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/foundation/random.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <gtest/gtest.h>

TEST(MorakPlayerAI, AnswersNeutrallyRecordsAndDrawsOncePerCall) {
    MORAK_PlayerAI ai(2, "Ulla", nullptr, "b", nullptr, "r");
    EXPECT_EQ(ai.calls.front(), "made 2 Ulla b - r");
    VOK_Random::set_state(77);
    EXPECT_EQ(ai.tactical.get_strategic_number(0), 0);
    EXPECT_EQ(ai.tactical.get_strategic_number(241), 0);
    EXPECT_EQ(ai.tactical.get_strategic_number(242), -1);
    EXPECT_EQ(ai.tactical.get_strategic_number(-1), -1);
    EXPECT_EQ(VOK_Random::get_state(), 77u); // questions draw nothing

    ai.tactical.detask_unit(12);
    EXPECT_EQ(ai.handle_notification(1, 2, 505, 605, 0), 0);
    EXPECT_EQ(ai.build.object_event(1, 7, 70, 2.5f, 3.0f, 4, 9), 0);
    ai.information.mark_explored(3, 3); // no map size learned yet: ignored, nothing drawn
    ai.update();
    const std::vector<std::string> expected = {"tactical.detask_unit 12", "handle_notification 1 2 505 605 0",
                                               "build.object_event 1 7 70 2.50 3.00 4 9", "update",
                                               "strategy.update"};
    EXPECT_EQ(std::vector<std::string>(ai.calls.begin() + 1, ai.calls.end()), expected);
    VOK_Random::set_state(77);
    for (size_t i = 0; i < expected.size(); ++i)
        VOK_Random::next();
    const uint32_t after_five = VOK_Random::get_state();
    VOK_Random::set_state(77);
    MORAK_PlayerAI again(2, "Ulla", nullptr);
    again.tactical.detask_unit(12);
    again.handle_notification(1, 2, 505, 605, 0);
    again.build.object_event(1, 7, 70, 2.5f, 3.0f, 4, 9);
    again.update();
    EXPECT_EQ(VOK_Random::get_state(), after_five);
    EXPECT_EQ(again.update_count(), 1);
}

TEST(MorakPlayerAI, DiplomacyValuesStayInTheirRangesAndCountersMatchBothKeys) {
    VOK_Game_World world;
    world.players.resize(4);
    MORAK_PlayerAI ai(1, "p", nullptr);
    VOK_Player player(&world, 1, 0);
    MORAK_PlayerAI bound(1, "p", &player);
    struct Case {
        int player, kind, start, neutral, delta, expected;
    };
    const Case cases[] = {
        {2, 0, 74, 0, 10, 84},  {2, 0, 95, 0, 10, 100}, {2, 0, 55, 0, -20, 50}, {2, 0, 10, 1, -20, 0},
        {2, 2, 24, 0, 30, 48},  {2, 2, 24, 1, 30, 54},  {2, 2, 90, 1, 30, 100}, {2, 1, 5, 0, 30, 5},
        {3, 0, 74, 0, 10, 84},  {4, 0, 74, 0, 10, 74}, // beyond the world's player count
        {0, 0, 74, 0, 10, 74},
    };
    for (const Case& c : cases) {
        bound.diplomacy.set_player_value(c.player, c.kind, c.start);
        bound.diplomacy.set_neutral(c.player, c.neutral);
        EXPECT_EQ(bound.diplomacy.change_player_value(c.player, c.kind, c.delta), c.player);
        EXPECT_EQ(bound.diplomacy.get_player_value(c.player, c.kind), c.expected)
            << c.player << " " << c.kind << " " << c.start << " " << c.delta;
    }

    // Every counter starts with both keys 0: the first entry answers key 0.
    EXPECT_EQ(ai.tactical.add_to_counter(0, 0, 5), 1);
    EXPECT_EQ(ai.tactical.get_counter(0), 5);
    EXPECT_EQ(ai.tactical.add_to_counter(0, 3, 5), 0);
    EXPECT_EQ(ai.tactical.add_to_counter(9, 0, 5), 0);
    EXPECT_EQ(ai.tactical.get_counter(0), 5);
}

TEST(MorakPlayerAI, SavedBlockRoundTripsAndRefusesOutOfRange) {
    MORAK_PlayerAI ai(1, "p", nullptr);
    ai.apply_difficulty(3);
    ai.update();
    const auto bytes = data_test::bytes_of([&](VOK_Data_Out& out) { ai.save(out); });
    MORAK_PlayerAI back(1, "p", nullptr);
    Byte_Reader r(bytes.data(), bytes.size());
    VOK_Memory_In in(r);
    ASSERT_TRUE(back.load(in));
    EXPECT_EQ(back.difficulty(), 3);
    EXPECT_EQ(back.update_count(), 1);
    EXPECT_EQ(data_test::bytes_of([&](VOK_Data_Out& out) { back.save(out); }), bytes);
    for (auto [updates, difficulty] : {std::pair{-1, 0}, {0, 5}, {0, -2}}) {
        Byte_Writer w;
        w.i32(updates);
        w.i32(difficulty);
        Byte_Reader rr(w.data().data(), w.size());
        VOK_Memory_In bad(rr);
        EXPECT_FALSE(back.load(bad));
    }
    Byte_Reader cut(bytes.data(), 7);
    VOK_Memory_In short_in(cut);
    EXPECT_FALSE(back.load(short_in));
    EXPECT_EQ(back.difficulty(), 3);

    MORAK_AI_Shared_State shared;
    for (int n : {-1, 0, 255, 256})
        shared.set_flag(n);
    EXPECT_EQ(shared.get_flag(0), 1);
    EXPECT_EQ(shared.get_flag(255), 1);
    EXPECT_EQ(shared.get_flag(256), 0);
    EXPECT_EQ(shared.get_flag(1), 0);
}
