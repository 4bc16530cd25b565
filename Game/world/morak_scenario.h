#pragma once
// The game's scenario settings beside the engine scenario record: each scenario player's start
// resources, a 16 x 16 diplomacy table, allied-victory flags, starting ages, the researches, units and
// buildings it disables, the global victory settings with twelve custom victory conditions per
// player, the editor's view position and the map type. Scenario players 0..15 stand for player
// numbers 1..16.
//
// Block (after the engine record, little-endian, 24844 bytes): 16 x 6 start values, -99, the
// scenario flag and victory values 1..5, the all-conditions flag, victory mode and the two limits,
// the diplomacy table row by row, 16 x 12 custom condition records of 60 bytes, -99, 16 allied-victory
// flags, per list (researches, units, buildings) 16 counts then 16 x 60 entries, the three option
// values, 16 starting ages, -99, the view position and the map type. Records of version 1.4 carry the
// block; records below 1.3 carry its older form, whose lists hold 30 researches, 30 units and 20
// buildings per player; records of 1.3 (written by the engine alone) carry none and take the
// defaults. Counts read are clamped to the entries there are.
//
// MORAK_Scenario_Info: the scenario file's raw header with two values more, the custom-conditions
// flag and the number of active players, for the scenario lists.
#include "Engine/world/scenario.h"
#include "Engine/world/scenario_header.h"

#include <cstdint>

class VOK_Player;

class MORAK_Scenario_Info : public VOK_Scenario_Header {
  public:
    // A header for the scenario (its instructions, the time stamp given).
    MORAK_Scenario_Info(int32_t time_stamp, const class MORAK_Scenario* scenario);
    // The reading constructor: the two values only when the header's own size says they are there.
    explicit MORAK_Scenario_Info(int descriptor);

    int32_t get_size() const override;
    void write(int descriptor) const override;

    int32_t custom_conditions = 0;
    int32_t active_players = 0;
};

// One custom victory condition (kind 0 none; 1 destroy, 2 create, 3 bring, 4 resource or explore
// goal, 5 capture, 6 attribute goal, 7 research).
struct MORAK_Custom_Condition {
    int32_t master_type = 0;
    int32_t all_flag = 0;
    int32_t player = 0;
    int32_t reserved_a = 0;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    int32_t kind = 0;
    int32_t amount = 0;
    int32_t value = 0;
    int32_t first_object = 0;
    int32_t second_object = 0;
    int32_t reserved_b = 0, reserved_c = 0;
};

class MORAK_Scenario : public VOK_Scenario {
  public:
    static constexpr int list_size = 60;
    static constexpr int conditions_per_player = 12;
    static constexpr int condition_bytes = 60;
    static constexpr int block_bytes = 24844;
    // The record version that carries the game block, and the one below which its lists are short.
    static constexpr float game_block_version = 1.4f;
    static constexpr float full_lists_version = 1.3f;
    // Entries per player of the short lists.
    static constexpr int old_research_entries = 30, old_unit_entries = 30, old_building_entries = 20;

    explicit MORAK_Scenario(VOK_Game_World* world);

    // record
    float written_version() const override { return game_block_version; }
    // The engine record, then the game block.
    void write(VOK_Data_Out& out) const override;
    // The engine record, then the game block by the record's version; false when refused. Unless
    // keep_map_type is set, the game's map type takes the stored one.
    bool load(VOK_Data_In& in) override;
    // Disables each player's listed researches in its research state first (so a saved scenario
    // matches what its players have), then the record.
    void save(VOK_Data_Out& out) override;
    void write_block(VOK_Data_Out& out) const;
    // Reads the block of a record of that version; false when the input failed.
    bool read_block(VOK_Data_In& in, float record_version);
    bool keep_map_type = false;

    // The world object whose id is number - 1; none for 0 or less.
    VOK_Static_Object* get_object_by_index(int index) override;

    // accessors (out-of-range scenario players are ignored, or answer 0 / -1)
    void set_start_value(int player, int which, int32_t value);
    int32_t get_start_value(int player, int which) const;
    // Stores only stances 0, 1 and 3.
    void set_diplomacy(int player, int other, int32_t stance);
    int32_t get_diplomacy(int player, int other) const;
    void set_allied_victory(int player, int32_t flag);
    int32_t get_allied_victory(int player) const;
    void set_all_conditions(int32_t flag) { all_conditions = flag < 0 ? 0 : flag > 1 ? 1 : flag; }
    int32_t get_all_conditions() const { return all_conditions; }
    void set_victory_mode(int32_t mode);
    int32_t get_victory_mode() const { return victory_mode; }
    void set_victory_limit(int which, int32_t value);
    int32_t get_victory_limit(int which) const;
    void set_victory_value(int which, int32_t value);
    int32_t get_victory_value(int which) const;
    void set_scenario_flag(int32_t flag);
    int32_t get_scenario_flag() const { return scenario_flag; }
    void set_option(int which, int32_t value);
    int32_t get_option(int which) const;
    void set_starting_age(int player, int32_t age);
    int32_t get_starting_age(int player) const;
    // Disabled lists: 0 researches, 1 units, 2 buildings. add answers 0 when full or out of range.
    int add_disabled(int list, int player, int32_t value);
    void clear_disabled(int list, int player);
    int32_t get_disabled(int list, int player, int n) const;
    int32_t get_disabled_count(int list, int player) const;
    MORAK_Custom_Condition* custom_condition(int player, int n);

    // Clears the global victory settings: the first flag, conquest, the five amounts.
    void clear_victory_settings(int32_t conquest);

    // 1 when an active scenario player has a custom condition of a kind other than 0 (the scan
    // stops at the first and leaves the player in scan_index).
    int has_custom_conditions();
    // The player's disabled researches, units and buildings; its starting age outside the editor.
    void apply_disabled_lists(VOK_Player* player);
    // Start values, diplomacy and allied victory to the world's players.
    void apply_start_settings();
    // The victory conditions of the world's players from the global and custom settings.
    void apply_victory_settings(int with_start_settings);

    int32_t view_x = -1, view_y = -1;
    int32_t scan_index = 0;
    // The map type the block carried (the game's setting is told too).
    int32_t stored_map_type = 0;

  private:
    static bool in_range(int n) { return n >= 0 && n < player_slots; }
    int32_t start_records[player_slots][6] = {};
    int32_t scenario_flag = 1;
    int32_t victory_values[5] = {};
    MORAK_Custom_Condition conditions[player_slots][conditions_per_player] = {};
    int32_t diplomacy[player_slots][player_slots];
    int32_t allied_victory[player_slots] = {};
    int32_t all_conditions = 0;
    int32_t options[3] = {};
    int32_t starting_ages[player_slots];
    int32_t victory_mode = 0;
    int32_t victory_limits[2] = {900, 9000};
    int32_t disabled_counts[3][player_slots] = {};
    int32_t disabled[3][player_slots][list_size];
    void reset_game_settings();
};
