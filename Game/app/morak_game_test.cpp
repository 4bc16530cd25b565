#include "Game/app/morak_game.h"

#include "Game/app/morak_screen_services_app.h"
#include "Platform/win_messages.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/game/game_test_support.h"
#include "Engine/game/startup_record.h"
#include "Engine/graphics/draw_system.h"
#include "Engine/panels/panel_ez.h"
#include "Engine/world/world_services.h"
#include "Game/gamescreen/timeline_panel.h"
#include "Game/world/morak_world.h"

#include <gtest/gtest.h>

namespace morak_game_tests {

class Game_Object : public Game_Folder_Test {
  protected:
    void SetUp() override {
        Game_Folder_Test::SetUp();
        vok_fill_startup_record(&record_, nullptr, nullptr, "", 1);
    }
    VOK_Startup_Record record_;
};

TEST_F(Game_Object, ItsWorldIsTheGamesAndAsksTheGameItsSetUp) {
    MORAK_Game game(&record_, 0);
    game.world = game.create_world();
    MORAK_World* w = game.game_world();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->services, nullptr);
    // The world's questions reach the application object.
    game.game_type = 2;
    game.victory_type = 7;
    game.victory_value = 900;
    EXPECT_EQ(w->game_services().get_game_type(), 2);
    EXPECT_EQ(w->game_services().get_victory_value(), 900);
    EXPECT_EQ(w->get_services().death_match(), 1);
    EXPECT_EQ(w->get_services().terminate_the_commander(), 0);
    // A loaded game hands its settings back.
    w->game_services().set_population_cap(150);
    w->game_services().set_map_size(4);
    EXPECT_EQ(game.population_cap, 150);
    EXPECT_EQ(game.map_size, 4);
    // The cheat switch is the one the engine's instant work reads.
    w->game_services().set_cheat_switch(1);
    EXPECT_EQ(game.get_cheat_switch(), 1);
    EXPECT_EQ(w->get_services().instant_work(), 1);
}

// A screen that loads a timeline from its description gets the running game's, set up at its place
// and built from the world's histories; once the game is gone no timeline is made.
TEST_F(Game_Object, ScreensMakeTheTimelineOfTheRunningGame) {
    VOK_Draw_System ds;
    ASSERT_EQ(ds.init(nullptr, nullptr, nullptr, VOK_Draw_System::mode_direct_draw,
                      VOK_Draw_System::display_full_screen, 640, 480, 0),
              1);
    {
        MORAK_Game game(&record_, 0);
        game.world = game.create_world();
        panel_ez screen(nullptr);
        ASSERT_EQ(screen.setup(ds.back_buffer, nullptr, nullptr, -1, 0, 0, 0, 640, 480, 0), 1);
        panel* out = nullptr;
        ASSERT_EQ(screen.create_timeline(&screen, &out, 20, 30, 400, 300, -1, -1, -1, -1, 0, 0), 1);
        const auto* t = dynamic_cast<const tpnl_tml*>(out);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width, 400);
        EXPECT_EQ(t->height, 300);
        EXPECT_EQ(screen.construction_failed, 0);
    }
    panel_ez screen(nullptr);
    ASSERT_EQ(screen.setup(ds.back_buffer, nullptr, nullptr, -1, 0, 0, 0, 640, 480, 0), 1);
    panel* out = &screen;
    EXPECT_EQ(screen.create_timeline(&screen, &out, 20, 30, 400, 300, -1, -1, -1, -1, 0, 0), 0);
    EXPECT_EQ(out, nullptr);
}

