#pragma once
// The player profile ("player.nf1"): the persons who play on this computer, the current person, and
// per person the game setups last chosen, difficulties, interface options and the progress through
// each campaign. A person's id names that person's hotkey file.
//
// The file is one compressed stream body: the tag "1.06", the float version 1.1, the next person id,
// the current person, the person count and the persons (layout in game_info.cpp). Older versions
// are read by their tag and version number. Everything read is checked: counts against fixed limits
// and against the bytes really there, indexes against the counts read, names cut to their fields.
// A file that fails any check, or whose bytes do not end where its counts say, is refused whole and
// the profile stays empty. The refused file is moved aside to "<file>.damaged" (load_kept_aside) and
// the profile starts afresh; one that cannot be moved, or cannot be opened at all (not a plain file),
// stays where it is and is never written over (load_refused). Either way one line on stderr says so.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VOK_Campaign_File;

// The game setup fields a person keeps (one for single-player, one for multiplayer games).
struct VOK_Game_Setup_Record {
    int32_t map_size = 1;
    int32_t map_type = 13;
    int32_t reveal_map = 0;
    int32_t reserved1 = 1;
    int32_t reserved2 = 1;
    int32_t victory_type = 0;
    int32_t victory_value = 0;
    uint8_t civilization[9] = {30, 30, 30, 30, 30, 30, 30, 30, 30};
    int32_t player_number[9] = {30, 30, 30, 30, 30, 30, 30, 30, 30};
    uint8_t colour[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    uint8_t name_index[9] = {};
    uint8_t reserved3 = 1;
    uint8_t no_team_bonus = 0;
    uint8_t team_placement = 0;
    uint8_t all_techs = 0;
    int32_t starting_resources = 0;
    int32_t starting_tech_level = 0;
    uint8_t reserved4 = 0;
    uint8_t game_type = 0;
    uint8_t population_cap = 75;
    char random_map_script[21] = {};
    int32_t script_checksum = 0; // not stored in the profile
};

// Progress through one campaign.
struct VOK_Campaign_Progress {
    char campaign_name[256] = {};
    int32_t current_scenario = -1;
    int32_t scenario_count = 0;
    std::vector<uint8_t> states; // scenario_count entries: 0 locked, 1 done, 2 open
    int32_t highest_reached = -1;
    const VOK_Campaign_File* campaign = nullptr; // the file of the same name, or none
    int32_t flag = 1;
    int32_t reserved = 0;
    enum { locked = 0, done = 1, open = 2 };
};

struct VOK_Person {
    char name[256] = {};
    int32_t current_progress = -1;
    int32_t selected_campaign = -1; // not saved
    std::vector<VOK_Campaign_Progress> progress;
    int32_t id = 0;
    int32_t sp_player_count = 3;
    int32_t sp_difficulty = 3;
    int32_t mp_difficulty = 3;
    int32_t campaign_difficulty = 3;
    uint8_t sp_teams[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    VOK_Game_Setup_Record sp_setup;
    VOK_Game_Setup_Record mp_setup;
    uint8_t sp_teams_locked = 0;
    uint8_t mp_teams_locked = 0;
    uint8_t mp_speed_locked = 0;
    int32_t own_colour = 1;
    int32_t music_volume = -5000;
    int32_t sound_volume = 0;
    uint8_t scroll_speed = 84;
    uint8_t graphics_detail = 3;
    int16_t screen_width = 800;
    int16_t screen_height = 600;
    uint8_t taunts_on = 1;
    uint8_t one_click_garrison = 0;
    uint8_t mouse_style = 2;
    uint8_t diplomacy_colours = 0;
    uint8_t screen_state[3] = {};
    uint8_t difficulty_asked = 0;
};

class VOK_Game_Info {
  public:
    enum Load_Status { load_ok = 0, load_missing = 1, load_refused = 2, load_kept_aside = 3 };
    static constexpr int max_persons = 256;
    static constexpr int max_progress = 1024;
    static constexpr int max_scenarios = 4096;
    // The largest file the limits above allow: a body of every person at its largest (fixed fields
    // within 1024 bytes a person), compressed at worst 9 bits a byte. A larger file is refused unread.
    static constexpr int64_t max_person_bytes =
        1024 + static_cast<int64_t>(max_progress) * (255 + 5 * 4 + max_scenarios);
    static constexpr int64_t max_file_bytes = (20 + max_persons * max_person_bytes) * 9 / 8 + 1024;

