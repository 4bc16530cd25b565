#pragma once
// The master (prototype) object type of the static level, base of every master type. A civilization
// holds one table of them by type id, each player a copy; world objects read their constants here.
//
// Every level has the same four constructor forms: copy, data file, development text and saved game
// (the compact per-player state laid over the civilization's type at base_id). A level's record is its
// base's record with its own fields appended; writers write what readers read, in the same order.
// Binary readers check every id and count against the tables and the input and report a refusal
// through the input's fail(); text readers through the text input's. Callers test the flag once after
// the record and drop the type when it is set.
//
// Sprites and sounds are references into the world's tables (16-bit ids in both file forms, -1 none).
#include "Engine/data/data_tables.h"
#include "Engine/panels/help_figures.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VOK_Data_In;
class VOK_Data_Out;

class VOK_Text_In;
class VOK_Game_World;
class VOK_Player;
class VOK_Static_Object;
class VOK_Draw_Area;
class VOK_Map;
class VOK_Civilization;
class VOK_Master_Static_Object;
class VOK_Master_Moving_Object;
class VOK_Master_Action_Object;
class VOK_Master_Combat_Object;

using VOK_Master_Type_Table = VOK_Id_Table<VOK_Master_Static_Object>;

// One damage sprite entry: shown while the object's damage reaches the percent.
struct VOK_Damage_Sprite {
    VOK_Sprite* sprite = nullptr;
    uint8_t damage_percent = 0;
    uint8_t apply_mode = 0; // 0 overlay at the object, 1 at a random footprint point, 2 replaces the sprite
};

class VOK_Master_Static_Object {
  public:
    static constexpr uint8_t code = 10;
    static constexpr float largest_float = 3.4028235e38f;

    // construction
    // A blank type (tools and tests build types field by field).
    VOK_Master_Static_Object() = default;
    // Copy form: every field of the source, owned parts deep-copied; the three ids become the source's id.
    VOK_Master_Static_Object(const VOK_Master_Static_Object& source, bool run = true);
    // Data-file form: the record behind the type code (the civilization's factory read the code).
    VOK_Master_Static_Object(VOK_Data_In& in, const VOK_Data_Tables& tables, bool run = true);
    // Text form: one row of the master type table; the three ids become id.
    VOK_Master_Static_Object(VOK_Text_In& in, const VOK_Data_Tables& tables, int16_t id, bool run = true);
    // Saved-game form: the compact record laid over a copy of civ_types' type at base_id.
    VOK_Master_Static_Object(VOK_Data_In& in, const VOK_Master_Type_Table& civ_types,
                             const VOK_Data_Tables& tables, bool run = true);
    virtual ~VOK_Master_Static_Object();
    VOK_Master_Static_Object& operator=(const VOK_Master_Static_Object&) = delete;