TEST_F(Game_Object, TheScreenAsksTheGameThroughItsServices) {
    MORAK_Game game(&record_, 0);
    MORAK_Screen_Services& s = game.screen_services();
    game.set_game_state(4);
    s.set_game_state(5);
    EXPECT_EQ(game.get_game_state(), 5);
    EXPECT_EQ(s.game_state(), 5);
    EXPECT_FALSE(s.multiplayer());
    // The default hotkeys: F3 pauses (group 1 entry 61), the keypad's + speeds up (entry 21).
    EXPECT_EQ(s.find_hotkey(1, VK_F1 + 2, 0, 0, 0), 61);
    EXPECT_EQ(s.find_hotkey(1, 107, 0, 0, 0), 21);
    EXPECT_EQ(s.find_hotkey(1, 0xE8, 0, 0, 0), -1);
}

TEST(Game_Setup, WorldSettingsKeepTheSeatsAndDrawOnlyValidCivilizations) {
    MORAK_New_Game_Setup setup;
    setup.map_size = 1;
    setup.seats = {{"Ada", 0, 30}, {"Computer", 4, 2}, {"Computer", 4, 99}, {"Other", 7, -1}};
    // Four civilizations (nature's and three): drawn or outside ones land in 1..3, chosen ones stay.
    for (uint32_t seed : {0u, 1u, 5u, 0xFFFFFFFFu}) {
        const VOK_World_Settings s = MORAK_Game::world_settings(setup, 4, seed);
        EXPECT_EQ(s.player_count, 4);
        EXPECT_EQ(s.player_names[0], "Ada");
        EXPECT_EQ(s.player_type[0], 0);
        EXPECT_EQ(s.player_type[1], 4);
        // An unknown seat type is never handed on: the world refuses any but 0 and 4.
        EXPECT_EQ(s.player_type[3], 0);
        EXPECT_EQ(s.civilization[1], 2);
        for (int i : {0, 2, 3}) {
            EXPECT_GE(s.civilization[i], 1) << seed;
            EXPECT_LE(s.civilization[i], 3) << seed;
        }
        EXPECT_EQ(s.map_width, 144);
        // The same seed draws the same civilizations.
        const VOK_World_Settings again = MORAK_Game::world_settings(setup, 4, seed);
        EXPECT_EQ(std::vector<int8_t>(s.civilization, s.civilization + 8),
                  std::vector<int8_t>(again.civilization, again.civilization + 8));
    }
    // Nine seats are cut to eight; a data file with nature's civilization alone gives civilization 1.
    setup.seats.assign(9, MORAK_Setup_Seat{"Computer", 4, 30});
    const VOK_World_Settings nine = MORAK_Game::world_settings(setup, 1, 3);
    EXPECT_EQ(nine.player_count, 8);
    EXPECT_EQ(nine.civilization[7], 1);
    // Map sizes 0..5 by width; any other size is the small map.
    const int widths[][2] = {{0, 120}, {1, 144}, {2, 168}, {3, 200}, {4, 220}, {5, 240}, {-1, 144}, {6, 144}};
    for (const auto& w : widths) EXPECT_EQ(MORAK_Game::map_width_of_size(w[0]), w[1]) << w[0];
}

