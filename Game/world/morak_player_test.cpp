#include "Game/world/morak_player.h"

#include "Engine/data/data_test_support.h"
#include "Engine/world/world_settings.h"
#include "Engine/world/world_test_support.h"
#include "Game/units/master_types.h"
#include "Game/world/morak_gaia.h"
#include "Game/world/morak_world.h"

#include <gtest/gtest.h>

namespace morak_player_tests {

// A unit type of the game (code 70) read from a text row, with three cost entries.
std::unique_ptr<MORAK_Master_Combat_Object> unit_type(const data_test::Tables& t) {
    const std::string rows =
        "Soldier None 0 0 5001 6001 3 1 2 3 4 1 250 6.5 5 1.5 1.5 2.0 -1 0 0 12 0 0 1 -1 -1 -1 -1 1.5 1.5 0 0 "
        "7 2 0 100 0.0 0.5 2 3 4 1 2 33 26001 30001 -1 1 1 0 0 0 0 0 0\n"
        "0 20.0 1 -1 0 0 -1 0 0\n"
        "0\n"
        "1 3 0 0 0 1 2 1 0\n"
        "0.0\n"
        "2 3 0.0 0 -1 0 0.0 0\n"
        "5.0 1.5 -1 -1 0 1 2 0\n"
        "4 1 3 1 -1 5.0 0.0 2.0 -1 100 0 3 0.0 0.5 1.0 0 0.0 0.0\n"
        "4 5 3 2 3 6\n"
        "3 10\n"
        "0 50 1 1 20 1 3 7 0\n"
        "25 109 1 0.0 0.0 0 2.0 3 0.1 0.1 0.5 -1 -1 2 1 -1\n";
    data_test::Text_File f(rows);
    VOK_Text_In in(f.get());
    auto type = std::make_unique<MORAK_Master_Combat_Object>(in, t.tables, int16_t(0));
    EXPECT_FALSE(in.failed()) << in.message();
    type->costs[0] = {0, 50, 1, 0};  // food, paid
    type->costs[1] = {4, 1, 1, 0};   // one population
    type->costs[2] = {2, 20, 0, 0};  // metal needed but not paid
    return type;
}

} // namespace morak_player_tests

using namespace morak_player_tests;

TEST(MorakPlayer, AffordsAndPaysAgainstStocksHousingAndTheCap) {
    data_test::Tables t;
    auto civ = world_test::make_civilization("First", 200, 1);
    MORAK_Player p(nullptr, civ.get(), 1, "P", 1, false);
    p.attributes.assign(200, 0.0f);
    p.master_types.clear();
    p.master_types.push_back(unit_type(t));
    struct Case {
        float food, metal, population, headroom, cap, in_production;
        int skip_population;
        bool affords;
        int failing;
    };
    const Case cases[] = {
        {100, 20, 0, 5, 50, 0, 0, true, -1},
        {49, 20, 0, 5, 50, 0, 0, false, 0},    // food short
        {100, 19, 0, 5, 50, 0, 0, false, 2},   // metal short, although it is not paid
        {100, 20, 50, 0, 75, 0, 0, false, 4},  // housing missing below the cap
        {100, 20, 75, 5, 75, 0, 0, false, 32}, // at the cap
        {100, 20, 74, 5, 75, 1, 0, false, 32}, // one already in production fills the cap
        {100, 20, 75, 5, 75, 0, 1, true, -1},  // population skipped
    };
    for (const Case& c : cases) {
        p.attributes[0] = c.food;
        p.attributes[2] = c.metal;
        p.attributes[11] = c.population;
        p.attributes[4] = c.headroom;
        p.attributes[32] = c.cap;
        p.attributes[80] = c.in_production;
        int failing = 99;
        EXPECT_EQ(p.can_afford(0, &failing, 1.0f, c.skip_population, 0, 0), c.affords) << c.food << " " << c.population;
        EXPECT_EQ(failing, c.failing) << c.food << " " << c.population;
    }
    // Reserved food is held back only when asked.
    p.attributes[0] = 60;
    p.attributes[11] = 0;
    p.attributes[80] = 0;
    p.reserved_amounts[0] = 20;
    EXPECT_TRUE(p.can_afford(0, nullptr, 1.0f, 0, 0, 0));
    EXPECT_FALSE(p.can_afford(0, nullptr, 1.0f, 0, 1, 0));
    // Paying takes only the paid entries; a refund gives them back.
    EXPECT_TRUE(p.pay_cost(0, 1.0f, 1));
    EXPECT_FLOAT_EQ(p.attributes[0], 10.0f);
    EXPECT_FLOAT_EQ(p.attributes[2], 20.0f);
    EXPECT_FALSE(p.pay_cost(0, 1.0f, 1));
    EXPECT_FLOAT_EQ(p.attributes[0], 10.0f);
    p.refund_cost(0, 2);
    EXPECT_FLOAT_EQ(p.attributes[0], 110.0f);
    // Unknown master indexes afford nothing and pay nothing.
    int failing = 99;
    EXPECT_FALSE(p.can_afford(7, &failing, 1.0f, 0, 0, 0));
    EXPECT_EQ(failing, -1);
    EXPECT_FALSE(p.pay_cost(-1, 1.0f, 0));
}

TEST(MorakPlayer, NewGamesSeatTheGamesPlayers) {
    MORAK_World world;
    world_test::fill_definitions(world);
    VOK_World_Settings settings;
    settings.map_width = settings.map_height = 16;
    settings.player_count = 2;
    ASSERT_NE(world.new_blank_map_game(settings, 7), 0);
    ASSERT_GE(world.player_count(), 3);
    EXPECT_NE(dynamic_cast<MORAK_Gaia*>(world.get_player(0)), nullptr);
    for (int i = 1; i < world.player_count(); ++i)
        EXPECT_NE(dynamic_cast<MORAK_Player*>(world.get_player(i)), nullptr) << i;
}