    // virtual operations
    virtual bool needs_ai_clearance() const;
    // The type as a moving type, or none: cheaper than a cast in the units' per-step work.
    virtual const VOK_Master_Moving_Object* as_moving() const { return nullptr; }
    // The type as its acting or fighting level; none below those levels.
    virtual const VOK_Master_Action_Object* as_action() const { return nullptr; }
    virtual const VOK_Master_Combat_Object* as_combat() const { return nullptr; }
    // Fills the help figures; false for every type but the game's units and buildings.
    virtual bool get_help_figures(VOK_Help_Figures* out) const {
        (void)out;
        return false;
    }
    // The type id of the building this type belongs to, -1 none; only the game's buildings name one.
    virtual int16_t get_head_building_id() const { return -1; }
    virtual VOK_Sprite* get_standing_sprite(const VOK_Static_Object* object) const;
    virtual VOK_Sprite* get_standing_sprite_2(const VOK_Static_Object* object) const;
    virtual VOK_Sprite* get_dying_sprite(const VOK_Static_Object* object) const;
    virtual VOK_Sprite* get_decay_sprite(const VOK_Static_Object* object) const;
    // Takes over other's data under this type's identity; other leaves the editor lists and points here.
    virtual void upgrade_to(VOK_Master_Static_Object* other);
    virtual void set_attribute(float value, uint8_t attribute);
    virtual void add_attribute(float value, uint8_t attribute);
    virtual void multiply_attribute(float value, uint8_t attribute);
    virtual void save_compact(VOK_Data_Out& out) const;
    virtual void save(VOK_Data_Out& out) const;
    // A new world object of the type, a recycled one for temporary types; none on failure.
    virtual VOK_Static_Object* make_object(VOK_Player* player, float x, float y, float z);
    virtual std::unique_ptr<VOK_Master_Static_Object> duplicate() const;
    // Placement test: 0 may stand; 1 wrong terrain; 2 restricted terrain; 3 unsuitable elevation;
    // 5 not explored; 6 blocked by an object; 7 outside the map; 9 (units, editor) taken in.
    virtual uint8_t can_place(VOK_Player* player, float x, float y, int32_t* blocker_id,
                              uint8_t check_explored, uint8_t check_terrain, uint8_t unused_flag,
                              uint8_t use_clearance, uint8_t force_object_test, uint8_t test_objects,
                              VOK_Static_Object* ignored_object, uint8_t last_value);
    // Keeps the footprint inside the world's map (none: no clamp) and, with snap, moves x and y to a
    // tile centre (fractional half extent) or the nearest tile corner. Always true.
    virtual bool clamp_position(float* x, float* y, VOK_Game_World* world, uint8_t snap);
    virtual int get_damage_from(const VOK_Master_Static_Object* attacker) const;
    virtual void play_command_sound(const VOK_Static_Object* object);
    virtual void play_move_sound(const VOK_Static_Object* object);
    // The type as the player places it: its standing sprite at the screen point (draw level 10) and,
    // with the outline flag, its outline (+-outline_x, +-outline_y) as two closed polygons at level 11
    // in the draw list of shape_draw_options: a shadow in colour 0 one pixel right and down, then the
    // outline in its colour. The map gives the tile geometry (none: 64 x 32 tiles).
    virtual void draw_at(const void* colour_table, int screen_x, int screen_y, VOK_Draw_Area* area, int frame,
                         int facet, int outline_flag, int outline_colour, const VOK_Map* map = nullptr);
    // The screen offsets of the footprint's corners at (x, y), for outlining the type at a point:
    // (+,+), (-,+), (-,-), (+,-) half extents around the point's fraction, as x, y pairs. True.
    bool get_footprint_screen_corners(const VOK_Map* map, float x, float y, int32_t points[8]) const;
    virtual float get_speed(int terrain = -1) const;
    virtual float get_acceleration() const;
    virtual float get_deceleration() const;
    virtual float get_turn_radius() const;
    virtual float get_turn_reference_speed() const;
    virtual bool init_turning();
    virtual bool set_turn_radius(float radius, float reference_speed);
    virtual float get_turn_rate() const;
    virtual float get_full_turn_rate() const;
    virtual void set_full_turn_time(float seconds);

    // queries
    bool is_in_category(int category) const;
    bool is_for_civ(int civilization) const;
    int get_civ() const { return static_cast<int>((abilities >> 8) & 0xFF); }
    // Language strings by graphics set 0..7; a negative set takes the standing sprite's name's last
    // digit (set 0 when the type has no named standing sprite).
    int32_t get_name_string_id(int set) const;
    int32_t get_creation_string_id(int set) const;
    int32_t get_help_string_id() const { return help_string_id; }
    int32_t get_help_page_id() const { return help_page_id; }
    // Stores value unless disable_lock is set; returns the value stored, or the lock.
    uint8_t set_enabled(uint8_t value);

    // The game's grouping of object classes for the editor's category test (installed by the game
    // layer); without it only category 0 matches.
    static int (*unit_class_group)(int object_class);
    // Which bytes carry the flag byte (bit 0 enterable, bit 5 healable kind) and the special-target
    // byte that the task lookups and object rules read.
    uint8_t flag_byte() const { return placement_byte; }
    uint8_t special_target_byte() const { return spare_byte_2; }
    // The language-string set of a sprite name: its last character minus '1', 0 without a name.
    static int sprite_graphics_set(const VOK_Sprite* sprite);

