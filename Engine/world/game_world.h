#pragma once
// The world of one game: the map, the definitions of the main data file, the players and through
// them every world object, the command processor, the scenario, the shared paths and the formations.
// The application owns the one world; the game layer derives its world from this class and
// overrides the virtual operations.
//
// Object ids: positive ids index a table of 10000 entries at start, negative (temporary) ids from -2
// downward a table of 1000 indexed by the negated id; -1 is none. Tables grow to twice their size as
// ids come near their end; an id at or beyond twice a table's size is kept in a sparse side table
// until the table grows over it, so one far-off id read from a file costs one entry, not a table
// the size of the id. While the forced-id flag is set both allocators return the forced id (loaded
// objects keep theirs).
//
// The world's current random value (0..32767) is the seed its update drew last; sound groups read it
// to pick the same way on every machine.
//
// The world owns a simulation context (sim_context.h: the random generator's state, the current
// random value, the save stream's error flags) and installs it while it works: set-up, data files,
// new games, the update and its clearing. Players making objects, objects placed into a life and map
// edits that draw install their world's context too, so objects made from outside (scenario set-up,
// editors, tests) draw from their own world. Code that calls deeper into a world (an object's damage,
// a loader handed an open stream) runs in the caller's context: a caller acting for a world installs
// the world's context first (VOK_Sim_Scope scope(world.sim_context())).
//
// Main data file (load_data_file / write_data_file): one compressed stream without a raw header:
// "VER 5.9\0", the civilization count, four data-file values, the terrain tables, colours, sounds,
// sprites, the map block, effects, object groups, task lists and the civilizations. Every section's
// counts are checked against the input; a file that fails anywhere is refused whole (0) with the
// world left as it was, and data_file_error() says why.
#include "Engine/behaviour/formation.h"
#include "Engine/data/data_tables.h"
#include "Engine/foundation/sim_context.h"
#include "Engine/map/move_node.h"
#include "Engine/map/waypoint_list.h"
#include "Engine/objects/object_list.h"
#include "Engine/world/world_services.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

class VOK_Civilization;
class VOK_Color_Remap;
class VOK_Comm_Handler;
class VOK_Command_Log;
class VOK_Command_Log_World;
class VOK_Command_Processor;
class VOK_Data_In;
class VOK_Data_Out;
class VOK_Effect_Table;
class VOK_Map;
class VOK_Particle_System;
class VOK_Passability_Map_List;
class VOK_Obstruction_Grid;
class VOK_Path_Finder;
struct VOK_Query_Scratch;
class VOK_Player;
class VOK_Research_List;
class VOK_Scenario;
class VOK_Sound;
class VOK_Sound_System;
class VOK_Sprite;
class VOK_Sprite_List;
class VOK_Text_In;
class VOK_Static_Object;
class VOK_Task_List;
class VOK_Task_List_Set;
class VOK_Tile_Change_List;
class VOK_Master_Static_Object;
class UnitAIModule;
struct VOK_World_Settings;

// A named group of master type ids of the data file.
struct VOK_Object_Group {
    int16_t id = 0;
    std::string name;
    bool has_name = false;
    std::vector<int16_t> members;
};

// A terrain's movement effects for one terrain restriction table: the sprites shown where a mover
// leaves and enters the terrain and of its steps on it (0 or below none), and the steps' density.
struct VOK_Terrain_Record {
    int32_t leave_sprite = 0, enter_sprite = 0, step_sprite = 0;
    float step_density = 0.0f;
};

class VOK_Game_World {
  public:
    static constexpr int object_table_start = 10000;
    static constexpr int temp_table_start = 1000;

    // construction
    VOK_Game_World();
    virtual ~VOK_Game_World();
    VOK_Game_World(const VOK_Game_World&) = delete;
    VOK_Game_World& operator=(const VOK_Game_World&) = delete;

    // The current context's random value: 0..32767; 0 until a world first sets it.
    static int32_t get_current_random_value();
    // The world's update and new game store each seed they draw here.
    static void set_current_random_value(int32_t value);
    // The world's own context (generator state, random value, stream error flags).
    // Saving a world changes nothing of it but its stream flags, so a const world hands it out too.
    VOK_Sim_Context& sim_context() const { return context_; }

    // The research list: none in the engine; the game-layer world keeps one.
    virtual VOK_Research_List* get_research_list() const { return nullptr; }

