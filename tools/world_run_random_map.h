#pragma once
// world-run's random map: the game's new game on the built-in script of a map type, which the game
// map launches from the archives beside the data file. The map is generated from the game's seed,
// which a network game takes from its session: both machines make the same map.
#include <cstdio>
#include <memory>
#include <string>

class MORAK_Map;
class MORAK_Game_Services;
class VOK_Game_World;
struct VOK_World_Settings;

class World_Run_Random_Map {
  public:
    World_Run_Random_Map();
    ~World_Run_Random_Map();

    // The map type of --random-map; false with an error for a number without a built-in script.
    bool parse(const std::string& value, std::string& error);
    bool wanted() const { return map_type >= 0; }
    int type() const { return map_type; }
    // The map size the script reads (--map-size; 0 unless given).
    int size() const { return map_size; }
    // The game setup the script reads, as rms-run takes it: --map-size N, --resources N, --game-type N
    // (0 to 1000) and --teams-together (no value); false with an error.
    bool set_setup(const std::string& option, const std::string& value, std::string& error);
    // Puts the game map, answering the map type, in the place of the world's map (before the new
    // game); false with an error.
    bool install(VOK_Game_World& world, std::string& error);
    // The world's new game asks for its random map: the players' colours, then the launch on the
    // settings' map size. 0 when the map cannot be made.
    int generate(VOK_Game_World& world, const VOK_World_Settings& settings);
    // "random map TYPE SCRIPT W H terrain CRC elevation CRC objects N CRC": CRC-32s of the terrain and
    // elevation bytes and of every player's objects, then its dormant ones (master, owner, x and y bits) in
    // list order.
    void print(const VOK_Game_World& world, std::FILE* out) const;

  private:
    int map_type = -1;
    int map_size = 0, team_placement = 1, game_type = 0, resources = 0;
    MORAK_Map* map = nullptr;
    std::unique_ptr<MORAK_Game_Services> hooks;
};
