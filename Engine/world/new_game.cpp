// New games from a world settings record: the seeding stages, the nature player and the players,
// then a scenario, a campaign scenario or a generated map.
#include "Engine/data/civilization.h"
#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"
#include "Engine/world/scenario.h"
#include "Engine/world/world_settings.h"

namespace {

int settings_player_count(const VOK_World_Settings& s) {
    return s.player_count < 1 ? 1 : s.player_count > VOK_World_Settings::max_players ? VOK_World_Settings::max_players
                                                                                      : s.player_count;
}

} // namespace

void VOK_Game_World::create_gaia_player() {
    if (players.empty() || civilizations.empty()) return;
    players[0] = std::make_unique<VOK_Player>(this, civilizations[0].get(), 0, "GAIA", 0, true);
}

void VOK_Game_World::create_players(const VOK_World_Settings& settings) {
    for (int i = 1; i < player_count() && i <= VOK_World_Settings::max_players; ++i) {
        if (settings.presence[i - 1] == -1) continue;
        int civ = settings.civilization[i - 1];
        // A civilization the data file does not hold (settings from the network): the first playable.
        if (civ < 0 || civ >= civilization_count()) civ = civilization_count() > 1 ? 1 : 0;
        const std::string& name = settings.player_names[i - 1];
        players[static_cast<size_t>(i)] = std::make_unique<VOK_Player>(
            this, civilizations[static_cast<size_t>(civ)].get(), i,
            name.empty() ? ("Player " + std::to_string(i)).c_str() : name.substr(0, 64).c_str(),
            static_cast<uint8_t>(civ), true);
    }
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
    random_seed = VOK_Random::next();
    players.clear();
    players.resize(static_cast<size_t>(count) + 1);
    player_types.assign(static_cast<size_t>(count) + 1, 2);
    player_types[0] = 0;
    create_gaia_player();
    random_seed = VOK_Random::next();
    create_players(settings);
    if (!command_processor) command_processor = std::make_unique<VOK_Command_Processor>(comm, this);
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
    game_state = 3;
    viewed_player = static_cast<int16_t>(current_player);
    uint32_t seed = seed_setting >= 0 ? static_cast<uint32_t>(seed_setting) : 0;
    if (seed_setting < 0) seed = static_cast<uint32_t>(VOK_Random::next());
    random_seed = static_cast<int32_t>(seed);
    VOK_Random::set_state(seed);
    used_seed = seed;
    random_seed = VOK_Random::next();
    if (!start_new_world(settings)) return 0;
    random_seed = VOK_Random::next();
    world_time = previous_world_time = tick_delta = 0;
    last_real_time = 0;
    tick_seconds = 0.0f;
    pause_flag = 0;
    if (game_speed == 0.0f) game_speed = 1.0f;
    int ok = 0;
    if (!settings.scenario_name.empty())
        ok = load_scenario_file(settings.scenario_name.c_str(), settings, 0);
    else if (settings.campaign_scenario)
        ok = load_campaign_scenario_file(current_campaign_file.c_str(), current_campaign_scenario, settings);
    else
        ok = new_random_map_game(settings);
    if (!ok) return 0;
    if (!scenario) scenario = std::make_unique<VOK_Scenario>(this);
    update_vision_sharing();
    make_passability_maps();
    prepare_path_finding();
    game_state = 0;
    random_seed = VOK_Random::next();
    set_current_random_value(random_seed);
    choose_autosave_name();
    return 1;
}

int VOK_Game_World::new_random_map_game(const VOK_World_Settings& settings) {
    assign_player_colors_from_settings(settings);
    scenario = std::make_unique<VOK_Scenario>(this);
    random_seed = VOK_Random::next();
    // The generator seam: without a script the map stays the blank one new_map made.
    map->fill(settings.blank_map_terrain, 1);
    random_seed = VOK_Random::next();
    random_seed = VOK_Random::next();
    random_seed = VOK_Random::next();
    return 1;
}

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
        scenario = std::make_unique<VOK_Scenario>(this);
    }
    if (!ok) return 0;
    update_vision_sharing();
    make_passability_maps();
    prepare_path_finding();
    game_state = 0;
    return 1;
}