    // Reads the profile file (Windows-style path); see load_status().
    explicit VOK_Game_Info(const char* file_name);
    // An empty profile that keeps file_name for its saves (tests, fuzzers read with read()).
    VOK_Game_Info();
    // Saves under the stored file name (unless switched off), then frees everything.
    ~VOK_Game_Info();
    VOK_Game_Info(const VOK_Game_Info&) = delete;
    VOK_Game_Info& operator=(const VOK_Game_Info&) = delete;

    // ---- file
    // Reads a profile from an open save stream descriptor (the caller closes it). On any failure the
    // profile is left empty and false is returned.
    bool read(int descriptor);
    // Writes the file whole (temporary file, then renamed); 1 when it was written.
    int save(const char* file_name);
    Load_Status load_status() const { return status; }
    // Why the last read refused its file ("" after a good read).
    const std::string& load_problem() const { return problem; }
    // Whether the destructor saves (the application decides at exit).
    void set_save_on_destroy(int flag) { save_on_destroy = flag; }
    // Saves now what the destructor would save, which then saves nothing: 1 when it was written or
    // nothing was due, 0 when the file could not be written (the old one is kept).
    int save_before_destroy();
    // The file the profile saves to.
    const char* get_file_name() const { return file_name; }
    // True once a person, a progress record or a setting was changed since the load.
    bool is_modified() const { return modified; }

    // ---- persons
    int add_person(const char* name);
    int set_person_name(const char* name);
    // 1 and current = index when index is below the count; otherwise current = -1 and 0.
    int select_person(int index);
    void delete_person(int index);
    int get_person_names(std::vector<std::string>* names, int* current) const;
    int get_current_person_index() const { return current_person; }
    VOK_Person* get_current_person();
    int get_person_count() const { return static_cast<int>(persons.size()); }
    VOK_Person* get_person(int index);
    // The current person's id, or -1 without one.
    int get_person_id() const;

    // ---- campaigns
    // Replaces the campaign list (not owned) and relinks every person's progress.
    void set_campaign_files(const std::vector<const VOK_Campaign_File*>& files);
    int get_campaign_file_count() const { return static_cast<int>(campaigns.size()); }
    const VOK_Campaign_File* get_campaign_file(int i) const {
        return i >= 0 && i < get_campaign_file_count() ? campaigns[static_cast<size_t>(i)] : nullptr;
    }
    int select_campaign(int index);
    int select_scenario(int scenario, int force);
    int get_campaign_names(std::vector<std::string>* names, int* current) const;
    // Names of scenarios 0..highest reached of the current campaign; 0 without a current campaign,
    // -1 without a current person or linked campaign.
    int get_scenario_names(std::vector<std::string>* names, int* current) const;
    int get_current_scenario() const;
    int get_current_campaign() const;
    int get_scenario_count() const;
    int is_scenario_done(int scenario) const;
    // Marks the current scenario done, opens the next, and saves the profile.
    void complete_scenario();
    int get_selected_campaign() const;
    void set_selected_campaign(int number);
    // Fits a progress record to the campaign file of its name (last match wins, case ignored).
    static void link_progress(VOK_Campaign_Progress* progress,
                              const std::vector<const VOK_Campaign_File*>& files);

    // ---- person values
    void set_person_bytes(uint8_t a, uint8_t b, uint8_t c);
    void get_person_bytes(uint8_t* a, uint8_t* b, uint8_t* c) const;
    int get_person_byte() const;
    void set_person_byte(uint8_t value);
    // The interface options of the running game into the current person, and back. Without a current
    // person nothing happens; without the application the defaults of a new person stand.
    void store_interface_options();
    void apply_interface_options();
    static void take_interface_options(VOK_Person* person);
    void store_campaign_difficulty(int value);
    int restore_campaign_difficulty() const;

    char file_name[260] = {};
    int32_t next_person_id = 0;

  private:
    const VOK_Person* current() const;
    void clear();

    int32_t current_person = -1;
    std::vector<std::unique_ptr<VOK_Person>> persons;
    std::vector<const VOK_Campaign_File*> campaigns;
    Load_Status status = load_missing;
    std::string problem;
    int save_on_destroy = 1;
    bool modified = false;
};
