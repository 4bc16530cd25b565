#pragma once
// The random map script module: the root module that reads a random map script. A script is plain
// text of whitespace-separated words; each word is looked up in the keyword table (commands 0..94
// under language strings 8500 + n, labels and constants the script defines), the command's
// arguments are read, the conditional (if / else if / else) and weighted random constructs are
// applied, and every surviving command goes to the handler of the section it stands in, which fills
// the stage blocks. A bad script never stops the parse: each error goes to `errors` with its file
// and line, and parsing goes on with the next word.
//
// After the parse, post_pass completes the blocks (teams, player land placement, random land
// positions, land points, scaling by map size, avoidance points, connection point lists) and
// run_stages makes and runs the stages the script used.
#include "Engine/randommap/random_map_cliff.h"
#include "Engine/randommap/random_map_connection.h"
#include "Engine/randommap/random_map_elevation.h"
#include "Engine/randommap/random_map_land.h"
#include "Engine/randommap/random_map_module.h"
#include "Engine/randommap/random_map_object.h"
#include "Engine/randommap/random_map_terrain.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Keyword kinds and argument kinds.
enum : uint8_t { keyword_command = 0, keyword_label = 1, keyword_constant = 2 };
enum : uint8_t { arg_none = 0, arg_word = 1, arg_number = 2, arg_label = 3, arg_condition = 4, arg_text = 5 };

struct VOK_Random_Map_Keyword {
    std::string name; // at most 99 bytes
    uint8_t kind = keyword_command;
    int32_t value = 0; // command number, 0 for a label, a constant's value
    uint8_t args[4] = {};
};

// One logged parse error or note.
struct VOK_Random_Map_Message {
    std::string file;
    int line = 0;
    std::string text;
};

// What the game setup tells the script: predefined labels, players and alliances.
struct VOK_Random_Map_Setup {
    int32_t map_type = 0;
    int32_t map_size = 0;       // 0 tiny .. 5 giant
    int32_t team_placement = 1; // 0: allies sit together (defines a label)
    int32_t game_type = 0;      // 1 terminate the commander; death match: death_match_type
    int32_t resources = 0;      // 1 low (0 too), 2 medium, 3 high, anything else other
    int32_t player_count = 1;   // including the nature player
    uint8_t ally[9][9] = {};    // ally[p][q]: player p regards q as an ally (p itself always)
    int32_t start_x[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1}; // start positions (negative: none)
    int32_t start_y[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    static constexpr int32_t death_match_type = 2;
    static constexpr int32_t custom_map_type = 51;
    bool is_ally(int p, int q) const {
        return p == q || (p >= 0 && q >= 0 && p < 9 && q < 9 && ally[p][q] != 0);
    }
};


// The built-in keyword of command n (0..94) and predefined label k (0..12), used when the language
// library has no text for it; "" for number 90 and anything out of range.
const char* random_map_command_keyword(int n);
const char* random_map_label_keyword(int k);
// Argument kinds of command n (four bytes, 0 ends); null out of range.
const uint8_t* random_map_command_args(int n);

// The random order of the player numbers 1..8 of the land placement: eight draws, each redrawn
// while it names a player already drawn.
void random_map_player_order(int order[8]);

class VOK_Random_Map_Script_Module : public VOK_RANDOM_MAP_MODULE {
  public:
    static constexpr int text_limit = 99;       // bytes of a word or a text argument
    static constexpr int nesting_limit = 99;    // condition and random levels
    static constexpr int file_limit = 100;      // files open at once
    static constexpr int read_limit = 1000;     // files read in one run: includes repeated in a chain
                                                // of files would otherwise multiply without bound
    static constexpr int base_definitions = 54000;
    static constexpr int random_position_tries = 990;

    VOK_Random_Map_Script_Module(const char* script_name, int resource_number);
    ~VOK_Random_Map_Script_Module() override;

    static constexpr size_t script_name_limit = 259;

    // Makes the map from the script for the map's world: the world's players, alliances and start
    // positions go into the setup, the script is read (a file after the base definitions, or the
    // built-in resource alone), the post-pass completes the blocks and the stages the script used run.
    // 0 without a script name (or one over 259 bytes), a map or a world, or for a world without
    // players; 1 otherwise.
    virtual int generate(VOK_Map* map);
    // The setup's players, alliances and start positions from the world; false (nothing taken) for
    // no world or one without players.
    bool take_world_setup(VOK_Game_World* w);

    // ---- parsing ----
    // Registers the commands (then the game layer adds its labels).
    virtual void register_commands();
    void define_label(const char* name, int kind, int32_t value);
    // Reads a script from the random map folder (exact: name is a path); returns the file depth.
    int parse_file(const char* name, int exact);
    // Parses text as the file `name` (tools, tests and built-in scripts).
    int parse_text(const std::string& name, const std::string& text);
    void load_resource_script(int number, const char* name);
    virtual void reset_parameters();
    virtual void new_land(int index, int player);
    const VOK_Random_Map_Keyword* find_keyword(const std::string& name) const;
    const std::map<std::string, VOK_Random_Map_Keyword>& keywords() const { return keyword_tree; }
    void free_keywords() { keyword_tree.clear(); }

