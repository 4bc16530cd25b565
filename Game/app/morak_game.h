#pragma once
// The game's application object: the engine application with the game's world. Its world asks the
// game's questions (set-up, cheat switch, chat, screens) through the game services record this object
// installs; the set-up values the setup screens will fill are kept here until they exist.
#include "Engine/game/base_game.h"
#include "Game/world/morak_game_services.h"

#include <memory>

class MORAK_World;
class MORAK_Game_Screen_Services;

class MORAK_Game : public VOK_Base_Game {
  public:
    MORAK_Game(VOK_Startup_Record* record, int run_setup);
    ~MORAK_Game() override;

    // A game world with the engine's and the game's services installed; null when it cannot be made.
    VOK_Game_World* create_world() override;
    MORAK_World* game_world() const;
    // The rule options the engine's services answer from the set-up.
    int get_all_techs() const override { return all_techs_switch; }
    int is_terminate_the_commander() const override { return game_type == 1; }
    int is_death_match() const override { return game_type == 2; }
    MORAK_Game_Services& game_services() { return *game_services_; }
    // What the game screen asks of this object (its services record, owned here).
    MORAK_Game_Screen_Services& screen_services() { return *screen_services_; }

    // The game-state command's cheat switch (sub-code 4): while it is not 0 timed work completes at
    // once. The engine's instant-work answer reads the same value.
    int32_t get_cheat_switch() const { return game_state_value; }
    void set_cheat_switch(int32_t value) { game_state_value = value; }

    // The paired master types (the pair table of the game's units): the partner of a first id, and
    // back; an id in no pair answers itself.
    static int get_paired_type(int id);
    static int get_paired_type_reverse(int id);

    // The game set-up (until the setup screens fill it).
    int game_type = 0, map_type = 0, map_size = 0, victory_type = 0, victory_value = 0;
    int starting_resources = 0, starting_age = 0, population_cap = 75, reveal_map = 0, all_techs_switch = 0;
    int team_placement = 1, no_team_bonus = 0, computer_players = 1;

  private:
    std::unique_ptr<MORAK_Game_Services> game_services_;
    std::unique_ptr<MORAK_Game_Screen_Services> screen_services_;
};
