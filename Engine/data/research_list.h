#pragma once
// Research definitions (the world's list, read from the main data file or the development text
// table) and one player's research state: availability from prerequisites, costs with the player's
// adjustments and multipliers, start, cancel, progress and completion with its effect and bonuses.
//
// Data-file section: marker byte 11, a 16-bit count (0 or less: empty), per record a 60-byte fixed
// part and two length-prefixed names, and a closing marker byte 11 (marker values are not checked).
// Counts and name lengths the input cannot hold refuse the section (VOK_Data_In::fail). Text form:
// "size entries", then per entry the id and the fields; names over 255 characters and ids outside the
// table size are refused (VOK_Text_In::fail). Ids the text leaves out are gaps: no name, and one done
// prerequisite required with none listed, so they never become available. Every operation taking an id refuses an id outside
// the list (0, -1 or an empty text).
#include <cstdint>
#include <string>
#include <vector>

class VOK_Data_In;
class VOK_Data_Out;
class VOK_Text_In;
class VOK_Game_World;
class VOK_Player;

struct VOK_Research_Cost {
    int16_t type = -1;
    int16_t amount = 0;
};

struct VOK_Research {
    std::string name;
    std::string second_name;
    // A record may lack either name (length 0 in the data file); the flags keep a rewrite identical.
    bool has_name = true;
    bool has_second_name = false;
    int16_t prerequisites[6] = {-1, -1, -1, -1, -1, -1};
    int16_t required_count = 0;
    int16_t civilization = 0; // positive: only that civilization
    int16_t kept_under_all_techs = 0;
    int16_t cost_types[3] = {-1, -1, -1};
    int16_t cost_amounts[3] = {};
    uint8_t cost_used[3] = {};
    int16_t research_time = 0;
    int16_t effect = -1;
    int16_t interface_flags = 0;
    int16_t icon = -1;
    uint8_t button_slot = 0;
    int16_t location = -1;
    int16_t name_string_id = -1;
    int16_t button_string_id = -1;
    int32_t help_string_id = -1;
    int32_t help_page_id = -1;
    int32_t hotkey_id = -1;
};

class VOK_Research_List {
  public:
    // construction
    VOK_Research_List() = default;
    VOK_Research_List(VOK_Data_In& in, VOK_Game_World* world);
    // A list read from text has no world: the text path only serves to write the data file.
    explicit VOK_Research_List(VOK_Text_In& in);
    VOK_Research_List(const VOK_Research_List&) = delete;
    VOK_Research_List& operator=(const VOK_Research_List&) = delete;

    void save(VOK_Data_Out& out) const;

    // queries
    int16_t get_count() const { return static_cast<int16_t>(records.size()); }
    const VOK_Research* get(int id) const { return id >= 0 && id < get_count() ? &records[id] : nullptr; }
    // Applies the research's effect through the world's effect table; 1, 0 for an id outside.
    int apply_effect(int id, VOK_Player* player) const;
    // Base costs: (type, amount) per used slot, type -1 when the amount is 0 or less; (-1, 0) else.
    void get_costs(int id, VOK_Research_Cost out[3]) const;
    const char* get_name(int id) const;
    // None for a missing second name; an empty text for an id outside the list.
    const char* get_second_name(int id) const;
    int get_name_string_id(int id) const;
    int get_help_string_id(int id) const;
    int get_help_page_id(int id) const;
    int get_hotkey_id(int id) const;
    int get_icon(int id) const;

    std::vector<VOK_Research> records;
    VOK_Game_World* world = nullptr;
};

struct VOK_Research_State {
    float progress = 0.0f;
    int16_t state = 0; // -1 disabled, 0 not available, 1 available, 2 in progress, 3 done
    int16_t cost_adjustments[3] = {};
    int16_t time_adjustment = 0;
};

class VOK_Player_Research {
  public:
    enum : int16_t { disabled = -1, not_available = 0, available = 1, in_progress = 2, done = 3 };

    // construction
    // Every entry zero; with compute, update_availability.
    VOK_Player_Research(const VOK_Research_List* list, VOK_Player* player, bool compute);
    // The saved form; a count that differs from the list's or a state outside -1..3 fails the input
    // (test in.failed()). With reapply every done research completes again, in id order.
    VOK_Player_Research(VOK_Data_In& in, const VOK_Research_List* list, VOK_Player* player, bool reapply);
    VOK_Player_Research(const VOK_Player_Research&) = delete;
    VOK_Player_Research& operator=(const VOK_Player_Research&) = delete;

    void save(VOK_Data_Out& out) const;

    // states
    int16_t get_count() const { return static_cast<int16_t>(states.size()); }
    int get_state(int id) const { return valid(id) ? states[id].state : -1; }
    const VOK_Research_State* get_entry(int id) const { return valid(id) ? &states[id] : nullptr; }
    int update_availability();
    void disable(int id);
    void enable(int id);
    int reset_research(int id);
    int reset_research_state(int id);
    void reset_states();

    // costs
    // The player's current costs: (type, amount) per used slot, type -1 when the amount is below 1.
    void get_costs(int id, VOK_Research_Cost out[3]) const;
    // 1 when available and every cost is held; else 0 with *failing the first cost type not held,
    // or -1 when the research is not available or the id is outside.
    int can_afford(int id, int* failing, bool subtract_reserved, bool subtract_escrow) const;
    void set_cost(int id, int resource_type, int amount, int mode);
    void set_time(int id, int amount, int mode);

    // progress
    int start(int id, bool pay, int* failing, int location_type);
    int cancel(int id, bool refund);
    // 1 while it continues, 0 when it completed or was not in progress.
    int add_progress(int id, float amount);
    int complete(int id);
    int complete_with_prerequisites(int id);
    int complete_with_dependents(int id);
    int get_progress_percent(int id) const;

    // the list's fields
    const char* get_name(int id) const;
    const char* get_second_name(int id) const;
    int get_name_string_id(int id) const;
    int get_button_string_id(int id) const;
    int get_button_slot(int id) const;
    int get_help_string_id(int id) const;
    int get_help_page_id(int id) const;
    int get_hotkey_id(int id) const;
    int get_icon(int id) const;

    std::vector<VOK_Research_State> states;
    const VOK_Research_List* research_list = nullptr;
    VOK_Player* player = nullptr;

  private:
    bool valid(int id) const {
        return id >= 0 && id < get_count() && research_list && research_list->get(id);
    }
    float cost_multiplier(int id) const;
    int complete_with_prerequisites(int id, std::vector<uint8_t>& visiting);
    bool updating_ = false;
    bool rerun_ = false;
};
