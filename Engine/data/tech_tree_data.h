#pragma once
// The technology tree the tech tree screen draws: ages, buildings, units and researches as nodes with
// their lists, prerequisites, a display state each and layout numbers (columns, rows, depths and
// per-age counts) computed by layout(). The game-layer world keeps the master tree; each player keeps
// a copy marked for its civilization and its progress; the screen gets a copy per civilization.
//
// Data-file and saved-game form: the four counts and the column counter, then every node field by
// field (states as their low byte, prerequisite lists as 164 bytes). Text form ("tr_tree.txt"): the
// four counts, then the nodes. Both readers refuse counts beyond their fields or the input and
// prerequisite counts over 20 (failed() on the reader); the nodes after a failure stay empty.
// Node states: 2 available to the civilization, 3 not available, 4 being researched, 5 had.
#include <cstdint>
#include <vector>

class VOK_Data_In;
class VOK_Data_Out;
class VOK_Text_In;
class VOK_Game_World;
class VOK_Player;

struct VOK_Tech_Prerequisites {
    static constexpr int max = 20;
    int32_t count = 0;
    int32_t ids[max] = {};
    int32_t kinds[max] = {}; // 0 age, 1 building, 2 unit, 3 research
};

struct VOK_Tech_Age {
    int32_t id = 0;
    int32_t state = 0;
    int32_t laid_out = 0;
    std::vector<int32_t> buildings, units, researches;
    VOK_Tech_Prerequisites prerequisites;
    // the screen's layout bytes
    uint8_t layout_first = 0;
    uint8_t layout_a[20] = {};
    uint8_t layout_b[20] = {};
    uint8_t layout_last = 0;
};

struct VOK_Tech_Building {
    int32_t id = 0;
    int32_t value = 0;
    int32_t state = 0;
    int32_t display_kind = 0; // 5 with contents, 6 without
    std::vector<int32_t> following, units, researches;
    VOK_Tech_Prerequisites prerequisites;
    uint8_t depth = 0;
    uint8_t item_counts[5] = {};
    uint8_t roots_and_crossings[5] = {};
};

struct VOK_Tech_Unit {
    int32_t id = 0;
    int32_t value = 0;
    int32_t state = 0;
    int32_t display_kind = 0; // 2 without an enabling research, 3 with one
    int32_t building = -1;
    int32_t research = -1;
    std::vector<int32_t> followers;
    VOK_Tech_Prerequisites prerequisites;
    int32_t column = 0;
    int32_t row = 0;
};

struct VOK_Tech_Research {
    int32_t id = 0;
    int32_t state = 0;
    int32_t display_kind = 0;
    int32_t building = -1;
    std::vector<int32_t> first, second, followers;
    VOK_Tech_Prerequisites prerequisites;
    int32_t column = 0;
    int32_t row = 0;
};

// Prerequisites outside a node's own building, as (id, kind) pairs.
struct VOK_Tech_Outside_List {
    uint8_t count = 0;
    int32_t ids[VOK_Tech_Prerequisites::max] = {};
    int32_t kinds[VOK_Tech_Prerequisites::max] = {};
};

class VOK_Tech_Tree_Data {
  public:
    // construction
    // From a data-file or saved-game stream (none: an empty tree); test in.failed() afterwards.
    VOK_Tech_Tree_Data(VOK_Data_In* in, const VOK_Tech_Tree_Data* source);
    // From the text form, laid out; test in.failed() afterwards.
    explicit VOK_Tech_Tree_Data(VOK_Text_In& in);
    // A deep copy (empty when nothing is given).
    VOK_Tech_Tree_Data(const VOK_Tech_Tree_Data* copy, const VOK_Tech_Tree_Data* source);

    void save(VOK_Data_Out& out) const;

    // states
    // kind 1 age, 2 building, 3 unit, 4 research; 1, or 0 when the state is outside 1..5 or no node
    // has the id.
    int set_state(int kind, int id, int state);
    void set_all_states(int state, int keep);
    int apply_player_civilization(VOK_Player* player);
    int apply_civilization(int civilization);
    int update_from_player(VOK_Player* player);
    void propagate_unavailable();

    // layout
    void clear_layout();
    void layout();

    // queries
    VOK_Tech_Age* find_age(int id);
    VOK_Tech_Building* find_building(int id);
    VOK_Tech_Unit* find_unit(int id);
    VOK_Tech_Research* find_research(int id);
    static int get_age(const VOK_Tech_Prerequisites& p);
    int get_unit_age(const VOK_Tech_Unit* node) const { return node ? get_age(node->prerequisites) : -1; }
    int get_building_age(const VOK_Tech_Building* node) const {
        return node ? get_age(node->prerequisites) : -1;
    }
    int get_research_age(const VOK_Tech_Research* node) const {
        return node ? get_age(node->prerequisites) : -1;
    }
    // The screen asks research nodes for their age by the building's name too.
    int get_building_age(const VOK_Tech_Research* node) const { return get_research_age(node); }
    int get_unit_building(const VOK_Tech_Unit* node) const { return node ? node->building : -1; }
    int get_research_building(const VOK_Tech_Research* node) const { return node ? node->building : -1; }
    int get_parent_building(const VOK_Tech_Building* node) const;
    int get_unit_outside_prerequisites(VOK_Tech_Outside_List* out, const VOK_Tech_Unit* node);
    int get_research_outside_prerequisites(VOK_Tech_Outside_List* out, const VOK_Tech_Research* node);
    int get_building_outside_prerequisites(VOK_Tech_Outside_List* out, const VOK_Tech_Building* node);
    int max_mode_byte(const VOK_Tech_Building* node) const;
    int count_done_items() const;

    std::vector<VOK_Tech_Age> ages;
    std::vector<VOK_Tech_Building> buildings;
    std::vector<VOK_Tech_Unit> units;
    std::vector<VOK_Tech_Research> researches;
    const VOK_Tech_Tree_Data* source = nullptr;
    int32_t civilization = -1;
    int32_t column_counter = 0;
    // The world whose civilizations, effects and research list the marks and the layout consult;
    // not saved (the owner sets it).
    VOK_Game_World* world = nullptr;

  private:
    int32_t* state_of(int kind, int id);
    bool available_to_civilization(int master_id) const;
    void layout_age(VOK_Tech_Age& age);
    int collect_outside_prerequisites(VOK_Tech_Outside_List* out, const VOK_Tech_Prerequisites& p,
                                      int32_t home_building);
};
