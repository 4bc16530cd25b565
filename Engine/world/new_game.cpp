// New games from a world settings record: the seeding stages, the nature player and the players,
// then a scenario, a campaign scenario or a generated map.
#include "Engine/comm/comm_handler.h"
#include "Engine/data/civilization.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/scenario.h"
#include "Engine/world/world_services.h"
#include "Engine/world/world_settings.h"

#include <cmath>

namespace {

// Clamps the wanted count to 1..max_players, so a setting of 0 still gives one player beside
// nature. start_new_world adds one more slot to this number for player 0.
int settings_player_count(const VOK_World_Settings& s) {
    return s.player_count < 1 ? 1 : s.player_count > VOK_World_Settings::max_players ? VOK_World_Settings::max_players
                                                                                      : s.player_count;
}

// What a world without an application answers: seats play the players of their numbers, no teams.
const VOK_World_Services no_services;

} // namespace

// Turns the seats' team choices into stances between players. Seat state, team and player number
// are first copied into arrays indexed by seat 1 to 8; player_team counts from 0 and so gets i -
// 1. A world without a comm handler makes no alliances.
void VOK_Game_World::make_starting_alliances() {
    if (!comm) return;
    const VOK_World_Services& app = services ? *services : no_services;
    constexpr int seat_count = 8;
    int state[seat_count + 1] = {}, team[seat_count + 1] = {}, seated[seat_count + 1] = {};
    for (int i = 1; i <= seat_count; ++i) {
        state[i] = comm->get_player_state(i);
        team[i] = app.player_team(i - 1);
        seated[i] = app.slot_player(i);
    }
    // Sets the stance of p towards q and not the reverse. The loops below visit both (i, j) and
    // (j, i), which makes the alliance mutual; empty player numbers and a seat paired with itself
    // fall out here.
    auto ally = [this](int p, int q) {
        if (p == q || p <= 0 || q <= 0) return;
        VOK_Player* player = get_player(p);
        if (!player) return;
        player->set_diplomacy_stance(q, 0);
        player->set_allied_victory(1);
    };
    auto seated_player = [&state](int i) { return state[i] == 2 || state[i] == 4; };
    bool someone = false;
    for (int i = 1; i <= seat_count; ++i) {
        if (!seated_player(i)) continue;
        // Team values 0 and 1 both mean no team. A seat in state 2, or a computer with a real
        // team, is what the teamless computers can stand together against.
        if (state[i] == 2 || team[i] > 1) someone = true;
        if (team[i] <= 1) continue;
        for (int j = 1; j <= seat_count; ++j)
            if (seated_player(j) && team[j] == team[i]) ally(seated[i], seated[j]);
    }
    // With nothing but teamless computers seated, allying them would leave no opponents, so their
    // stances stay as the constructor set them.
    if (!someone) return;
    // Computers without a team stand together against the others.
    for (int i = 1; i <= seat_count; ++i) {
        if (state[i] != 4 || team[i] > 1) continue;
        for (int j = 1; j <= seat_count; ++j)
            if (state[j] == 4 && team[j] <= 1) ally(seated[i], seated[j]);
    }
}

void VOK_Game_World::create_gaia_player() {
    if (players.empty() || civilizations.empty()) return;
    players[0] = std::make_unique<VOK_Player>(this, civilizations[0].get(), 0, "GAIA", 0, true);
}

// Settings arrays count from 0 and players from 1, so player 3 reads entry 2. A presence of -1
// leaves the slot null, which is why loops over players test what get_player returns.
void VOK_Game_World::create_players(const VOK_World_Settings& settings) {
    for (int i = 1; i < player_count() && i <= VOK_World_Settings::max_players; ++i) {
        if (settings.presence[i - 1] == -1) continue;
        int civ = settings.civilization[i - 1];
        // A civilization the data file does not hold (settings from the network): the first playable.
        if (civ < 0 || civ >= civilization_count()) civ = civilization_count() > 1 ? 1 : 0;
        const std::string& name = settings.player_names[i - 1];
        // The name pointer comes from a temporary string that lives until this statement ends; the
        // player's constructor copies it. Names are cut at 64 characters.
        players[static_cast<size_t>(i)] = make_player(
            civilizations[static_cast<size_t>(civ)].get(), i,
            name.empty() ? ("Player " + std::to_string(i)).c_str() : name.substr(0, 64).c_str(),
            static_cast<uint8_t>(civ));
    }
}

std::unique_ptr<VOK_Player> VOK_Game_World::make_player(VOK_Civilization* civilization, int number, const char* name,
                                                        uint8_t civilization_index) {
    return std::make_unique<VOK_Player>(this, civilization, number, name, civilization_index, true);
}

void VOK_Game_World::assign_player_colors() {
    for (int i = 1; i < player_count(); ++i)
        if (VOK_Player* p = get_player(i)) p->set_color(i - 1);
    if (VOK_Player* nature = get_player(0)) nature->set_color(6);
}

// Players, map and seed stages shared by both new games; false when the settings cannot make a game.
bool VOK_Game_World::start_new_world(const VOK_World_Settings& settings) {
    if (civilizations.empty()) return false;
    const int count = settings_player_count(settings);
    if (!map) map = std::make_unique<VOK_Map>();
    map->world = this;
    if (!map->new_map(settings.map_width, settings.map_height)) return false;
    // The draws between the stages are part of the random sequence. Adding, dropping or moving one
    // changes the values that later stages get from the same seed.
    random_seed = VOK_Random::next();
    // Sized before the players are made, because create_gaia_player does nothing on an empty
    // table. The map must exist by now too: a player's constructor centres its view on it.
    players.clear();
    players.resize(static_cast<size_t>(count) + 1);
    player_types.assign(static_cast<size_t>(count) + 1, 2);
    player_types[0] = 0;
    create_gaia_player();
    random_seed = VOK_Random::next();
    create_players(settings);
    if (!command_processor) command_processor = make_command_processor(comm);
    return players[0] != nullptr;
}

