#pragma once
// The game layer's master types: static objects of the game (code 15), the game's units (code 70:
// costs, training, extra projectiles, work overlay, regeneration) and buildings (code 80: construction,
// completion, annexes, salvage and garrison data). Each has the four constructor forms of the engine
// levels and appends its fields to their records.
#include "Engine/data/master_combat_object.h"

class MORAK_Master_Static_Object : public VOK_Master_Static_Object {
  public:
    static constexpr uint8_t code = 15;

    MORAK_Master_Static_Object(const MORAK_Master_Static_Object& source, bool run = true);
    MORAK_Master_Static_Object(VOK_Data_In& in, const VOK_Data_Tables& tables, bool run = true);
    MORAK_Master_Static_Object(VOK_Text_In& in, const VOK_Data_Tables& tables, int16_t id, bool run = true);
    MORAK_Master_Static_Object(VOK_Data_In& in, const VOK_Master_Type_Table& civ_types,
                               const VOK_Data_Tables& tables, bool run = true);
    ~MORAK_Master_Static_Object() override;

    // Never recycled, whatever is_temporary says.
    VOK_Static_Object* make_object(VOK_Player* player, float x, float y, float z) override;
    std::unique_ptr<VOK_Master_Static_Object> duplicate() const override;
};

// One cost entry: the player attribute that pays, the amount, and whether the entry counts.
struct MORAK_Cost {
    int16_t cost_type = -1;
    int16_t cost_amount = 0;
    uint8_t cost_used = 0;
    uint8_t reserved = 0;
};

class MORAK_Master_Combat_Object : public VOK_Master_Combat_Object {
  public:
    static constexpr uint8_t code = 70;

    MORAK_Master_Combat_Object(const MORAK_Master_Combat_Object& source, bool run = true);
    MORAK_Master_Combat_Object(VOK_Data_In& in, const VOK_Data_Tables& tables, bool run = true);
    MORAK_Master_Combat_Object(VOK_Text_In& in, const VOK_Data_Tables& tables, int16_t id, bool run = true);
    MORAK_Master_Combat_Object(VOK_Data_In& in, const VOK_Master_Type_Table& civ_types,
                               const VOK_Data_Tables& tables, bool run = true);
    ~MORAK_Master_Combat_Object() override;

    // overrides
    void upgrade_to(VOK_Master_Static_Object* other) override;
    void set_attribute(float value, uint8_t attribute) override;
    void add_attribute(float value, uint8_t attribute) override;
    void multiply_attribute(float value, uint8_t attribute) override;
    void save_compact(VOK_Data_Out& out) const override;
    void save(VOK_Data_Out& out) const override;
    VOK_Static_Object* make_object(VOK_Player* player, float x, float y, float z) override;
    std::unique_ptr<VOK_Master_Static_Object> duplicate() const override;
    // A new, empty game-layer task list.
    std::unique_ptr<VOK_Task_List> create_task_list() const override;
    bool get_help_figures(VOK_Help_Figures* out) const override;
    // The engine's terrain and ground steps, then the unit's object test; the last argument is the
    // moving-unit mode (1 skips the game's units, 2 only the moving ones). An object found
    // overlapping is reported even where the terrain failed; 9 in the editor when the overlapped
    // unit takes in the chosen type. A point that is not a number answers 7.
    uint8_t can_place(VOK_Player* player, float x, float y, int32_t* blocker_id, uint8_t check_explored,
                      uint8_t check_terrain, uint8_t unused_flag, uint8_t use_clearance,
                      uint8_t force_object_test, uint8_t test_objects, VOK_Static_Object* ignored_object,
                      uint8_t mode) override;

    MORAK_Cost costs[3];
    int16_t train_time = 0; // attribute 101
    int16_t train_location_id = -1;
    uint8_t button_slot = 0;
    int16_t displayed_armor_class3 = 0;
    float game_spare_float_1 = 0.0f;
    float game_spare_float_2 = 0.0f;
    uint8_t game_spare_byte = 0;
    float extra_projectile_base = 0.0f; // attribute 102
    uint8_t extra_projectile_max = 0;   // attribute 107
    float extra_spread_x = 0.0f;
    float extra_spread_y = 0.0f;
    float extra_projectile_spacing = 0.0f;
    int32_t extra_projectile_type_id = -1;
    int32_t work_overlay_sprite_id = -1;
    uint8_t work_overlay_mode = 0;
    uint8_t regenerates = 0;
    // Which repairer type a worker becomes (1: type 156, 2: type 222); not in the data files: 0.
    uint8_t repair_kind = 0;
    VOK_Sprite* garrison_sprite = nullptr;
    // Run-time fields that the records do not carry (copied with the type, never saved): the
    // conversion chance in percent, the not-convertible flag, the paired type's master index (the
    // pair table's partner when read, -1 none), the strike sprite's index in the world's sprite table (-1
    // none) and the transform sprite (none: the standing sprite).
    int16_t conversion_chance = 0;
    uint8_t not_convertible = 0;
    int16_t paired_type = -1;
    int32_t strike_sprite_index = -1;
    VOK_Sprite* transform_sprite = nullptr;

  protected:
    void copy_fields(const MORAK_Master_Combat_Object& source);
    void read_fields(VOK_Data_In& in, const VOK_Data_Tables& tables);
    void read_text_fields(VOK_Text_In& in, const VOK_Data_Tables& tables, int16_t id);
    const VOK_Master_Static_Object* read_compact_fields(VOK_Data_In& in, const VOK_Master_Type_Table& civ);