    // fields, in declared order
    uint8_t type_code = code;
    std::optional<std::string> name;
    std::optional<std::string> second_name;
    int16_t unit_line = 0;
    uint8_t spare_byte = 0;
    int16_t name_string_id = 0;
    int16_t creation_string_id = 0;
    int16_t id = -1;
    int16_t base_id = -1;
    int16_t current_id = -1;
    int16_t object_class = 0;
    VOK_Sprite* standing_sprite = nullptr;
    VOK_Sprite* standing_sprite_2 = nullptr;
    VOK_Sprite* dying_sprite = nullptr;
    VOK_Sprite* decay_sprite = nullptr;
    uint8_t has_decay_stage = 0;
    int16_t hit_points = 0;
    float line_of_sight = 0.0f;
    uint8_t garrison_capacity = 0;
    float size_x = 0.0f;
    float size_y = 0.0f;
    float size_z = 0.0f;
    VOK_Sound* selection_sound = nullptr;
    VOK_Sound* creation_sound = nullptr;
    VOK_Sound* dying_sound = nullptr;
    VOK_Sound* damage_sound = nullptr;
    int16_t dead_type_id = -1;
    uint8_t placement_byte = 0;
    uint8_t air_mode = 0;
    int16_t icon_id = -1;
    uint8_t hidden_in_editor = 0;
    int16_t spare_word_2 = 0;
    uint8_t enabled = 0;
    uint8_t disable_lock = 0;
    int16_t side_terrain_1 = -1;
    int16_t side_terrain_2 = -1;
    int16_t centre_terrain_1 = -1;
    int16_t centre_terrain_2 = -1;
    float clearance_x = 0.0f;
    float clearance_y = 0.0f;
    uint8_t hill_mode = 0;
    uint8_t visible_in_fog = 0;
    int16_t terrain_restriction = 0;
    uint8_t obstruction_layer = 0;
    int16_t storage_type[3] = {-1, -1, -1};
    float storage_amount[3] = {0.0f, 0.0f, 0.0f};
    int16_t resource_capacity = 0;
    float resource_decay = 0.0f;
    float spare_float = 0.0f;
    uint8_t storage_mode[3] = {0, 0, 0};
    uint8_t blast_defence_level = 0;
    uint8_t object_group = 0;
    uint8_t selection_level = 0;
    uint8_t minimap_mode = 0;
    uint8_t interface_kind = 0;
    uint8_t minimap_color = 0;
    uint8_t spare_byte_2 = 0; // read as the special-target byte (special_target_byte)
    uint8_t spare_byte_3 = 0;
    std::vector<VOK_Damage_Sprite> damage_sprites; // damage_sprite_count entries
    uint8_t draw_flags = 0;
    uint8_t obstruction_kind = 0;
    uint8_t obstruction_class = 0;
    uint32_t abilities = 0;
    int32_t help_string_id = 0;
    int32_t help_page_id = 0;
    int32_t hotkey_id = 0;
    uint8_t is_temporary = 0;
    uint8_t track_visibility = 0;
    uint8_t fog_copy_mode = 0;
    uint8_t visible_list_index = 0;
    uint8_t selection_flags = 0;
    uint8_t editor_highlight_colour = 0;
    float outline_x = 0.0f;
    float outline_y = 0.0f;
    float outline_z = 0.0f;

    uint8_t damage_sprite_count() const { return static_cast<uint8_t>(damage_sprites.size()); }

  protected:
    // Records the outline polygon of half extents (ex, ey) about the screen point, shadow first.
    void record_outline(int screen_x, int screen_y, float ex, float ey, int colour, const VOK_Map* map) const;
    // Each level's steps, run by the most derived constructor with its run flag set; each calls its
    // base's step first, so the levels are read and copied from the static level upward.
    // Every field of the level but the type code (the ids too); owned parts deep-copied.
    void copy_fields(const VOK_Master_Static_Object& source);
    void read_fields(VOK_Data_In& in, const VOK_Data_Tables& tables);
    void read_text_fields(VOK_Text_In& in, const VOK_Data_Tables& tables, int16_t id);
    // Reads the four ids, copies the rest from the civilization's type and reads the compact fields;
    // returns that civilization type (none when the table has none at base_id).
    const VOK_Master_Static_Object* read_compact_fields(VOK_Data_In& in,
                                                        const VOK_Master_Type_Table& civ_types);
    // The sprite of the culture an object carries, by the rule every sprite getter shares.
    // The civilization of the culture in the object's own world (never another world's); none
    // without a world or outside its table.
    static const VOK_Civilization* culture_civilization(const VOK_Static_Object* object, int culture);
    VOK_Sprite* culture_sprite(const VOK_Static_Object* object, VOK_Sprite* own,
                               VOK_Sprite* VOK_Master_Static_Object::*field, bool building_exception) const;
    // The civilization type that a compact record at base_id is laid over, or none.
    static const VOK_Master_Static_Object* civ_type_at(const VOK_Master_Type_Table& civ_types,
                                                       int16_t base_id);
};

// Reads a sprite or sound id and resolves it through a table; an id past the table fails the input.
VOK_Sprite* vok_read_sprite_ref(VOK_Data_In& in, const VOK_Sprite_Table& sprites);
VOK_Sound* vok_read_sound_ref(VOK_Data_In& in, const VOK_Sound_Table& sounds);
int16_t vok_sprite_id(const VOK_Sprite* sprite);
int16_t vok_sound_id(const VOK_Sound* sound);
