#pragma once
// The game's application object: the engine application with the game's world. Its world asks the
// game's questions (set-up, cheat switch, chat, screens) through the game services record this object
// installs; the set-up values the setup screens will fill are kept here until they exist.
#include "Engine/game/base_game.h"
#include "Engine/game/program_entry.h"
#include "Game/screens/front_end_host.h"
#include "Game/world/morak_game_services.h"
#include "Engine/world/world_settings.h"

#include <memory>

class MORAK_World;
class MORAK_Game_Screen_Services;
class VOK_Udp_Transport;
class plat_udp_session;
class MORAK_Script_Driver;

class MORAK_Game : public VOK_Entry_Game, public MORAK_Front_End_Host {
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

    // ---- the front end
    // The engine's set-up with the game's tables and archives, then the main menu.
    int setup() override;
    // The engine's idle step, then the test harness's step (when one runs).
    int handle_idle() override;
    // Starts the test harness of the test options (--input, --trace); false when none is asked for.
    bool start_test_harness();
    void set_campaign_set(int set) override { campaign_set = set; }
    void set_campaign_number(int number) override { campaign_number = number; }
    void set_game_type(int type) override { game_type = type; }
    int get_diplomacy_colors() const override { return diplomacy_colors; }
    void set_diplomacy_colors(int flag) override { diplomacy_colors = flag ? 1 : 0; }
    int get_one_click_garrison() const override { return one_click_garrison; }
    void set_one_click_garrison(int flag) override { one_click_garrison = flag ? 1 : 0; }
    std::string online_service_target() const override { return {}; }
    void create_hotkey_table() override {}
    // The scenario editor comes with its own screens; until then nothing opens (0).
    int open_scenario_editor(const std::string&, int, int) override { return 0; }
    int rebuild_data_file() override { return 0; }
    void show_menu_screen(const char* from) override;
    std::string saved_game_name() const override { return last_saved_game_name; }
    // The game screen that plays a loaded game comes with its own work; until then no game loads (0).
    int load_saved_game(const std::string&, int) override { return 0; }
    MORAK_Status_Settings status_settings() const override;
    // A single-player random-map game of the setup: the world made from the data file with the game's
    // map, seeded by --seed (else the clock), its new game, then the game screen made current and the
    // screen `from` deleted. 0 (nothing changed but the set-up values) when any step fails.
    int start_new_game(const MORAK_New_Game_Setup& setup, const char* from) override;
    // Leaves the running game: the game screen and the world go, the main menu comes.
    void leave_game();
    // The world settings of a setup: seats in order, computer players type 4, drawn civilizations
    // (30) from the seed, 1..count otherwise; the width of the map size.
    static VOK_World_Settings world_settings(const MORAK_New_Game_Setup& setup, int civilization_count,
                                             uint32_t seed);
    static int map_width_of_size(int size);
    // The status screen: changes the text of "Status Screen" while it exists, else makes one; then
    // makes it current. The description arguments are not used (the background flag chooses).
    void show_status(const char* text, const char* description_name, int description_id, int summary,
                     int background);
    void show_status_id(int string_id, const char* description_name, int description_id, int summary,
                        int background);
    void trace(const std::string& what, const std::string& text) override;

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
    // Front-end choices.
    int campaign_set = 0, campaign_number = 0, diplomacy_colors = 0, one_click_garrison = 0;
    std::string last_saved_game_name;

    // Set by the game screen's leave and close requests; the next idle step leaves the game.
    bool leave_requested = false;
    // The game screen's updates since the game started.
    long long game_updates = 0;
    uint32_t last_traced_time = 0;
    int traced_sums = 0;

    // ---- network games (morak_game_network.cpp)
    // The settings of the next game, as the setup screen shows them and the settings packet carries
    // them.
    MORAK_New_Game_Setup next_setup;
    MORAK_New_Game_Setup* game_setup() override { return &next_setup; }
    static constexpr int setup_civilization_count = 8;
    static constexpr int default_session_port = 2350;
    // The host packs the next game's settings and sends them to every machine; a client takes the
    // last packet received, or keeps its settings when the packet holds a value out of range.
    void send_options() override;
    void receive_options() override;
    // Hosts a session on the port, or joins the host at the address (waiting for its answer); the
    // handler is then in the session's setup. 1 on success.
    int host_session(const std::string& name, int port);
    int join_session(const std::string& name, const std::string& address, int port);
    void close_session() override;
    // HOST_IP_LAUNCH / CLIENT_IP_LAUNCH: the session, then the setup screen (or the error screen
    // when it cannot be made). 0 when the command line holds neither word.
    int launch_from_command_line();
    // Runs the first turns of a launched network game; 0 when they do not pass in time.
    int wait_for_network_start();

  private:
    std::unique_ptr<plat_udp_session> session_;
    std::unique_ptr<VOK_Udp_Transport> session_transport_;
    std::unique_ptr<MORAK_Game_Services> game_services_;
    std::unique_ptr<MORAK_Game_Screen_Services> screen_services_;
    std::unique_ptr<MORAK_Script_Driver> driver_;
};

// The factory of the program entry: the game's application object, set up.
VOK_Base_Game* morak_make_game(VOK_Startup_Record* record);
