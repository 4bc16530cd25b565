#include "Game/app/morak_game.h"

#include "Game/app/morak_screen_services_app.h"
#include "Platform/win_messages.h"

#include "Engine/game/game_test_support.h"
#include "Engine/game/startup_record.h"
#include "Engine/world/world_services.h"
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

} // namespace morak_game_tests
