#include "Game/app/morak_game.h"

#include "Game/app/morak_screen_services_app.h"

#include "Engine/comm/comm_handler.h"
#include "Game/screens/settings_packet.h"
#include "Platform/udp_session.h"
#include "Engine/comm/udp_transport.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/command_log_file.h"
#include "Engine/game/game_info.h"
#include "Engine/game/message_log.h"
#include "Engine/game/startup_record.h"
#include "Engine/map/map_seed.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/panels/panel_system.h"
#include "Engine/world/player.h"
#include "Engine/world/scenario.h"
#include "Game/app/script_driver.h"
#include "Game/app/test_options.h"
#include "Game/gamescreen/morak_screen_game.h"
#include "Game/gamescreen/timeline_panel.h"
#include "Game/screens/main_menu.h"
#include "Game/screens/status_screens.h"
#include "Game/units/morak_civilization.h"
#include "Game/units/morak_pairs.h"
#include "Game/world/game_map_install.h"
#include "Game/world/morak_map.h"
#include "Game/world/morak_player.h"
#include "Game/world/morak_world.h"
#include "Platform/clock.h"
#include "Platform/window.h"

#include <algorithm>
#include <cstring>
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
    // The pointer's mode and settings, for the cheats and the rollover.
    int get_mouse_mode(int* value) const override {
        if (value) *value = game->mouse_mode_value;
        return game->mouse_mode;
    }
    void set_mouse_mode(int mode, int value) override { game->set_mouse_mode(mode, value); }
    int get_mouse_style() const override {
        return game->startup_record && game->startup_record->mouse_style == 1 ? 1 : 2;
    }
    int get_one_click_garrison() const override { return game->get_one_click_garrison(); }
    int alt_held() const override { return GetKeyState(VK_MENU) < 0 ? 1 : 0; }
    int get_computer_players_enabled() const override { return game->computer_players; }
    float get_options_value() const override { return game->get_options_value(); }
    void clear_player_countdown(int slot) override { game->clear_player_countdown(slot); }
    // The computer players' chat: sent from their slot, or shown in the local chat area.
    void send_ai_chat(int from_slot, const char* flags, const char* text) override {
        if (game->comm_handler) game->comm_handler->TXChat(from_slot, flags, text);
    }
    void add_ai_chat_line(const char* sender, const char* text) override {
        if (game->message_log) game->message_log->add_message(sender, text, -1, 0, 0);
    }
    void set_chat_group(int player, int member) override {
        if (game->message_log) game->message_log->set_in_chat_group(player, member ? 1 : 0);
    }
    int load_language_string(int id, char* buf, int size) override {
        if (size <= 0) return 0;
        buf[0] = 0;
        game->load_string(id, buf, size);
        buf[size - 1] = 0;
        return buf[0] != 0;
    }
    void game_speed_changed(float speed, const char* player_name) override {
        if (!game->is_multiplayer()) {
            game->set_game_speed(speed);
            return;
        }
        game->set_mp_game_speed(speed);
        char format[256];
        game->load_string(3059, format, sizeof format);
        if (game->message_log && format[0])
            game->message_log->add_message(nullptr, morak_format_with_text(format, player_name ? player_name : "").c_str(),
                                           -1, 0, 0);
    }
    void refresh_selection() override {
        if (MORAK_Screen_Game* screen = game->game_screen()) screen->refresh_selection();
    }
    void show_game_message(int string_id, int player) override { game->show_game_message_id(string_id, player); }
    void notify(int event, int player, int a, int b, int c) override { game->notify(event, player, a, b, c); }
    void signal_object(int32_t object_id, int kind) override { game->signal_object(object_id, kind); }
    std::string current_person_name() const override {
        const VOK_Person* person = game->profile ? game->profile->get_current_person() : nullptr;
        return person ? std::string(person->name, strnlen(person->name, sizeof person->name)) : std::string();
    }

  private:
    MORAK_Game* game;
};

// The application's world: a random-map game's map is made by the game map's built-in script of the
// set-up's map type (the game map answers the type through the game services).
class App_World : public MORAK_World {
  public:
    int new_random_map_game(const VOK_World_Settings& settings) override {
        auto* game_map = dynamic_cast<MORAK_Map*>(map.get());
        if (!game_map) return MORAK_World::new_random_map_game(settings);
        assign_player_colors_from_settings(settings);
        scenario = create_scenario();
        // The generator's seed is drawn from the game's, which the new game has just seeded.
        vok_map_seed.map_seed = -1;
        return game_map->generate_script_map(settings.map_width, settings.map_height, "", 0, 0) ? 1 : 0;
    }
};

} // namespace

