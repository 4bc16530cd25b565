#include "Game/app/morak_game.h"

#include "Game/app/morak_screen_services_app.h"

#include "Engine/panels/panel_system.h"
#include "Game/app/script_driver.h"
#include "Game/app/test_options.h"
#include "Game/screens/main_menu.h"
#include "Game/screens/status_screens.h"
#include "Game/units/morak_pairs.h"
#include "Platform/window.h"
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
    : VOK_Entry_Game(record), game_services_(std::make_unique<Game_Services>(this)),
      screen_services_(std::make_unique<MORAK_Game_Screen_Services>(*this)) {
    morak_set_front_end_host(this);
    // The base constructor cannot reach this object's overrides, so set-up runs here.
    if (run_setup && error_code == VOK_ERR_NONE && !setup()) fail(VOK_ERR_LANGUAGE);
}

MORAK_Game::~MORAK_Game() {
    // The screens go before the host they call.
    panel_system().delete_panel(MORAK_Screen_Main_Menu::screen_name);
    if (morak_front_end_host() == this) morak_set_front_end_host(nullptr);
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

int MORAK_Game::setup() {
    if (!VOK_Entry_Game::setup()) return 0;
    show_menu_screen("Title Screen");
    return 1;
}

void MORAK_Game::show_menu_screen(const char* from) {
    if (!back_buffer_area) return;
    const std::string leaving = from ? from : "";
    auto* menu = new (std::nothrow) MORAK_Screen_Main_Menu();
    if (!menu || menu->construction_failed) {
        // The screen that asked stays; a menu that cannot be built leaves it up.
        delete menu;
        return;
    }
    panel_system().set_current_screen(MORAK_Screen_Main_Menu::screen_name, 0);
    if (!leaving.empty() && leaving != MORAK_Screen_Main_Menu::screen_name) panel_system().delete_panel(leaving.c_str());
    request_full_redraw();
}

bool MORAK_Game::start_test_harness() {
    MORAK_Test_Options& o = morak_test_options();
    if (o.input.empty() && !o.trace) return false;
    driver_ = std::make_unique<MORAK_Script_Driver>(*this, o.input.empty() ? nullptr : &o.script, o.trace, stdout);
    return true;
}

int MORAK_Game::handle_idle() {
    const int r = VOK_Entry_Game::handle_idle();
    if (driver_ && r) {
        const int code = driver_->step();
        if (code) {
            driver_.reset();
            PostQuitMessage(code);
        }
    }
    return r;
}

void MORAK_Game::trace(const std::string& what, const std::string& text) {
    if (driver_) driver_->trace(what, text);
}

VOK_Base_Game* morak_make_game(VOK_Startup_Record* record) {
    // The harness comes first, so that it traces what the set-up shows (the first menu and its music).
    auto* game = new (std::nothrow) MORAK_Game(record, 0);
    if (!game) return nullptr;
    if (game->get_error_code() == VOK_ERR_NONE) game->start_test_harness();
    game->start();
    return game;
}

MORAK_Status_Settings MORAK_Game::status_settings() const {
    MORAK_Status_Settings s;
    auto* self = const_cast<MORAK_Game*>(this);
    s.scenario_game = self->is_scenario_game() ? 1 : 0;
    s.game_name = self->get_game_name();
    s.game_type = game_type;
    s.map_size = map_size;
    s.map_type = map_type;
    s.victory_type = victory_type;
    s.victory_value = victory_value;
    s.starting_tech_level = starting_age;
    s.starting_resources = starting_resources;
    s.team_placement = team_placement;
    s.reveal_map = reveal_map;
    s.all_techs = all_techs_switch;
    s.multiplayer = is_multiplayer();
    s.cheats = get_cheats_enabled();
    s.population_cap = population_cap;
    s.game_speed = get_mp_game_speed();
    s.speed_locked = get_speed_locked();
    s.teams_locked = get_teams_locked();
    return s;
}

void MORAK_Game::show_status(const char* text, const char* description_name, int description_id, int summary,
                             int background) {
    constexpr const char* name = "Status Screen";
    if (auto* status = dynamic_cast<MORAK_Screen_Status*>(panel_system().find_panel(name))) {
        status->set_message(text, summary);
    } else {
        auto* made = new (std::nothrow)
            MORAK_Screen_Status(name, text, description_name, description_id, summary, background);
        if (!made || made->construction_failed) {
            delete made;
            return;
        }
    }
    panel_system().set_current_screen(name, 0);
    request_full_redraw();
}

void MORAK_Game::show_status_id(int string_id, const char* description_name, int description_id, int summary,
                                int background) {
    char text[256];
    load_string(string_id, text, sizeof text);
    show_status(text, description_name, description_id, summary, background);
}
