#pragma once
// The units of world-run: units that move on a blank or a text map, wander, and are listed at the end.
// The tool makes its own choices (placements, destinations) from a generator reseeded from the run's
// seed and the step number every step, so that a run continued from a saved game chooses alike.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class VOK_Game_World;
class VOK_Static_Object;
class VOK_Data_In;
class VOK_Data_Out;

// Reads a saved object of the type code as world-run's own classes: its moving units (code 30) are
// the tool's units again; other codes as the engine makes them.
VOK_Static_Object* world_run_load_object(int type_code, VOK_Data_In& in, VOK_Game_World* world);

// What the census and the summary count as a unit: an object of the moving levels (codes 30 to 70)
// that is neither a missile nor of a building type.
bool world_run_is_unit(const VOK_Static_Object* o);

struct World_Run_Units_Options {
    int size = 64;        // blank map side
    std::string map_file; // text map ('.' open, '#' closed to land units), instead of the size
    std::string records;  // where the run's units are saved at the end (a twin then steps on beside)
    int units = 0;        // per player
    int unit_type = 83;
    bool wander = false;
    bool dump = false;
    bool unit_ai = false; // every unit gets an engine unit AI and an action list
    int stance = 3;       // their stance (--stance implies --unit-ai)
    bool stance_given = false; // a game unit keeps its class's own stance without --stance
    // From step 100, every 50 steps, each player's units by 40 in id order get one command through
    // the processor, the types cycling 3, 0, 21, 23, 18, 1.
    bool orders = false;
    int orders_until = 0; // the last step that gives commands (0: every step to the end)
    // A battle on a blank map with obstacles (or on the text map): army units a player (melee, archers
    // and stone throwers), every 20 steps each unit without an attack action sent at the nearest
    // enemy its player sees (walking up to it while out of range), else towards the map's centre
    // (orders 700 and 710 through the unit AI with --unit-ai).
    bool battle = false;
    int army = 200;
    // economy workers a player gathering around the player's drop site (0: none).
    int economy = 0;
    // A village a player (0: none): a command centre, a pen and a market, this many gatherers, a
    // herder, two builders at a foundation and a repairer, and a trader when two or more play, beside
    // nature's trees, bushes, veins and herdable animals.
    int village = 0;
    // "player P units N" lines at the end: each player's living units.
    bool census = false;
    // Nature's animals (classes 4, 5 and 60 in turn) and as many objects that join the player beside
    // them (class 21), on free tiles, beside the other units (0: none).
    int wildlife = 0;
    // A new game of the game's (--game or --random-map): its players see through visible maps of
    // their own, as in the battle and the economy, and what the new game placed (each player's first
    // objects, nature's) sees in them from the start, as in the game application's new game.
    bool game = false;
};

// The tool's block after the engine body of a saved game: each unit's arrivals and failures (the
// count, then id, arrivals and failures per unit, by id), so that a run loaded from the file lists
// what the saving run lists; then the action lists of the units under a unit AI (their count, then
// id and list per unit, by id; a block that ends before them has none). Loading puts them into the
// loaded units; false, with the input failed, for a damaged block or an id that names none of them.
void world_run_save_counts(VOK_Game_World& world, VOK_Data_Out& out);
bool world_run_load_counts(VOK_Game_World& world, VOK_Data_In& in);

// Reads --size, --map, --units, --unit-type, --wander, --dump, --unit-ai, --stance, --orders, --battle,
// --army, --economy, --village and --census from the parsed options; false with a one-line error for a
// bad value, --map with --size, --orders with --wander, --battle, --economy or --village with --units or
// with each other.
bool world_run_units_options(const std::map<std::string, std::string>& opt, World_Run_Units_Options& o,
                             std::string& error);

// The tasks a village's units need that the data file's workers and carts lack: gathering (110) and
// herding and harvesting (149) class-1 animals for the worker, trading at markets (111) for the cart.
// They are appended to the world's task lists, after those the data file gives, so that a saved game's
// actions name them by the same index; a run that loads a village's saved game adds them again before
// the load. False with an error when the data file has no such worker or cart.
bool world_run_village_tasks(VOK_Game_World& world, std::string& error);

// A text map's side lengths and its tiles (1 closed), row after row; false with an error.
bool read_text_map(const std::string& path, int& width, int& height, std::vector<uint8_t>& closed,
                   std::string& error);

class World_Run_Units {
  public:
    World_Run_Units(VOK_Game_World& world, const World_Run_Units_Options& o, uint32_t seed);
    ~World_Run_Units();
    // The battle's obstacles on a blank map of that size, drawn from the run's seed (1 closed): empty
    // for other runs.
    std::vector<uint8_t> battle_obstacles(int width, int height) const;
    // Closes the map's '#' tiles to land units (after the game started); false with an error.
    bool apply_map(const std::vector<uint8_t>& closed, std::string& error);
    // Places the units of every player; false with an error (no such moving type, no room).
    bool place(std::string& error);
    // Takes the moving units of a loaded world (by id) in place of placing any; the text map's
    // closed tiles (empty without --map) for the position check.
    void adopt_loaded(const std::vector<uint8_t>& closed);
    // The missile objects on their way.
    int missiles_in_flight() const;
    // Before the world's step: the wandering orders of this step, the battle's and the economy's.
    void before_step(long long step);
    // The player's living units (moving levels, projectiles and buildings aside).
    int living_units(int player) const;
    // The --census lines: "player P units N" for every player but nature, N its living units.
    void census(FILE* out) const;
    // Notes each player's living units and stock of the four resources once the units are placed.
    void note_start();
    // The --summary lines of the units: "player P units START END stock START END" and what
    // player_extra adds for the player; "wanderers N arrivals A failures F never-arrived K" for the
    // tool's units; "marches N arrived A closer C" with --orders: of the groups sent to a point, those
    // standing around it and those nearer to it when their next order came (or the run ended).
    std::string summary(const std::function<std::string(int)>& player_extra);
    // The unit lines of --dump, by id.
    void dump(FILE* out) const;
    // Every unit's position is finite and on the map, none on a closed tile or on a terrain its
    // type's terrain table closes.
    // Whether every unit stands on the map on a tile it may stand on; else `where` names the first that
    // does not.
    bool positions_sound(std::string* where = nullptr) const;
    // The units' part of a saved game through the save stream: the world's particle block, the path
    // ring, the unit count and each unit's record. False with an error.
    bool save_records(const std::string& path, std::string& error) const;
    // Reads such a file into this world in place of its units (none placed); false with an error.
    bool load_records(const std::string& path, std::string& error);
    // One line: the tag, the step and a digest of every unit's id, position and facing.
    void digest_line(FILE* out, const char* tag, long long step) const;

  private:
    bool place_units(std::string& error);
    bool place_wildlife(std::string& error);
    // --orders: the commands of this step.
    void give_orders(long long step);
    // --battle and --economy: the orders of this step.
    void battle_orders(long long step);
    void economy_orders(long long step);
    bool place_battle(std::string& error);
    bool place_economy(std::string& error);
    bool place_village(std::string& error);
    void village_orders(long long step);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