namespace {

// The timeline of the running game, for a screen that loads one from its description: fonts 1 and 2
// of the four write the axis texts and the time labels; each player's name carries its civilization.
panel* make_game_timeline(VOK_Draw_Area* area, panel* parent, int x, int y, int w, int h,
                          const int fonts[4]) {
    auto* game = dynamic_cast<MORAK_Game*>(vok_game);
    VOK_Font_Info* axis = game ? game->get_font(fonts[1]) : nullptr;
    VOK_Font_Info* label = game ? game->get_font(fonts[2]) : nullptr;
    auto t = std::make_unique<tpnl_tml>();
    if (!t->setup(area, parent, x, y, w, h, axis ? axis->font : nullptr, axis ? axis->char_width : 0,
                  label ? label->font : nullptr, label ? label->line_height : 0))
        return nullptr;
    VOK_Game_World* world = game ? game->world : nullptr;
    std::vector<tpnl_tml_history> histories = tpnl_tml::histories_of(world);
    int interval = 0;
    char text[256];
    for (tpnl_tml_history& history : histories) {
        auto* p = dynamic_cast<MORAK_Player*>(world->get_player(history.number));
        if (!p) continue;
        history.civilization = game->get_code_text(105, p->civilization_index, 0, text, int(sizeof text));
        if (!interval && p->history) interval = p->history->history_interval();
    }
    t->build(histories, interval);
    return t.release();
}

} // namespace

MORAK_Game::MORAK_Game(VOK_Startup_Record* record, int run_setup)
    : VOK_Entry_Game(record), game_services_(std::make_unique<Game_Services>(this)),
      screen_services_(std::make_unique<MORAK_Game_Screen_Services>(*this)) {
    morak_set_front_end_host(this);
    panel_ez::timeline_maker = &make_game_timeline;
    // The base constructor cannot reach this object's overrides, so set-up runs here.
    if (run_setup && error_code == VOK_ERR_NONE && !setup()) fail(VOK_ERR_LANGUAGE);
}

MORAK_Game::~MORAK_Game() {
    if (panel_ez::timeline_maker == &make_game_timeline) panel_ez::timeline_maker = nullptr;
    // The screens go before the host they call.
    panel_system().delete_panel(MORAK_Screen_Main_Menu::screen_name);
    panel_system().delete_panel("MP Setup Screen");
    panel_system().delete_panel("Game Screen");
    close_session();
    if (comm_handler && comm_handler->get_save_list() == mp_saves_.get())
        comm_handler->set_save_list(nullptr);
    if (morak_front_end_host() == this) morak_set_front_end_host(nullptr);
    // The engine's destructor deletes the world after this object's records are gone.
    if (MORAK_World* w = game_world()) w->set_game_services(nullptr);
}

VOK_Game_World* MORAK_Game::create_world() {
    auto* w = new (std::nothrow) App_World();
    if (!w) return nullptr;
    w->services = world_services();
    w->set_game_services(game_services_.get());
    w->civilization_stream_maker = morak_make_civilization_stream;
    w->civilization_text_maker = morak_make_civilization_text;
    if (morak_stepped_clock_on()) w->clock = morak_stepped_clock;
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
    // Sessions are hosted and searched on the port the test options name.
    if (morak_test_options().port > 0 && morak_test_options().port < 65536)
        session_port = uint16_t(morak_test_options().port);
    if (!VOK_Entry_Game::setup()) return 0;
    if (!launch_from_command_line()) show_menu_screen("Title Screen");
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
    // A script runs on the stepped clock, 20 ms an idle step; with a session port (a network game
    // between machines) each machine keeps its real clock and its own pace.
    if (!o.input.empty() && o.port <= 0) {
        morak_use_stepped_clock();
        harness_poll = 1;
    }
    return true;
}

