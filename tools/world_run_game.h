#pragma once
// world-run's game set-up (--game KEY=N,...): the settings the game's new game reads in place of the
// application's, and takes back from a loaded game.
#include "Engine/world/world_services.h"
#include "Game/world/morak_game_services.h"

#include <string>

struct World_Run_Game : MORAK_Game_Services {
    // Keys type (0..7), victory (0..11), value (0..100000000), resources (0..3), age (0..6),
    // map-size (0..5), cheats (0/1), difficulty (0 hardest .. 4 easiest) and teams (1 none, 2..4),
    // comma-separated; false with a one-line error.
    bool parse(const std::string& text, std::string& error);
    // The team of set-up slot 0..8 in a game of the given players: with teams N > 1 the seats in N
    // runs of equal size (the first runs one larger where they cannot be), first seats first, run k
    // team k + 2; 1 (no team) otherwise.
    int team_of(int slot, int players) const;
    bool wanted = false;

    int type = 0, victory = 0, value = 0, resources = 0, age = 0, map_size = 0, cheats = 0;
    int reveal = 0, fog = 1, population_cap = 75;
    int cheat_switch = 0;
    // -1: not given (the game options keep their default and the world its services' answer).
    int difficulty = -1;
    int teams = 1;
    // Whether the keys named map-size (else a random map's --map-size gives it).
    bool map_size_named = false;
    // The random map's type (--random-map), which the computer players read as the game's; a loaded
    // game takes back the one it was saved with.
    int map_type = 0;

    int get_game_type() const override { return type; }
    int get_victory_type() const override { return victory; }
    int get_victory_value() const override { return value; }
    int get_starting_resources() const override { return resources; }
    int get_starting_tech_level() const override { return age; }
    int get_map_size() const override { return map_size; }
    int get_map_type() const override { return map_type; }
    int get_cheats_enabled() const override { return cheats; }
    int get_population_cap() const override { return population_cap; }
    int get_reveal_map() const override { return reveal; }
    int get_fog_of_war() const override { return fog; }
    int get_cheat_switch() const override { return cheat_switch; }
    int get_difficulty() const override { return difficulty >= 0 ? difficulty : MORAK_Game_Services::get_difficulty(); }
    void set_game_type(int v) override { type = v; }
    void set_map_size(int v) override { map_size = v; }
    void set_map_type(int v) override { map_type = v; }
    void set_reveal_map(int v) override { reveal = v; }
    void set_fog_of_war(int v) override { fog = v; }
    void set_population_cap(int v) override { population_cap = v; }
    void set_cheat_switch(int v) override { cheat_switch = v; }
};

// The world's services of a run whose --game names a difficulty or teams: the world reads the same
// level as the game options, and the seats' teams.
struct World_Run_Difficulty_Services : VOK_World_Services {
    int level = -1; // -1: not given, the headless default
    const World_Run_Game* game = nullptr;
    int players = 0;
    int difficulty() const override { return level >= 0 ? level : VOK_World_Services::difficulty(); }
    int player_team(int slot) const override {
        return game && game->teams > 1 ? game->team_of(slot, players) : VOK_World_Services::player_team(slot);
    }
};