    // main data file
    virtual int load_data_file(const char* file_name, VOK_Sound_System* sound_system,
                               VOK_Comm_Handler* handler);
    // Writes sections 1 to 12; 1, or 0 when the file could not be created or written.
    virtual int write_data_file(const char* file_name);
    // The same from and to bytes in memory (tools, tests, fuzzers): no file is read or made.
    int load_data_memory(const void* data, int size, VOK_Sound_System* sound_system,
                         VOK_Comm_Handler* handler);
    int write_data_memory(std::vector<uint8_t>* bytes);
    // Sections 2 to 12 / 1 to 12 through a data interface (the file readers wrap the save stream).
    virtual bool load_data_body(VOK_Data_In& in, int stream, VOK_Sound_System* sound_system,
                                VOK_Comm_Handler* handler);
    virtual void save_data_body(VOK_Data_Out& out, int stream) const;
    // True for a world that reads sections of its own after the engine's: it then checks that the
    // file ends after them.
    virtual bool data_file_continues() const { return false; }
    // The development text listing: one line of eighteen file names (relative names are taken from
    // the listing's folder), three 16-bit and four 32-bit numbers. init_and_write_data_file reads
    // the tables it names and writes the data file; 0 when the listing is missing, a table is
    // malformed (data_file_error says which) or the file cannot be written. A missing table file
    // leaves its table empty.
    virtual int init_and_write_data_file(const char* data_file_name, const char* listing_name);
    virtual bool init_from_text_listing(std::FILE* listing, const std::string& folder);
    virtual bool load_terrain_tables_text(const char* file_name);
    virtual bool load_colors_text(const char* file_name);
    virtual bool load_sounds_text(const char* file_name);
    virtual bool load_sprites_text(const char* file_name);
    virtual bool load_civilizations_text(const char* file_name);
    virtual bool load_task_lists_text(const char* file_name);
    virtual bool load_civilization_additions_text(const char* file_name);
    virtual bool load_effects_text(const char* file_name);
    virtual bool create_map(const char* terrain_file, const char* border_file, const char* object_file,
                            int tile_width, int tile_height, int elevation_height);
    virtual bool load_map_text(const char* const files[4]);
    virtual bool load_object_groups_text(const char* file_name);

    // Why the last load_data_file refused its file (empty after a success).
    const std::string& data_file_error() const { return data_error_; }
    // The application's count of selectable civilizations: the data file's count less civilization 0.
    int selectable_civilization_count() const {
        return civilization_count() > 0 ? civilization_count() - 1 : 0;
    }
    int civilization_count() const { return static_cast<int>(civilizations.size()); }
    // The civilization of the number (the culture an object carries); none outside the table.
    VOK_Civilization* get_civilization(int index) const;