int MORAK_Game::handle_idle() {
    if (quick_chat_close_pending_) {
        quick_chat_close_pending_ = false;
        close_quick_chat_dialog();
    }
    // The running game advances once each idle step while its screen is current; a leave asked
    // during the update (the screen cannot delete itself) happens after it.
    if (auto* screen = dynamic_cast<MORAK_Screen_Game*>(panel_system().current_screen)) {
        VOK_Command_Log* log = comm_handler ? comm_handler->get_command_log() : nullptr;
        const bool was_replaying = log && log->is_replaying();
        screen->handle_game_update();
        ++game_updates;
        autosave_step();
        // A recorded game played back to its end (or stopped by a fault) goes on as a game.
        if (was_replaying && !log->is_replaying() && world) {
            const auto* file = dynamic_cast<const VOK_Command_Log_File*>(log);
            trace("replay", "ended " + std::to_string(file ? file->end_code() : 0) + " time " +
                                std::to_string(world->world_time));
        }
        // A network game's trace notes each new world time with the players' totals, which every
        // machine must reach alike; without --trace nothing is summed.
        if (tracing() && is_multiplayer() && world && world->world_time != last_traced_time && traced_sums < 400) {
            last_traced_time = world->world_time;
            ++traced_sums;
            int32_t t[3] = {};
            world->sum_player_totals(&t[0], &t[1], &t[2]);
            trace("sum", std::to_string(world->world_time) + " " + std::to_string(t[0]) + " " +
                             std::to_string(t[1]) + " " + std::to_string(t[2]));
        }
    }
    if (leave_requested) leave_game();
    run_flow_request();
    check_launch_join();
    // An open network session outside a running game keeps answering the machines that join.
    if (comm_handler && !world) comm_handler->pump_session();
    const int r = VOK_Entry_Game::handle_idle();
    if (driver_ && r) {
        if (harness_poll) morak_advance_stepped_clock(20);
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

int MORAK_Game::script_pointer(int* x, int* y) const {
    if (!driver_ || !driver_->scripted()) return -1;
    int px = 0, py = 0;
    if (!driver_->pointer(px, py)) return 0;
    if (x) *x = px;
    if (y) *y = py;
    return 1;
}

bool MORAK_Game::tracing() const {
    return driver_ && driver_->tracing();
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

int MORAK_Game::map_width_of_size(int size) {
    static constexpr int widths[6] = {120, 144, 168, 200, 220, 240};
    return widths[size >= 0 && size <= 5 ? size : 1];
}

VOK_World_Settings MORAK_Game::world_settings(const MORAK_New_Game_Setup& setup, int civilization_count,
                                              uint32_t seed) {
    VOK_World_Settings s;
    const int seats = std::min(int(setup.seats.size()), VOK_World_Settings::max_players);
    s.player_count = int16_t(std::max(seats, 1));
    // Civilizations 1..count-1 (0 is nature's); 30 and any value outside are drawn from the seed.
    const int choices = std::max(civilization_count - 1, 1);
    uint32_t draw = seed;
    for (int i = 0; i < seats; ++i) {
        const MORAK_Setup_Seat& seat = setup.seats[size_t(i)];
        s.player_names[i] = seat.name.substr(0, 64);
        s.player_type[i] = uint8_t(seat.type == 4 ? 4 : 0);
        draw = draw * 1103515245u + 12345u;
        int drawn = int((draw >> 16) % uint32_t(choices)) + 1;
        // A drawn civilization a team-mate already holds is drawn again (bounded: a team larger than
        // the civilizations keeps its first draw).
        auto held = [&](int civilization) {
            if (seat.team < 2) return false;
            for (int k = 0; k < i; ++k)
                if (setup.seats[size_t(k)].team == seat.team && s.civilization[k] == civilization) return true;
            return false;
        };
        const bool random = !(seat.civilization >= 1 && seat.civilization <= choices);
        if (random && held(drawn)) {
            bool first = true;
            drawn = morak_draw_civilization(
                choices,
                [&]() {
                    if (first) {
                        first = false;
                        return drawn - 1;
                    }
                    draw = draw * 1103515245u + 12345u;
                    return int((draw >> 16) % uint32_t(choices));
                },
                held);
        }
        s.civilization[i] = int8_t(seat.civilization >= 1 && seat.civilization <= choices ? seat.civilization : drawn);
        s.color[i] = int16_t(seat.color >= 1 && seat.color <= 8 ? seat.color - 1 : i);
    }
    s.map_width = s.map_height = int16_t(map_width_of_size(setup.map_size));
    return s;
}

void MORAK_Game::apply_setup_rules(const MORAK_New_Game_Setup& setup, uint32_t seed) {
    victory_type = setup.victory_type >= 0 && setup.victory_type <= 11 ? setup.victory_type : 0;
    victory_value = std::max(setup.victory_value, 0);
    set_teams_locked(setup.teams_locked);
    set_record_game(setup.record_game ? 1 : 0);
    // The seats' teams (1 none, 2..5); a seat that asks for a drawn team (6) gets one of 2..5 from the
    // game's seed, alike on every machine of a network game.
    uint32_t draw = seed ^ 0x7EA3u;
    for (int i = 0; i < VOK_World_Settings::max_players; ++i) {
        int team = i < int(setup.seats.size()) ? setup.seats[size_t(i)].team : 1;
        if (team == 6) {
            draw = draw * 1103515245u + 12345u;
            team = 2 + int((draw >> 16) % 4u);
        }
        set_player_team(i, team >= 1 && team <= 5 ? team : 1);
    }
    // Seat n plays world player n: the setup's seats are the players in order.
    for (int n = 1; n <= VOK_World_Settings::max_players; ++n)
        set_slot_player(n, n <= int(setup.seats.size()) ? n : 0);
    // A single-player game seats its person and computers as a network game's setup does, so that the
    // teams ally them alike.
    if (!setup.network && comm_handler && !comm_handler->is_multiplayer())
        for (int i = 0; i < VOK_World_Settings::max_players; ++i)
            comm_handler->set_player_state(
                i + 1, i < int(setup.seats.size()) ? (setup.seats[size_t(i)].type == 4 ? 4 : 2) : 0);
}

int MORAK_Game::start_new_game(const MORAK_New_Game_Setup& setup, const char* from) {
    if (setup.game_type == 3) return start_scenario_game(setup, from);
    if (!back_buffer_area || setup.seats.empty() || !MORAK_Map::builtin_script(setup.map_type, nullptr, nullptr))
        return 0;
    const std::string leaving = from ? from : "";
    game_type = 0;
    map_type = setup.map_type;
    map_size = setup.map_size >= 0 && setup.map_size <= 5 ? setup.map_size : 1;
    computer_players = 1;
    starting_resources = setup.starting_resources;
    starting_age = setup.starting_age;
    population_cap = setup.population_cap;
    reveal_map = setup.reveal_map;
    all_techs_switch = setup.all_techs;
    no_team_bonus = setup.no_team_bonus ? 1 : 0;
    set_difficulty(setup.difficulty);
    const bool network = setup.network && comm_handler && comm_handler->is_multiplayer();
    MORAK_World* w = make_game_world();
    if (!w) return 0;
    const MORAK_Test_Options& o = morak_test_options();
    // A network game plays the host's seed; a restart plays the seed the game it repeats used.
    const uint32_t seed = network              ? setup.seed
                          : restart_seed_ >= 0 ? uint32_t(restart_seed_)
                          : o.has_seed         ? o.seed
                                               : timeGetTime();
    restart_seed_ = -1;
    w->seed_setting = int32_t(seed & 0x7FFFFFFF);
    apply_setup_rules(setup, seed);
    const VOK_World_Settings settings = world_settings(setup, w->civilization_count(), seed);
    const bool started = w->new_game(settings, 1) != 0;
    if (started && network) w->viewed_player = int16_t(setup.local_seat + 1);
    // Every player sees through a visibility map of its own, which its units' sight fills (once the
    // viewing player is known, whose tiles the sight marks as shown).
    if (started) morak_give_visible_maps(*w, true);
    if (!started || (network && !wait_for_network_start())) {
        trace("start", started ? "network-turns" : "new-game");
        delete world;
        world = nullptr;
        return 0;
    }
    seat_computer_players(*w, settings);
    if (!save_recorded_start()) {
        trace("start", "record");
        delete world;
        world = nullptr;
        return 0;
    }
    // A single-player game lets its player use the cheat words.
    if (!is_multiplayer()) set_cheats_enabled(1);
    last_setup = setup;
    last_seed = seed;
    has_last_setup = true;
    restart_name.clear();
    last_saved_game_name.clear();
    set_recorded_game(0);
    reset_random_names();
    // The view opens on the viewing player's first object (its start on the map).
    VOK_Player* own = w->get_player(network ? setup.local_seat + 1 : 1);
    if (own && own->objects && own->objects->count() > 0)
        if (const VOK_Static_Object* first = own->objects->get(0)) {
            own->set_view_position(first->x, first->y, 0);
            own->set_view_tile(int16_t(first->x), int16_t(first->y));
        }
    // The players allied both ways at the start ("2-3"), as the seats and teams made them.
    std::string allies;
    for (int p = 1; p < w->player_count(); ++p)
        for (int q = p + 1; q < w->player_count(); ++q) {
            const VOK_Player* a = w->get_player(p);
            const VOK_Player* b = w->get_player(q);
            if (a && b && a->get_diplomacy_stance(q) == 0 && b->get_diplomacy_stance(p) == 0)
                allies += (allies.empty() ? "" : " ") + std::to_string(p) + "-" + std::to_string(q);
        }
    trace("allies", allies.empty() ? "none" : allies);
    trace("start", "seed " + std::to_string(seed) + " map " + std::to_string(map_type) + " width " +
                       std::to_string(w->map ? w->map->width : 0) + " players " +
                       std::to_string(w->player_count() - 1) + " objects " +
                       std::to_string(own && own->objects ? own->objects->count() : 0) +
                       (no_team_bonus ? " no-team-bonus" : ""));
    return open_game_screen(leaving.c_str());
}

void MORAK_Game::leave_game() {
    leave_requested = false;
    // A recording ends with its game (the file gets its index).
    if (comm_handler && comm_handler->get_command_log()) comm_handler->get_command_log()->close();
    if (world) trace("leave", "updates " + std::to_string(game_updates) + " time " + std::to_string(world->world_time));
    set_game_state(0);
    // The menu comes first and deletes the game screen; the world goes after the screen that shows it.
    show_menu_screen("Game Screen");
    delete_flow_panels();
    menu_paused_ = false;
    if (!panel_system().find_panel("Game Screen")) {
        delete world;
        world = nullptr;
    }
}