TEST_F(Game_Object, TheSetupsVictoryAndTeamsReachTheGameOptions) {
    MORAK_Game game(&record_, 0);
    game.comm_handler = std::make_unique<VOK_Comm_Handler>();
    MORAK_New_Game_Setup setup;
    setup.seats = {{"Ada", 0, 30, 0, 2}, {"Bo", 4, 30, 0, 2}, {"Cy", 4, 30, 0, 1}, {"Di", 4, 30, 0, 6}};
    setup.victory_type = 1;
    setup.victory_value = 5;
    setup.teams_locked = 1;
    game.apply_setup_rules(setup, 1234);
    EXPECT_EQ(game.victory_type, 1);
    EXPECT_EQ(game.victory_value, 5);
    EXPECT_EQ(game.get_teams_locked(), 1);
    EXPECT_EQ(game.get_player_team(0), 2);
    EXPECT_EQ(game.get_player_team(1), 2);
    EXPECT_EQ(game.get_player_team(2), 1);
    const int drawn = game.get_player_team(3);
    EXPECT_GE(drawn, 2);
    EXPECT_LE(drawn, 5);
    EXPECT_EQ(game.get_player_team(4), 1); // seats beyond the setup's have no team
    // The same seed draws the same team: every machine of a network game agrees.
    MORAK_Game other(&record_, 0);
    other.apply_setup_rules(setup, 1234);
    EXPECT_EQ(other.get_player_team(3), drawn);
    // A single-player game seats the person and the computers for the world's starting alliances.
    EXPECT_EQ(game.comm_handler->get_player_state(1), 2);
    EXPECT_EQ(game.comm_handler->get_player_state(2), 4);
    EXPECT_EQ(game.comm_handler->get_player_state(4), 4);
    EXPECT_EQ(game.comm_handler->get_player_state(5), 0);
    EXPECT_EQ(game.get_slot_player(1), 1);
    EXPECT_EQ(game.get_slot_player(4), 4);
    EXPECT_EQ(game.get_slot_player(5), 0);
    // A victory type outside the list is the standard one.
    setup.victory_type = 40;
    game.apply_setup_rules(setup, 1);
    EXPECT_EQ(game.victory_type, 0);
}

TEST_F(Game_Object, AGameCannotStartWithoutAScreenOrAScriptedMapType) {
    MORAK_Game game(&record_, 0);
    MORAK_New_Game_Setup setup;
    setup.seats = {{"Ada", 0, 30}};
    EXPECT_EQ(game.start_new_game(setup, nullptr), 0);
    setup.map_type = 1;
    EXPECT_EQ(game.start_new_game(setup, nullptr), 0);
    EXPECT_EQ(game.world, nullptr);
}

} // namespace morak_game_tests

namespace morak_game_tests {

TEST(Game_Messages, FormatsTakeTheirArgumentsByKindOrShowPlain) {
    using A = MORAK_Message_Argument;
    struct Case {
        const char* format;
        std::vector<A> args;
        const char* shown;
    } cases[] = {
        {"%s has resigned.", {A(std::string("Ada"))}, "Ada has resigned."},
        {"%s paid you %d nova.", {A(std::string("Bo")), A(50)}, "Bo paid you 50 nova."},
        {"100%% done", {}, "100% done"},
        // A text where a number goes, too few or too many arguments, or any other conversion: plain.
        {"%s paid you %d nova.", {A(50), A(std::string("Bo"))}, "%s paid you %d nova."},
        {"%s and %s", {A(std::string("one"))}, "%s and %s"},
        {"no placeholder", {A(3)}, "no placeholder"},
        {"%n%x%p", {A(1)}, "%n%x%p"},
        {"%.999999s", {A(std::string("x"))}, "%.999999s"},
        {"trailing %", {}, "trailing %"},
    };
    for (const Case& c : cases) EXPECT_EQ(morak_format_message(c.format, c.args), c.shown) << c.format;
    EXPECT_EQ(morak_format_message(nullptr, {}), "");
}

TEST_F(Game_Object, EventsWithPlayersAndSlotsOutsideTheWorldAreIgnored) {
    MORAK_Game game(&record_, 0);
    // Without a world nothing happens; with one (and no game screen) no event marks its player.
    game.notify(5, 1, 0, 0, 0);
    game.world = game.create_world();
    for (int event : {1,   4,   5,   6,   7,   8,   9,   100, 102, 104, 105, 107, 108, 109, 110, 114, 115, 116,
                      117, 124, 125, 126, 127, 128, 130, 131, 133, 136, 138, 139, 140, 141, 142, 143, 144, 145,
                      146, 147, 148, 149, 150, 151, 152, 159, 160, 161, 999})
        for (int who : {-100000, -1, 0, 1, 8, 9, 255, 100000})
            game.notify(event, who, who, who, who);
    for (int i = 0; i < VOK_Base_Game::seat_count; ++i) {
        EXPECT_EQ(game.lost_flags[i], 0) << i;
        EXPECT_EQ(game.drop_flags[i], 0) << i;
    }
}

} // namespace morak_game_tests