    // saved games
    // File: a raw prefix by type (none; two zero words for types 1 and 7, skipped by loads 3 and 4;
    // the 3656-byte multiplayer header for save 2, skipped by load 5), then one compressed stream:
    // the tag "VER 9.4\0", the sub-version 1.3 and the body (save_game_body). Names are bare file
    // names in the saved-games folder (the multiplayer-saves folder for save 2 and load 5); any other
    // name is refused as a file that cannot be made or opened. A save draws one number r from the
    // generator and reseeds it with r whether or not the file could be made, so that saving moves
    // every machine's generator alike; r is saved, and the loaded game goes on with it.
    // Saves write through the stream's replace-file path: a failed save leaves the old file whole and
    // no half-written one; a successful save deletes the sibling of the older naming (last letter m,
    // l for save 2). Recorded games (save 1, load 3) write and read as the other types, the command
    // log's records appended.
    // A load first clears the world; a refused file leaves it cleared (game state 2) and answers 0.
    static constexpr int multiplayer_header_size = 3656;
    static constexpr int32_t saved_game_marker = 40600;
    // Files of sub-version 1.2 end the engine body with what a running world keeps between its
    // route searches: the next path id, the path ring's next move-node serial, the ground grid's
    // blocked tiles (VOK_Obstruction_Grid::save_tile_blocks) and the particles' places on the wheel
    // (VOK_Particle_System::save_wheel). A world loaded from one goes on exactly as the world that
    // saved it. Files of 1.1 and earlier load without them: the next path id and serial follow from
    // the highest read, only the tiles under the objects' present places are blocked, and loaded
    // particles expire as new ones would.
    // Files of sub-version 1.3 add the serial of the next group order (group_command_serial) and the
    // unit AIs: their count, then for each unit that has one (by id) the unit's id and its unit AI's
    // record (UnitAIModule::save). A loaded unit keeps the unit AI it has, or takes the one
    // unit_ai_for_load makes. Files of 1.2 and earlier load without unit AIs, and the next group
    // order's serial follows the formations' highest.
    // Files of sub-version 1.4 end with the ids of the pooled temporary objects: per pool its count
    // and the ids in the order the pool gives them out. A loaded world hands those ids to the new
    // objects it makes while its own pools are empty, so that it numbers its temporary objects as
    // the saving world does.
    // Files of sub-version 1.5 carry the game layer's unit records whole: such units save their unit
    // AI in their own record, and the unit AI block leaves them out.
    // From sub-version 1.5 a player's type byte (1 human, 2 nature, 3 computer) names the game
    // layer's player, whose block follows the engine's; type 0 is the engine's player alone.
    // Files of sub-version 2.2 end the engine body with the order of every tile's object list
    // (VOK_Map::save_tile_orders), which area searches walk: a loaded world walks them as the saving
    // world does. The engine's own worlds write 1.5 and leave it out; the game layer's write it.
    // Files of sub-version 2.4 then hold each player's route searches of the tick so far, one count per
    // player slot: the formations of the next tick search within what the player's units left them,
    // so a loaded world grants the same searches as the saving one. Earlier files load with 0.
    // Files of sub-version 2.7 end with the single-player commands sent and not yet carried out (count,
    // then each one's player and length as i32 and its bytes; none in a network game): they come up at
    // the loaded world's next step as at the saving world's. Earlier files load with none.
    // Files of sub-version 2.8 end each projectile action's record with its hit mode and the ids of the
    // objects its last step crossed (VOK_Action_Projectile): a missile loaded in flight hits what the
    // saving game's would. Earlier files load with the missile type's hit mode and no crossed objects.
    // They also end the engine body with each player's tile change list, one per player slot (count,
    // then each change's x and y as i16 and its edit flag as u8, then the count not yet taken, the
    // count already discovered as i32 and the changed flag as u8): a game saved before its first step
    // keeps the tiles its players' first objects explored, which the first step hands to the
    // discovered lists and the computer players. Earlier files load with the lists the load leaves.
    static constexpr float saved_game_sub_version = 1.5f;
    static constexpr float running_state_sub_version = 1.2f;
    static constexpr float unit_ai_sub_version = 1.3f;
    static constexpr float pool_ids_sub_version = 1.4f;
    static constexpr float typed_player_sub_version = 1.5f;
    static constexpr float tile_order_sub_version = 2.2f;
    static constexpr float path_search_count_sub_version = 2.4f;
    static constexpr float queued_commands_sub_version = 2.7f;
    static constexpr float missile_flight_sub_version = 2.8f;
    static constexpr float tile_changes_sub_version = 2.8f;
    // The longest queued command a saved game's block may hold.
    static constexpr int32_t max_queued_command = 65536;
    // The sub-version of the last saved game read (kept per world; the computer player's tactical
    // module consults it when it loads).
    float loaded_sub_version = saved_game_sub_version;
    // The sub-version this world writes: a world that adds blocks of its own writes a later one.
    virtual float saved_sub_version() const { return saved_game_sub_version; }
    // Save 1 opens the communications handler's command log for recording on the file it wrote (a
    // single-player recorder then goes on from the world the file gives back); load 3 opens it for
    // replay and loads the saved game at the file's start. Either answers 0 when the log refuses.
    int save_game(const char* name, int type, int path_flag);
    int load_game(const char* name, int type);
    // Through a stream the caller opened: two zero words raw, then the compressed part as save 0
    // writes it / reads it after skipping two words. 1, or 0 for a wrong tag or a refused body.
    int save_game_to_handle(int stream);
    int load_game_from_handle(int stream);
    // Saves under the automatic save name (type 0); 1/0.
    int autosave();
    // A save 0 file to and from memory (tests, tools, fuzzers): no file is made or read.
    int save_game_memory(std::vector<uint8_t>* out);
    int load_game_memory(const void* data, size_t size);
    // The body through the open save stream; the multiplayer flag is set for save 2 and load 5.
    virtual void save_game_body(int stream, int multiplayer);
    virtual int load_game_body(int stream, int multiplayer);
    // Makes and reads a saved object of the type code and enters it in its lists; none for a code
    // without a class or a refused record. The engine makes its own levels; a world with object
    // classes of its own (the game layer, tools) makes those.
    virtual VOK_Static_Object* load_object(int type_code, VOK_Data_In& in);
    // The unit AI a loaded unit of a saved game takes before its record is read (the engine's own;
    // the game layer's classes differ by object class). Its construction draws are undone.
    virtual std::unique_ptr<UnitAIModule> unit_ai_for_load(VOK_Static_Object* unit);
    // The player of the saved player type byte (the engine makes every player a VOK_Player).
    virtual std::unique_ptr<VOK_Player> create_player_from_stream(VOK_Data_In& in, uint8_t type, int index);
    // Forms the next automatic save name, "Auto-save %2d-%2d-%2d %d.ga1" of the local date (month
    // from 0, day, years since 1900) and the next number that names no file in the folder.
    void choose_autosave_name();
    // After a load: the campaign position and game type, and in a single-player game the seats'
    // players, go back to the application (through the services).
    void restore_into_application();
    // Why the last load refused its file (empty after a success).
    const std::string& load_error() const { return load_error_; }

