#pragma once
// The scenario record of a game: names and settings of the 16 scenario players, the description and
// six texts (slot 0 the instructions), three file names and the picture name, the picture, the
// computer players' file names (build list, city plan, rule script) with their embedded contents,
// the AI types, and the timed events. The world owns one: empty for a new game, read from a scenario
// file or a saved game.
//
// Record (save / load, little-endian): version float 1.3; 16 x 256 name bytes; 16 name ids; per
// player active, human, civilization and player type (ints); the one-side-left byte; the timed
// event list; the description (16-bit length without terminator, bytes); 6 text ids; 6 texts
// (16-bit length counting the terminator, 0 none); file names 1..3 and the picture name (16-bit
// length, bytes); the picture record; 48 AI file names (16 build lists, 16 city plans, 16 rule
// scripts); per player the three content sizes and the contents; 16 AI type bytes; the end value
// -99. Loading refuses (failed input) a name longer than 223 bytes or holding a zero byte, a text
// length below 0, a content size beyond the input or 16 MB, and a malformed picture.
#include "Engine/world/scenario_event_list.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VOK_Bitmap;
class VOK_Static_Object;

class VOK_Scenario {
  public:
    static constexpr int player_slots = 16;
    static constexpr int text_slots = 6;
    // Name buffers hold 224 bytes with the terminator.
    static constexpr int max_name = 223;
    static constexpr int32_t max_content = 1 << 24;
    static constexpr float record_version = 1.3f;

    explicit VOK_Scenario(VOK_Game_World* world);
    virtual ~VOK_Scenario();
    VOK_Scenario(const VOK_Scenario&) = delete;
    VOK_Scenario& operator=(const VOK_Scenario&) = delete;

    // The game layer answers the world object of id index - 1; none in the engine.
    virtual VOK_Static_Object* get_object_by_index(int index) {
        (void)index;
        return nullptr;
    }
    // Refreshes the picture ("<picture name>.bmp") and the embedded computer-player files
    // ("<ai_folder><name>.ai", ".cty", ".per") from disk where they can be read (names that are
    // not bare are not looked up), then writes the record.
    virtual void save(VOK_Data_Out& out);
    // The same record without looking at the disk (saved games: every machine writes the same).
    // A game layer appends its own block to both, and marks its records with a later version.
    virtual float written_version() const { return record_version; }
    virtual void write(VOK_Data_Out& out) const;
    // Reads a record into this one after set_defaults; false when the input was refused.
    virtual bool load(VOK_Data_In& in);
    void set_defaults();

    void run_events() { events.run(); }
    int get_flag() const { return end_flag; }

    // texts
    void set_description(const char* text);
    const char* get_description() const { return description.c_str(); }
    const char* get_instructions() const { return get_text(0); }
    void append_description(const char* text);
    void set_text(const char* text, int slot);
    void set_text_string(int id, int slot);
    const char* get_text(int slot) const;
    int get_text_string(int slot) const { return slot >= 0 && slot < text_slots ? text_ids[slot] : -1; }
    void set_player_name(int n, const char* text);
    void set_player_name_string(int n, int id);
    const char* get_player_name(int n) const;
    int get_player_name_string(int n) const { return in_range(n) ? name_ids[n] : -1; }
    void set_file_name(int which, const char* name); // 0..2 file names, 3 the picture name
    const char* get_file_name(int which) const;

    // players
    void set_player_ai_type(int n, uint8_t type);
    uint8_t get_player_ai_type(int n) const { return in_range(n) ? ai_types[n] : 0; }
    // The rule script name; with cut 1 its last four characters (an extension) are cut off.
    void set_player_ai_file(int n, const char* name, int cut);
    void set_player_value_a(int n, int32_t v);
    int32_t get_player_value_a(int n) const { return in_range(n) ? human_values[n] : 0; }
    void set_player_civilization(int n, int32_t v);
    int32_t get_player_civilization(int n) const { return in_range(n) ? civilizations[n] : 0; }
    void set_player_active(int n, int32_t v);
    int32_t get_player_active(int n) const { return in_range(n) ? active_values[n] : 0; }
    void set_player_type(int n, int32_t v);
    // The type 1..5 of players 0..8; 0 otherwise.
    int get_player_type(int n) const;
    int count_active_players() const;
    int count_active_players_of_kind_1() const;

    // Computer-player files: 0 build list, 1 city plan, 2 rule script.
    struct Ai_File {
        std::string name;
        std::vector<uint8_t> contents;
    };
    const Ai_File& ai_file(int n, int kind) const { return ai_files[in_range(n) ? n : 0][kind >= 0 && kind < 3 ? kind : 0]; }
    void set_ai_file_contents(int n, int kind, std::vector<uint8_t> contents);
    void set_ai_file_name(int n, int kind, const char* name);

    // Language texts the defaults name (4014, 4015): the application installs a lookup; without
    // one they are empty.
    // The file a computer player reads scenario player n's build list, city plan or rule script
    // from. In the scenario editor: the stored name. Otherwise, with flag 1 and embedded contents,
    // they are written to "temp_buildlist<n>.tmp", "temp_CityPlan<n>.tmp" or "temp_AiRules<n>.tmp"
    // in the process's private temporary folder and that path is the answer; failing that, when
    // the player's build list name is neither default text (4014, 4015), the file of the type's own
    // name in ai_folder (".ai", ".cty", ".per"); else the stored name. A name that is not bare
    // answers "" (nothing to open). Each keeps its answer until its next call.
    const char* write_build_list_file(int n, int flag) { return write_ai_file(n, 0, flag); }
    const char* write_city_plan_file(int n, int flag) { return write_ai_file(n, 1, flag); }
    const char* write_ai_rules_file(int n, int flag) { return write_ai_file(n, 2, flag); }

    static std::string language_text(int id);
    static inline int (*language_string)(int id, char* buffer, int size) = nullptr;

    VOK_Scenario_Event_List events;
    VOK_Game_World* world = nullptr;
    int end_flag = 1;
    float version = record_version;
    // The folder of the computer players' files (the application's; ends in a separator or is
    // empty) and of the picture.
    std::string ai_folder;
    std::string picture_folder;
    std::unique_ptr<VOK_Bitmap> picture;

  private:
    static bool in_range(int n) { return n >= 0 && n < player_slots; }
    std::string player_names[player_slots];
    int32_t name_ids[player_slots];
    const char* write_ai_file(int n, int kind, int flag);
    std::string ai_file_results[3];
    std::string description;
    std::optional<std::string> texts[text_slots];
    int32_t text_ids[text_slots];
    std::string file_names[4];
    Ai_File ai_files[player_slots][3];
    uint8_t ai_types[player_slots];
    int32_t player_types[player_slots];
    int32_t human_values[player_slots];
    int32_t civilizations[player_slots];
    int32_t active_values[player_slots];
};
