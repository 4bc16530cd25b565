#include "Game/app/morak_game.h"

#include "Game/app/morak_screen_services_app.h"

#include "Game/units/morak_pairs.h"
#include "Game/world/morak_world.h"

#include <new>

namespace {

// The game's answers to its world, read from and written to the application object.
class Game_Services : public MORAK_Game_Services {
  public:
    explicit Game_Services(MORAK_Game* g) : game(g) {}
    int get_map_type() const override { return game->map_type; }
    void set_map_type(int type) override { game->map_type = type; }
    int get_map_size() const override { return game->map_size; }
    void set_map_size(int size) override { game->map_size = size; }
    int get_game_type() const override { return game->game_type; }
    void set_game_type(int type) override { game->game_type = type; }
    int get_starting_tech_level() const override { return game->starting_age; }
    int get_starting_resources() const override { return game->starting_resources; }
    int get_team_placement_flag() const override { return game->team_placement; }
    int get_victory_type() const override { return game->victory_type; }
    int get_victory_value() const override { return game->victory_value; }
    int get_population_cap() const override { return game->population_cap; }
    void set_population_cap(int cap) override { game->population_cap = cap; }
    int get_reveal_map() const override { return game->reveal_map; }
    void set_reveal_map(int value) override { game->reveal_map = value; }
    int get_fog_of_war() const override { return game->get_fog_of_war(); }
    void set_fog_of_war(int value) override { game->set_fog_of_war(value); }
    int get_all_techs() const override { return game->all_techs_switch; }
    int get_no_team_bonus() const override { return game->no_team_bonus; }
    void set_no_team_bonus(int flag) override { game->no_team_bonus = flag; }
    int get_difficulty() const override { return game->get_difficulty(); }
    int get_cheats_enabled() const override { return game->get_cheats_enabled(); }
    int get_cheat_switch() const override { return game->get_cheat_switch(); }
    void set_cheat_switch(int value) override { game->set_cheat_switch(value); }
    int get_computer_players_enabled() const override { return game->computer_players; }
    float get_options_value() const override { return game->get_options_value(); }
    void clear_player_countdown(int slot) override { game->clear_player_countdown(slot); }

  private:
    MORAK_Game* game;
};

} // namespace

MORAK_Game::MORAK_Game(VOK_Startup_Record* record, int run_setup)
    : VOK_Base_Game(record, 0), game_services_(std::make_unique<Game_Services>(this)),
      screen_services_(std::make_unique<MORAK_Game_Screen_Services>(*this)) {
    // The base constructor cannot reach this object's overrides, so set-up runs here.
    if (run_setup && error_code == VOK_ERR_NONE && !setup()) fail(VOK_ERR_LANGUAGE);
}

MORAK_Game::~MORAK_Game() {
    // The engine's destructor deletes the world after this object's records are gone.
    if (MORAK_World* w = game_world()) w->set_game_services(nullptr);
}

VOK_Game_World* MORAK_Game::create_world() {
    auto* w = new (std::nothrow) MORAK_World();
    if (!w) return nullptr;
    w->services = world_services();
    w->set_game_services(game_services_.get());
    return w;
}

MORAK_World* MORAK_Game::game_world() const {
    return dynamic_cast<MORAK_World*>(world);
}

int MORAK_Game::get_paired_type(int id) {
    return morak_paired_type(id);
}

int MORAK_Game::get_paired_type_reverse(int id) {
    return morak_paired_type_reverse(id);
}