    // scenario files
    // File: the version "1.21" raw, the scenario header raw (its own length first), then the
    // compressed body: next object id, the scenario record, the map's scenario block, the player
    // count c, each player's scenario data (1..c-1), per player 0..c-1 its object count and 29-byte
    // object records (main list, then resting list; copies under fog and annexes are not written),
    // c again and each player's info block (1..c-1). Versions 1.01 to 1.22 but 1.10 are read, each
    // in its own layout; a campaign's scenario may not be 1.22. Names are bare names in the
    // scenario (campaign) folder. A scenario is loaded into the players a new game made: slot s of
    // the file goes to the world player whose settings slot is s, others' data to the nature player
    // and their objects nowhere. Objects that cannot be made are skipped.
    int save_scenario(const char* name);
    virtual void save_scenario_body(int stream, const char* name);
    // The scenario header: the application's information record of the scenario, stamped with the
    // time (seconds since 1970; scenario_time_stamp when set, so that built content is the same
    // bytes in every build).
    virtual void save_scenario_info(int stream);
    int32_t (*scenario_time_stamp)() = nullptr;
    int save_scenario_memory(std::vector<uint8_t>* out);
    int load_scenario_file(const char* name, const VOK_World_Settings& settings, int path_flag);
    int load_scenario_memory(const void* data, size_t size, const VOK_World_Settings& settings);
    int load_campaign_scenario_file(const char* campaign_file, int index, const VOK_World_Settings& settings);
    // The reader of version v (hundredths: 121) on a stream after its version text.
    virtual int load_scenario_version(int stream, const VOK_World_Settings& settings, int v);
    // The game layer gives the nature player the civilization of scenario slot 8.
    virtual void apply_scenario_gaia_civilization() {}
    // The scenario record of a new game, a loaded game or a scenario file (the game layer's carries
    // its own settings after the engine's).
    virtual std::unique_ptr<VOK_Scenario> create_scenario();
    // The world's command processor (the game layer makes its own).
    virtual std::unique_ptr<VOK_Command_Processor> make_command_processor(VOK_Comm_Handler* handler);
    // Colours from the settings' choices, free records for the others, record 6 for nature.
    void assign_player_colors_from_settings(const VOK_World_Settings& settings);

    // new games from a settings record
    // new_game: the generator seeded (seed_setting, or a draw when it is -1; the seed used is kept),
    // then drawn again after each stage (map, nature player, players) so that every machine's
    // stages start alike; then the scenario, the campaign's current scenario or the generated map.
    // 0 when that fails (the world stays in game state 3). Every game gets a new automatic save name.
    virtual int new_game(const VOK_World_Settings& settings, int current_player);
    // An empty map of the settings' terrain at level 1 (or the settings' scenario) for the editor;
    // seed 0 takes a fresh seed from the clock.
    virtual int new_blank_map_game(const VOK_World_Settings& settings, uint32_t seed);
    virtual int new_random_map_game(const VOK_World_Settings& settings);
    virtual void create_gaia_player();
    virtual void create_players(const VOK_World_Settings& settings);
    // A full player of a new game (players 1 and up; the tools' worlds make their own kind).
    virtual std::unique_ptr<VOK_Player> make_player(VOK_Civilization* civilization, int number, const char* name,
                                                    uint8_t civilization_index);
    // Player i takes colour record i - 1, the nature player record 6.
    void assign_player_colors();
    // Seats (human or computer) of one team above 1 ally with each other; when a human or a team
    // plays, the computers without a team ally with each other too. Each ally also wins together.
    void make_starting_alliances();
    int32_t seed_setting = -1;
    uint32_t used_seed = 0;
    // The campaign file and scenario index of a campaign game (the player profile's current ones).
    std::string current_campaign_file;
    int32_t current_campaign_scenario = 0;

    // game set-up (the least a headless game needs: players of civilization 1 on a blank map)
    // Player 0 (nature) and players 1..player_count of the civilization, map of width x height.
    virtual bool new_blank_map_game(int player_count, int width, int height, uint32_t seed, int civilization);
    virtual void clear();
    // What a world keeps from one game to the next beyond what clear() empties: its generator and
    // random value, the path, formation and group-order counters, the path ring's node serial, the
    // query scratch. Put back to a new world's, so that a used world cleared and started again runs
    // its game exactly as a new world would (the fuzz targets reuse one world for every input).
    void reset_between_games();