    // ---- section handlers (the game layer may replace them) ----
    virtual void handle_general(int command);
    virtual void handle_land(int command);
    virtual void handle_terrain(int command);
    virtual void handle_cliff(int command);
    virtual void handle_object(int command);
    virtual void handle_connection(int command);
    virtual void handle_elevation(int command);

    // ---- where scripts come from (tests and tools read from memory) ----
    // The text of a script file; false when it cannot be read.
    virtual bool read_script_file(const std::string& name, bool exact, std::string& text);
    // The bytes of a built-in script resource; false when there is none.
    virtual bool read_script_resource(int number, std::string& text);
    // The text of language string id, "" when the library has none.
    virtual std::string language_text(int id) const;

    // Resolves percentage and map-scaled sizes of terrain and hill records, once after the parse.
    void scale_records();
    // Completes the blocks once after the parse (scale_records included).
    void post_pass();
    // Puts the player lands that have no position on the outline of a rectangle.
    virtual void place_player_lands();
    // Makes the stages the script used (land also makes terrain) as children and runs them by
    // priority; the result of the children's run. Checks may keep only some stages.
    enum : unsigned {
        stage_land = 1,
        stage_elevation = 2,
        stage_cliffs = 4,
        stage_terrain = 8,
        stage_connections = 16,
        stage_objects = 32,
        stage_all = 63
    };
    int run_stages(unsigned only = stage_all);

    void log(const std::string& text);

    std::string script_name;
    int resource_number;
    VOK_Random_Map_Setup setup;

    // the stage blocks
    VOK_Random_Map_Elevation_Block elevation_block;
    VOK_Random_Map_Terrain_Block terrain_block;
    VOK_Random_Map_Cliff_Block cliff_block;
    VOK_Random_Map_Land_Block land_block;
    VOK_Random_Map_Connection_Block connection_block;
    VOK_Random_Map_Object_Block object_block; // land points are copied in when the stage is made
    VOK_Game_World* world = nullptr;          // the objects' owners; none: no object stage
    VOK_Random_Map_Land_Point land_points[random_map_record_limit];
    int32_t land_point_count = 0;
    // stage used flags: elevation, connections, terrain, objects, cliffs, land
    uint8_t elevation_used = 0, connection_used = 0, terrain_used = 0, object_used = 0, cliff_used = 0, land_used = 0;

    // parser state
    const VOK_Random_Map_Keyword* pending = nullptr;
    int32_t current_section = -1;
    int32_t remark_depth = 0;
    uint8_t brace = 0;
    uint8_t condition_states[nesting_limit + 1] = {};
    int32_t condition_depth = 0;
    int32_t condition_overflow = 0; // refused levels beyond the limit, balanced by their end ifs
    uint8_t random_remaining[nesting_limit + 1] = {};
    uint8_t random_states[nesting_limit + 1] = {};
    int32_t random_depth = 0;
    int32_t random_overflow = 0;
    std::vector<std::string> file_stack;
    int32_t file_depth = -1;
    int32_t files_read = 0;

    // current records
    int32_t land_first = -1, land_last = -1;
    uint8_t single_land = 0;
    int32_t current_terrain = -1;
    int32_t elevation_first = -1, elevation_end = -1;
    int32_t other_land_distance[random_map_record_limit];
    uint8_t terrain_scale[random_map_record_limit] = {};
    int32_t current_connection = -1;
    int32_t current_object = -1;
    int32_t connection_kinds[random_map_record_limit] = {}; // 63..66 by create command, -1 team copies
    int32_t team_of[9] = {};                                // post-pass team numbers by player
    int32_t team_count = 0;
    int32_t elevation_scale[random_map_record_limit] = {};

    // argument slots
    int32_t numbers[4] = {};
    char texts[4][text_limit + 1] = {};
    const VOK_Random_Map_Keyword* entries[4] = {};

    std::vector<VOK_Random_Map_Message> errors;
    int32_t parse_draws = 0; // draws the parse made (random blocks, random land marks)

  protected:
    struct Source;
    void run_words(Source& src);
    void do_command(Source& src, const VOK_Random_Map_Keyword* entry);
    bool read_word(Source& src, std::string& word);
    int draw();
    bool terrain_ok(int32_t terrain);
    bool table_terrain_ok(int32_t terrain);
    void place_random_positions();
    void fill_connection_points();
    bool condition_active() const;
    bool random_chosen() const;
    void not_valid();
    void must_create();
    void set_text_slot(int k, const std::string& text);
    bool plain_include_name(const char* name);

    std::map<std::string, VOK_Random_Map_Keyword> keyword_tree;
    Source* current_source = nullptr;
};