namespace morak_game_tests {

TEST(Game_Setup, TeamMatesGetDifferentDrawnCivilizationsWhileThereAreEnough) {
    MORAK_New_Game_Setup setup;
    // Three civilizations to draw from (and nature's): two team-mates never share one.
    setup.seats = {{"Ada", 0, 30, 0, 2}, {"Computer", 4, 30, 0, 2}, {"Computer", 4, 30, 0, 1}};
    for (uint32_t seed = 0; seed < 200; ++seed) {
        const VOK_World_Settings s = MORAK_Game::world_settings(setup, 4, seed);
        EXPECT_NE(s.civilization[0], s.civilization[1]) << seed;
    }
    // A team of five over two civilizations: the draws end, each within range.
    setup.seats.assign(5, MORAK_Setup_Seat{"Computer", 4, 30, 0, 3});
    for (uint32_t seed = 0; seed < 50; ++seed) {
        const VOK_World_Settings s = MORAK_Game::world_settings(setup, 3, seed);
        for (int i = 0; i < 5; ++i) {
            EXPECT_GE(s.civilization[i], 1);
            EXPECT_LE(s.civilization[i], 2);
        }
        EXPECT_NE(s.civilization[0], s.civilization[1]) << seed;
    }
    // Without teams the draws are those of before: one per seat.
    setup.seats = {{"Ada", 0, 30}, {"Computer", 4, 30}};
    const VOK_World_Settings plain = MORAK_Game::world_settings(setup, 4, 5);
    setup.seats[0].team = setup.seats[1].team = 1;
    EXPECT_EQ(MORAK_Game::world_settings(setup, 4, 5).civilization[1], plain.civilization[1]);
}

} // namespace morak_game_tests

namespace morak_game_tests {

TEST(Scenario_Seats, AtMostEightActivePlayersWithThePersonFirst) {
    auto civ = [](int j) { return 10 + j; };
    // Nine active players, the person at scenario player 5: eight seats, colours 1..8, the person first.
    const auto nine = morak_seat_scenario([](int) { return true; }, [](int j) { return j == 5; }, civ);
    ASSERT_EQ(nine.size(), 8u);
    EXPECT_EQ(nine[0].scenario_player, 5);
    EXPECT_EQ(nine[0].civilization, 15);
    EXPECT_EQ(nine[5].scenario_player, 0);
    for (const auto& s : nine) EXPECT_LE(s.scenario_player, 7);
    // Gaps are skipped; without a person the order stays; none active: no seat.
    const auto some = morak_seat_scenario([](int j) { return j == 2 || j == 6; }, [](int) { return false; }, civ);
    ASSERT_EQ(some.size(), 2u);
    EXPECT_EQ(some[0].scenario_player, 2);
    EXPECT_EQ(some[1].scenario_player, 6);
    EXPECT_TRUE(morak_seat_scenario([](int) { return false; }, [](int) { return true; }, civ).empty());
}

} // namespace morak_game_tests

namespace morak_game_tests {

TEST_F(Game_Object, AMultiplayerGameCountsItsPausesAndRefusesThemWhenNoneAreLeft) {
    MORAK_Game game(&record_, 0);
    game.world = game.create_world();
    game.set_multiplayer(1);
    game.pauses_left = 1;
    game.toggle_pause(); // announced with 1 left
    game.toggle_pause(); // with 0 left
    EXPECT_EQ(game.pauses_left, -1);
    game.toggle_pause(); // refused
    EXPECT_EQ(game.pauses_left, -1);
    // A single-player game pauses without counting.
    game.set_multiplayer(0);
    game.set_single_player(1);
    game.toggle_pause();
    EXPECT_EQ(game.pauses_left, -1);
}

} // namespace morak_game_tests