    // the step
    virtual uint8_t update();
    virtual uint8_t check_victory();
    uint8_t get_game_state() const { return game_state; }

    // object ids
    virtual VOK_Static_Object* get_object(int32_t id) const;
    int32_t get_next_object_id();
    int32_t get_next_temp_object_id();
    // Object ids (and temporary ids, negated) stay below this: far beyond what a game hands out, and a
    // bound on the tables an id read from a file can make the world allocate.
    static constexpr int32_t max_object_id = 1 << 24;
    // Whether add_object can file an object under this id (loaders ask before listing an object).
    static bool can_take_id(int32_t id) { return id != -1 && id > -max_object_id && id < max_object_id; }
    virtual int add_object(VOK_Static_Object* object);
    virtual int remove_object(int32_t id);
    void set_forced_id(int32_t id) { forced_id = id, forced_id_flag = 1; }
    void clear_forced_id() { forced_id_flag = 0; }

    // recycling: one pool of ended temporary objects per type code 10, 20, 25, 30, 40, 50, 60, last
    // in first out. The pools own their objects and are emptied by clear (every new or loaded game).
    // Other codes are not pooled: recycle_object ignores them and reuse_object gives none.
    static constexpr int pool_count = 7;
    static int pool_index(int type_code);
    void recycle_object(int type_code, VOK_Static_Object* object);
    VOK_Static_Object* reuse_object(int type_code);
    int pooled_count(int type_code) const;

    // passability maps
    // Remakes the passability map list for the current map with the nature player's master types
    // 83 and 13 (new and loaded games call it once map and players stand); nothing without a map.
    void make_passability_maps();
    VOK_Passability_Map_List* get_passability_maps() const { return passability_maps.get(); }
    // The map calls it before it replaces the tiles and grids the maps read.
    void drop_passability_maps();
    // The same when they read this grid: a map that is not (or no longer) the world's calls it
    // before its grid goes.
    void drop_passability_maps_of(const VOK_Obstruction_Grid* grid);

    // shared paths
    VOK_Waypoint_List* create_path();
    VOK_Waypoint_List* find_path(int32_t id) const;
    int delete_path(VOK_Waypoint_List* path);
    int delete_path_by_id(int32_t id);
    int32_t path_count() const { return static_cast<int32_t>(paths.size()); }
    // The ring through the save stream: the count, then each list's record in ring order. Loading
    // replaces the ring; the next id becomes the highest read plus one, at least 1 (0 is no path's).
    // 0 for a count below 0 or above max_saved_paths, a refused record or a read error.
    static constexpr int32_t max_saved_paths = 100000;
    void save_paths(int stream) const;
    int load_paths(int stream);

    // particles
    // The particle block of a saved game: the system's saved form through the stream. Loading
    // empties the system first; 0 for a refused block.
    void save_particles(int stream) const;
    int load_particles(int stream);

    // path finding
    // The world's own grid path finder (its search storage and budget) and its path ring (which the
    // move nodes of its objects count their path references on, with their serial counter): two
    // worlds in one process never share either.
    VOK_Path_Finder& path_finder() const;
    VOK_Path_Ring* path_ring() { return &path_ring_; }
    // The lists the moving objects' queries fill, their blasts and their route search counts
    // (query_scratch.h): the world's own, so two worlds never fill each other's.
    VOK_Query_Scratch& query_scratch() const { return *query_scratch_; }
    // Prepares the grid path finder for the map and points its questions at this world: objects by
    // id, the world time, the terrain restriction tables, the tiles' objects, terrain and footprints,
    // a unit's moving companions, computer players and the passability maps (make_passability_maps
    // makes those). Loads the terrain classes into both obstruction grids. New games and loaded games
    // call it once their map is in place; without a map the finder is left without one (its searches
    // answer 0).
    void prepare_path_finding();
    // The ids a unit's grid search may walk through beside its own and its target's: the other
    // members of its formation, or else the moving objects of its id list. Their count.
    int32_t moving_companions(const VOK_Static_Object* unit, int32_t* ids, int32_t capacity) const;

    // formations
    VOK_Formation* get_formation(int32_t id) const;
    VOK_Formation* create_formation(int assign_id);
    int delete_formation(int32_t id);
    int32_t find_formation_of_units(const int32_t* ids, int count) const;
    // Each idle-mode formation takes in the members of its siblings that march within 3 tiles of it
    // (of like speed when its owner asks for that); the emptied ones end at their next update.
    void merge_near_formations();

    // The definition tables the data-file readers resolve ids through (sprites, sounds, task lists).
    VOK_Data_Tables data_tables();