int VOK_Game_World::new_game(const VOK_World_Settings& settings, int current_player) {
    VOK_Sim_Scope scope(context_);
    paths.clear();
    next_path_id = 1;
    formations.clear();
    formation_count = 0;
    next_formation_id = 1;
    player_cursor = -1;
    clear();
    // State 3 holds while the game is being built and becomes 0 near the end. The early returns on
    // failure leave it at 3.
    game_state = 3;
    viewed_player = static_cast<int16_t>(current_player);
    const bool multiplayer = (comm && comm->is_multiplayer()) || (services && services->is_multiplayer());
    // A multiplayer handler's seed comes first, then a seed_setting of 0 or more, and otherwise a
    // random draw. used_seed keeps the result, from which the generator is restarted.
    uint32_t seed = seed_setting >= 0 ? static_cast<uint32_t>(seed_setting) : 0;
    if (comm && comm->is_multiplayer())
        seed = comm->get_random_seed();
    else if (seed_setting < 0)
        seed = static_cast<uint32_t>(VOK_Random::next());
    random_seed = static_cast<int32_t>(seed);
    VOK_Random::set_state(seed);
    used_seed = seed;
    random_seed = VOK_Random::next();
    if (!start_new_world(settings)) return 0;
    random_seed = VOK_Random::next();
    // A scenario sets its own diplomacy: teams only in a multiplayer one, or when debugging one
    // outside a campaign.
    const bool scenario_game = !settings.scenario_name.empty() || settings.campaign_scenario;
    const bool campaign_game = settings.campaign_scenario || game_type == 4;
    const int debug = services ? services->debug_mode() : 0;
    if (!scenario_game || multiplayer || (debug && !campaign_game)) make_starting_alliances();
    world_time = previous_world_time = tick_delta = 0;
    last_real_time = 0;
    tick_seconds = 0.0f;
    pause_flag = 0;
    if (game_speed == 0.0f) game_speed = 1.0f;
    // The application's setting for this kind of game; a speed it cannot run at keeps the world's.
    const float speed = services ? services->new_game_speed(multiplayer ? 1 : 0) : 0.0f;
    if (std::isfinite(speed) && speed > 0.0f) game_speed = speed;
    int ok = 0;
    // A scenario name wins over the campaign flag, and a random map is made when neither is set.
    // Alliances were made above, so a loaded scenario's diplomacy is read over them.
    if (!settings.scenario_name.empty())
        ok = load_scenario_file(settings.scenario_name.c_str(), settings, 0);
    else if (settings.campaign_scenario)
        ok = load_campaign_scenario_file(current_campaign_file.c_str(), current_campaign_scenario, settings);
    else
        ok = new_random_map_game(settings);
    if (!ok) return 0;
    if (!scenario) scenario = create_scenario();
    // Vision sharing, passability and path finding are prepared after the scenario or map is in
    // place, since they work on the finished stances and terrain.
    update_vision_sharing();
    make_passability_maps();
    prepare_path_finding();
    game_state = 0;
    random_seed = VOK_Random::next();
    set_current_random_value(random_seed);
    if (services) services->set_path_finding_budget();
    choose_autosave_name();
    if (settings.scenario_name.empty() && !settings.campaign_scenario) {
        // A random map's computer players play the default script.
        std::string name = VOK_Scenario::language_text(10107);
        if (name.size() > 255) name.resize(255);
        for (int i = 1; i < player_count(); ++i)
            if (VOK_Player* p = get_player(i))
                p->setup_ai(name.c_str(), name.c_str(), name.c_str(), 0, settings.computer_player_setting);
    }
    return 1;
}

// Colours the players, makes an empty scenario and fills the map with one terrain. The draws
// around the fill keep their places in the random sequence although no generator uses them.
int VOK_Game_World::new_random_map_game(const VOK_World_Settings& settings) {
    assign_player_colors_from_settings(settings);
    scenario = create_scenario();
    random_seed = VOK_Random::next();
    // The generator seam: without a script the map stays the blank one new_map made.
    map->fill(settings.blank_map_terrain, 1);
    random_seed = VOK_Random::next();
    random_seed = VOK_Random::next();
    random_seed = VOK_Random::next();
    return 1;
}

// A shorter start than new_game: no alliances, no campaign and no computer player scripts, and the
// speed is fixed at 1.5. A named scenario is loaded over the filled map.
int VOK_Game_World::new_blank_map_game(const VOK_World_Settings& settings, uint32_t seed) {
    VOK_Sim_Scope scope(context_);
    game_state = 3;
    clear();
    viewed_player = 0;
    // 0 takes a fresh seed from the clock, as a single player's handler gives one.
    if (seed == 0) seed = now() | 1u;
    random_seed = static_cast<int32_t>(seed);
    VOK_Random::set_state(seed);
    if (!start_new_world(settings)) return 0;
    map->fill(settings.blank_map_terrain, 1);
    world_time = previous_world_time = tick_delta = 0;
    last_real_time = 0;
    game_speed = 1.5f;
    pause_flag = 0;
    tick_seconds = 0.0f;
    int ok = 1;
    if (!settings.scenario_name.empty()) {
        ok = load_scenario_file(settings.scenario_name.c_str(), settings, 0);
    } else {
        assign_player_colors_from_settings(settings);
        scenario = create_scenario();
    }
    if (!ok) return 0;
    update_vision_sharing();
    make_passability_maps();
    prepare_path_finding();
    game_state = 0;
    return 1;
}