  private:
    void copy_unit_fields(const MORAK_Master_Combat_Object& source);
    // Applies op (0 set, 1 add, 2 multiply) to every counting cost entry, of one attribute or of any (-1).
    void change_costs(float value, int op, int cost_type);
};

class MORAK_Master_Building_Object : public MORAK_Master_Combat_Object {
  public:
    static constexpr uint8_t code = 80;

    MORAK_Master_Building_Object(const MORAK_Master_Building_Object& source, bool run = true);
    MORAK_Master_Building_Object(VOK_Data_In& in, const VOK_Data_Tables& tables, bool run = true);
    MORAK_Master_Building_Object(VOK_Text_In& in, const VOK_Data_Tables& tables, int16_t id, bool run = true);
    MORAK_Master_Building_Object(VOK_Data_In& in, const VOK_Master_Type_Table& civ_types,
                                 const VOK_Data_Tables& tables, bool run = true);
    ~MORAK_Master_Building_Object() override;

    // overrides
    void upgrade_to(VOK_Master_Static_Object* other) override;
    void set_attribute(float value, uint8_t attribute) override;
    void add_attribute(float value, uint8_t attribute) override;
    void multiply_attribute(float value, uint8_t attribute) override;
    void save_compact(VOK_Data_Out& out) const override;
    void save(VOK_Data_Out& out) const override;
    VOK_Static_Object* make_object(VOK_Player* player, float x, float y, float z) override;
    std::unique_ptr<VOK_Master_Static_Object> duplicate() const override;
    int16_t get_head_building_id() const override { return head_building_id; }
    // A building that also receives the value.
    virtual VOK_Static_Object* make_object_with(VOK_Player* player, float x, float y, float z, int value);
    // placement
    // Classes 34 and 36 take the unit's test; others the unit's terrain test (the last argument as
    // its object flag) and then the building's own object test, which lets moving allies, the
    // owner's farms and building sites of non-allies through.
    uint8_t can_place(VOK_Player* player, float x, float y, int32_t* blocker_id, uint8_t check_explored,
                      uint8_t check_terrain, uint8_t unused_flag, uint8_t use_clearance,
                      uint8_t force_object_test, uint8_t test_objects, VOK_Static_Object* ignored_object,
                      uint8_t last_value) override;
    // Buildings always snap.
    bool clamp_position(float* x, float* y, VOK_Game_World* world, uint8_t snap) override;
    // The standing sprite (frame as varied_frame says) with the raised parts of a completing type,
    // outlined by size_x and size_y.
    void draw_at(const void* colour_table, int screen_x, int screen_y, VOK_Draw_Area* area, int frame,
                 int facet, int outline_flag, int outline_colour, const VOK_Map* map = nullptr) override;
    // 6 when an object stands with its centre inside the footprint at (x, y) (the living units
    // among them are told to leave), else 0.
    int clear_units_from_footprint(VOK_Player* player, float x, float y, VOK_Static_Object* ignored_1,
                                   VOK_Static_Object* ignored_2);

    VOK_Sound* completion_sound = nullptr;
    VOK_Sprite* construction_sprite = nullptr;
    VOK_Sprite* terrain_overlay_sprite = nullptr;
    uint8_t varied_frame = 0;
    int16_t fixed_frame = 0; // attribute 17
    uint8_t dies_on_completion = 0;
    int16_t completion_type_id = -1;
    int16_t completion_effect = -1;
    int16_t building_spare_word = 0;
    int16_t completion_research_id = -1;
    uint8_t building_spare_byte = 0;
    int16_t annex_type_id[4] = {-1, -1, -1, -1};
    float annex_x[4] = {0, 0, 0, 0};
    float annex_y[4] = {0, 0, 0, 0};
    int16_t head_building_id = -1;
    int16_t linked_type_id = -1;
    VOK_Sound* second_sound = nullptr;
    uint8_t garrison_kinds = 0;
    float garrison_heal_rate = 0.0f; // attribute 108
    float building_spare_float = 0.0f;
    int16_t salvage_type_id = -1;
    uint8_t building_spare_bytes[6] = {0, 0, 0, 0, 0, 0};
    // The master index of a type whose cost entries stand for this one's in affordability tests (the
    // building still pays its own); set at run time, not saved, -1 none.
    int16_t cost_carrier = -1;
    // Shown on a finished building of class 18 while it stands on a tile marked for its owner or an
    // ally. Kept in a section of its own in the data file (the world reads and writes it), not in the
    // type's record; none by default.
    VOK_Sprite* marked_overlay_sprite = nullptr;

  protected:
    void copy_fields(const MORAK_Master_Building_Object& source);
    void read_fields(VOK_Data_In& in, const VOK_Data_Tables& tables);
    void read_text_fields(VOK_Text_In& in, const VOK_Data_Tables& tables, int16_t id);
    const VOK_Master_Static_Object* read_compact_fields(VOK_Data_In& in, const VOK_Master_Type_Table& civ);

  private:
    void copy_building_fields(const MORAK_Master_Building_Object& source);
    void tell_to_leave(VOK_Static_Object* unit, int x0, int y0, int x1, int y1);
};