    // players and flags
    VOK_Player* get_player(int n) const;
    int player_count() const { return static_cast<int>(players.size()); }
    int16_t get_player_count() const { return static_cast<int16_t>(players.size()); }
    // The player whose view is on screen, or none.
    VOK_Player* get_viewed_player() const { return get_player(viewed_player); }
    // Every player remakes its visible map (the map calls it when it rebuilds itself).
    virtual void reset_player_visibility() {}
    void next_player_of_type(int type);
    int32_t find_object_on_tile(int owner, int object_class, int column, int row, int* out_count,
                                int exclude_owner);
    int get_explore_all() const;
    void set_explore_all(uint8_t value);
    int get_fog_of_war() const;
    void set_fog_of_war(uint8_t value);
    float get_tick_seconds() const { return tick_seconds; }
    // The difficulty (0 hardest .. 4 easiest): a world that holds none (-1) takes the game's and keeps it.
    int32_t get_difficulty();
    void reduce_timer(int32_t ms) { ai_budget = ai_budget - ms > 0 ? ai_budget - ms : 0; }
    bool is_player_turn(int i) const { return i == player_turn; }
    uint32_t get_player_turn_time(int i) const { return i >= 0 && i < 9 ? player_turn_time[i] : 0; }
    void set_game_speed(float speed) { game_speed = speed; }
    void set_communications(VOK_Comm_Handler* handler);
    virtual void reset_time();
    void stop_all_sounds();
    void update_vision_sharing();
    const VOK_Color_Remap* get_color(int index) const;
    int color_count() const { return static_cast<int>(colors.size()); }
    // The sum of every player's three sync checksums.
    void sum_player_totals(int32_t* a, int32_t* b, int32_t* c) const;

    // the clock: milliseconds; the default reads the platform clock
    uint32_t (*clock)() = nullptr;

    // A forced step proceeds without the turn step's grant by forced_step_length ms (the headless
    // runner and the recording start set it on their world).
    int32_t forced_step = 0;
    int32_t forced_step_length = 100;

    // Everything the world asks of the application (world_services.h): the record the application
    // installed, null without one. get_services answers with the world's own headless record then.
    VOK_World_Services* services = nullptr;
    VOK_World_Services headless_services;
    VOK_World_Services& get_services() { return services ? *services : headless_services; }
    const VOK_World_Services& get_services() const { return services ? *services : headless_services; }
    // Replay pacing: the clock of the last replayed step and the real time the next one waits
    // for; a replay holds once the world time reaches the stop time (0 none).
    uint32_t replay_clock = 0, replay_interval = 0, replay_stop_time = 0;
    // The message log's last line written to the recording.
    int32_t last_recorded_chat = 0;

