#pragma once
// What the game's simulation needs of the game application: the game setup's values (map type and
// size, scripts and their checksums, starting tech level, game type, resources). Every member answers
// neutrally until the application installs its own.
#include <cstdint>

class MORAK_Game_Services {
  public:
    virtual ~MORAK_Game_Services() = default;
    // The map type of the game setup.
    virtual int get_map_type() const { return 0; }
    // Stores the game's random map script name.
    virtual void set_rms_name(const char* name) { (void)name; }
    // The checksum of the random map script file of that name (bare names only reach it).
    virtual int32_t getRMSChecksum(const char* name) const {
        (void)name;
        return 0;
    }
    // Stores the expected checksum of the scenario or script file.
    virtual void setFileChecksum(int32_t value) { (void)value; }
    // The game setup's starting tech level (1: numeric maps give one worker and no main building).
    virtual int get_starting_tech_level() const { return 0; }
    // What else of the game setup a random map script reads: the map size (0 tiny .. 5 giant), the
    // team placement flag (0: allies sit together), the game type (1 terminate the commander, 2 death
    // match) and the starting resources (1 low, 2 medium, 3 high).
    virtual int get_map_size() const { return 0; }
    virtual int get_team_placement_flag() const { return 1; }
    virtual int get_game_type() const { return 0; }
    virtual int get_starting_resources() const { return 0; }
};