    // fields
    VOK_Comm_Handler* comm = nullptr;
    uint32_t world_time = 0;
    uint32_t previous_world_time = 0;
    uint32_t tick_delta = 0;
    int32_t reserved_time = 0;
    uint32_t last_real_time = 0;
    float game_speed = 0.0f;
    uint8_t pause_flag = 0;
    uint8_t game_state = 2;
    uint8_t end_reason = 0;
    int32_t sound_cursor = 0;
    int32_t sprite_cursor = 0;
    std::unique_ptr<VOK_Map> map;
    std::vector<std::unique_ptr<VOK_Sound>> sounds;
    // The entry of sounds that objects play as their own sound (play_sound); -1 none.
    int32_t object_sound_index = -1;
    std::unique_ptr<VOK_Sprite_List> sprites;
    // Players by number (0 the nature player).
    std::vector<std::unique_ptr<VOK_Player>> players;
    std::vector<std::unique_ptr<VOK_Civilization>> civilizations;
    std::unique_ptr<VOK_Effect_Table> effects;
    int16_t terrain_rows = 0, terrain_columns = 0;
    // Terrain restriction tables: per table, one passability factor per terrain (<= 0.05 closed);
    // an empty row is a table the data file does not hold.
    std::vector<std::vector<float>> terrain_restrictions;
    // Table index's factors, or null when the data file holds no such table.
    const std::vector<float>* terrain_table(int index) const;
    std::vector<std::vector<VOK_Terrain_Record>> terrain_records;
    std::unique_ptr<VOK_Command_Processor> command_processor;
    std::unique_ptr<VOK_Scenario> scenario;
    // Dust, trails, markers: expired once per update (also when time stands still), emptied by clear,
    // never part of the sync totals.
    std::unique_ptr<VOK_Particle_System> particles;
    std::vector<std::unique_ptr<VOK_Color_Remap>> colors;
    int32_t next_object_id = 0;
    int32_t next_temp_id = -2;
    int32_t forced_id = 0;
    uint8_t forced_id_flag = 0;
    int32_t random_seed = 14;
    // The local (viewing) player; -1 none until a game seats one.
    int16_t viewed_player = -1;
    float view_x = 0.0f, view_y = 0.0f, view_scale = 0.0f;
    VOK_Sound_System* sound_system = nullptr;
    float tick_seconds = 0.0f;
    std::vector<VOK_Static_Object*> objects; // the object table, by positive id
    std::vector<VOK_Static_Object*> temp_table;
    // Far-off ids (positive ids, and temporary ids as they are) that neither table covers yet.
    std::map<int32_t, VOK_Static_Object*> sparse_objects;
    int32_t campaign = -1, campaign_person = -1, campaign_scenario = -1;
    int32_t player_turn = 0;
    uint32_t player_turn_time[9] = {};
    VOK_Object_Node_List recycle_lists[pool_count];
    // The ids of a loaded game's pooled objects not handed out yet, per pool, the next one last; and
    // the id the next temporary object takes (0 none), set by reuse_object from those.
    std::vector<int32_t> loaded_pool_ids[pool_count];
    int32_t pending_temp_id = 0;
    // The tile search maps, one per terrain restriction asked for; they read the map's tiles and
    // ground grid, so they go before the map does (clear, delete_definitions, destructor).
    std::unique_ptr<VOK_Passability_Map_List> passability_maps;
    int32_t ai_budget_base = 2;
    int32_t ai_budget = 2;
    int32_t player_cursor = -1;
    std::unique_ptr<VOK_Task_List_Set> task_lists;
    int32_t data_file_values[4] = {-1, -1, -1, -1};
    std::vector<VOK_Object_Group> object_groups;
    int32_t difficulty = -1;
    int32_t teams_locked = 0;
    // The shared paths by id: ring order, as ids are handed out in increasing order.
    std::map<int32_t, std::unique_ptr<VOK_Waypoint_List>> paths;
    int32_t next_path_id = 1;
    std::vector<std::unique_ptr<VOK_Formation>> formations; // ring order
    int32_t formation_count = 0;
    int32_t next_formation_id = 1;
    // The serial the next group order stamps into the formations it touches; a loaded formation with
    // a serial not below it raises it past that serial.
    int32_t group_command_serial = 0;
    // Player types for next_player_of_type (3 computer), by player index.
    std::vector<uint8_t> player_types;
    // Makers of the civilizations by kind, from the data file and from text; null makes kind 0 only
    // (the engine's class). The game layer installs its own.
    std::unique_ptr<VOK_Civilization> (*civilization_stream_maker)(VOK_Data_In& in, uint8_t kind) = nullptr;
    std::unique_ptr<VOK_Civilization> (*civilization_text_maker)(VOK_Text_In& in, uint8_t kind) = nullptr;
    // The game options' player count (players 1..n); -1 takes the world's player count less one.
    int32_t option_player_count = -1;

    // What a saved game keeps of the application beside the world (the application fills these
    // before a save and reads them after a load): folders (empty: the working folder, else ending
    // in '/'), an option byte, cheats, the campaign selection, the seats and their bytes. The seats
    // are restored only in a single-player game.
    std::string saved_games_folder;
    std::string multiplayer_saves_folder;
    std::string scenario_folder;
    std::string campaign_folder;
    std::string computer_player_folder;
    uint8_t app_option_byte = 0;
    uint8_t cheats_enabled = 0;
    // 4 while a campaign game runs (the saved campaign is then campaign + 1), else the game type; a
    // load sets 4 or 0.
    uint8_t game_type = 0;
    int32_t campaign_set = 0;
    uint8_t campaign_number = 0, campaign_scenario_number = 0;
    struct Seat {
        int32_t player = 0;
        int32_t state = 0;
        std::string name;
    };
    static constexpr int seat_count = 9;
    Seat seats[seat_count];
    int32_t seat_bytes[seat_count] = {};
    int multiplayer_game = 0;
    // The clock reading of the last multiplayer save (read and not used by a multiplayer load).
    uint32_t save_clock = 0;
    std::string autosave_name;
    int32_t autosave_number = 0;
    // The local date for the automatic save name: month from 0, day, years since 1900 (the
    // platform's local time unless a test sets it).
    void (*local_date)(int* month, int* day, int* year) = nullptr;
    // Makes a player's master type from its saved (compact) form over the civilization's types; null
    // makes the engine's levels only. The game layer installs its own, which knows its levels too.
    std::unique_ptr<VOK_Master_Static_Object> (*compact_master_maker)(
        VOK_Data_In& in, uint8_t type_code, const VOK_Id_Table<VOK_Master_Static_Object>& civ_types,
        const VOK_Data_Tables& tables) = nullptr;
    // Makes the task lists a data file or text listing reads; null makes the engine's. The game layer
    // installs its own, whose targeting rules (build before farm work, drop-off, repair) come first.
    std::unique_ptr<VOK_Task_List> (*task_list_maker)() = nullptr;

    // Every object's seen mask and tile object index entries as the map's sight stands (joins: see
    // VOK_Static_Object::settle_seen_mask), with the passive buildings' visibility lists: as each step
    // ends and after a load, so that a loaded game's next step starts from the index the saving
    // game's did (public for the benchmarks, which time it alone).
    void settle_seen_masks(bool joins);
    // Every outline's moving mark as its object's motion stands (VOK_Static_Object::
    // settle_outline_marks): as each step ends and after a load. A unit marks itself as its update
    // ends, but a later update in the step may stop it; settled at the step's end, the marks follow
    // from what a saved game keeps, so a loaded game's searches pass over the units the saving
    // game's did.
    void settle_outline_marks();

  protected:
    // Records why a load was refused, for load_error (a game layer's block refuses too).
    void set_load_error(const std::string& reason) { load_error_ = reason; }
    // The turn step: 0 no step, -1 real time, else the milliseconds of a fixed step.
    virtual int32_t take_turn();
    uint32_t now() const;
    // The command log's steps of the update: the step and view records while recording; the
    // replayed step (-1 go on, else the state the update returns); the chat lines (-1 go on).
    void record_step();
    int replay_step(uint32_t start_world_time);
    int chat_step();
    // Records why a data file or a text table was refused (the first reason is kept); false.
    bool text_failed(const char* file_name, const std::string& message);

  private:
    bool start_new_world(const VOK_World_Settings& settings);
    int load_scenario_stream(int fd, const VOK_World_Settings& settings, bool from_campaign);
    std::string load_error_;
    // A refused load: the world cleared, the reason kept; 0.
    int refuse_load(const char* reason);
    // What the command log asks of this world, installed on the log when a save or load opens it.
    std::unique_ptr<VOK_Command_Log_World> log_link_;
    VOK_Command_Log* attach_command_log();
    // The unit AI block of a saved game (sub-version 1.3): 1, or 0 with the input failed.
    int load_unit_ais(VOK_Data_In& in);
    // The single-player commands waiting in the handler's queue (sub-version 2.7 on).
    void save_queued_commands(VOK_Data_Out& out) const;
    int load_queued_commands(VOK_Data_In& in, int multiplayer);
    // Each player's tile change list (sub-version 2.8 on): read whole into `lists`, put into the
    // players once the body is read, so nothing the load itself explores stays in them.
    void save_tile_changes(VOK_Data_Out& out) const;
    int load_tile_changes(VOK_Data_In& in, std::vector<VOK_Tile_Change_List>& lists);
    // The pooled ids block (sub-version 1.4): 1, or 0 with the input failed.
    int load_pool_ids(VOK_Data_In& in);
    // The saved-games path of a bare name, or "" for a name that is not bare.
    std::string saved_game_path(const char* name, bool multiplayer_folder) const;
    mutable VOK_Sim_Context context_;
    mutable std::unique_ptr<VOK_Path_Finder> path_finder_;
    VOK_Path_Ring path_ring_;
    std::unique_ptr<VOK_Query_Scratch> query_scratch_;
    // The colour table the sprites read their colours through.
    VOK_Id_Table<VOK_Color_Remap> color_table_;
    // The civilization table named by the listing; its master types come with the additions table.
    std::string civilization_text_file_;
    // Reads a data file from an open stream and closes it.
    int load_data_stream(int fd, VOK_Sound_System* sound_system, VOK_Comm_Handler* handler);
    std::string data_error_;
    bool first_update_ = false;
    // The tiles whose coverage masks cover() has set since they were last cleared (x0, y0, x1, y1;
    // empty when x1 < x0): each update clears only these, not the whole map.
    int32_t covered_[4] = {0, 0, -1, -1};
    // The first update reported the start of this world's game to the simulation contexts' count.
    bool game_started_ = false;

    // The entry for index n of the table (the negated id for temporary ones), growing the table when n
    // is near its end; null when n is far off (the sparse table holds it) or the table cannot grow.
    VOK_Static_Object** table_entry(std::vector<VOK_Static_Object*>& table, int32_t n, bool temporary);
    void cover(int radius, int cx, int cy, uint8_t bit, int which);
    // The players' ally masks and the tiles' area, shield and detection masks, derived anew from the
    // players' relations, attributes and living objects: at each step's start and after a load.
    void refresh_coverage();
    std::vector<VOK_Static_Object*> settle_scratch_;
    void delete_definitions();
};
