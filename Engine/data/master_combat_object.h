/*
 * Declares three levels of unit master types, each derived from the one before, so a missile type
 * also carries the combat, action and moving data. Each level repeats the same set of members:
 * four constructors for copy, full, text and compact input, protected copy and read helpers, and
 * overrides for attributes, saving, duplication and object creation. Seen through a base pointer,
 * a type reports its level by as_action and as_combat.
 */
#pragma once
// The unit levels of the master types: action (code 40: task list, work rate, drop sites, command
// sounds), combat (code 50: attack and armour lists, ranges, reload, missile and blast data) and
// missile (code 60: flight data of projectiles).
#include "Engine/data/master_moving_object.h"

// Forward declarations are enough here because the header uses these classes only through pointers
// and a unique_ptr return type. Code that destroys the result of create_task_list needs the full
// definition of VOK_Task_List.
class VOK_Task;
class VOK_Task_List;

class VOK_Master_Action_Object : public VOK_Master_Moving_Object {
  public:
    // A static constant cannot be overridden: each derived level hides it with its own value. Code
    // that holds a base pointer must therefore read type_code, not this name.
    static constexpr uint8_t code = 40;

    VOK_Master_Action_Object(const VOK_Master_Action_Object& source, bool run = true);
    VOK_Master_Action_Object(VOK_Data_In& in, const VOK_Data_Tables& tables, bool run = true);
    VOK_Master_Action_Object(VOK_Text_In& in, const VOK_Data_Tables& tables, int16_t id, bool run = true);
    // The compact form needs the table of types as well as the stream, because the stream does not
    // carry every field. The moving level, for instance, takes its sprites and trail data from a
    // source type.
    VOK_Master_Action_Object(VOK_Data_In& in, const VOK_Master_Type_Table& civ_types,
                             const VOK_Data_Tables& tables, bool run = true);
    ~VOK_Master_Action_Object() override;

    // overrides
    void upgrade_to(VOK_Master_Static_Object* other) override;
    void set_attribute(float value, uint8_t attribute) override;
    void add_attribute(float value, uint8_t attribute) override;
    void multiply_attribute(float value, uint8_t attribute) override;
    void save_compact(VOK_Data_Out& out) const override;
    void save(VOK_Data_Out& out) const override;
    VOK_Static_Object* make_object(VOK_Player* player, float x, float y, float z) override;
    // The result is held as a pointer to the lowest base, so its deletion relies on the virtual
    // destructor. The override marks on the destructors make the compiler check that it stays
    // virtual.
    std::unique_ptr<VOK_Master_Static_Object> duplicate() const override;
    void play_command_sound(const VOK_Static_Object* object) override;
    void play_move_sound(const VOK_Static_Object* object) override;
    // Combat and missile types inherit this answer, so a non-null result means this level or a
    // higher one, not exactly code 40.
    const VOK_Master_Action_Object* as_action() const override { return this; }
    // A new, empty task list of the level's class.
    virtual std::unique_ptr<VOK_Task_List> create_task_list() const;

    // tasks
    // The task at that index; none for -1 or past the list.
    VOK_Task* get_task(int index) const;
    // The first task whose id is task_id; none for -1 or when absent.
    VOK_Task* find_task(int task_id) const;

    VOK_Task_List* task_list = nullptr; // the world's list for this id; not owned
    int16_t default_task = -1;
    float search_radius = 0.0f; // attribute 23
    float work_rate = 0.0f;     // attribute 13
    float effective_work_rate = 0.0f;
    int16_t drop_site_1 = -1;
    int16_t drop_site_2 = -1;
    uint8_t task_group = 0;
    VOK_Sound* command_sound = nullptr;
    VOK_Sound* move_sound = nullptr;
    uint8_t action_spare_byte = 0;

  protected:
    // These helpers are not virtual. Each level hides the names below it, so a derived helper has
    // to name the base class to reach the base version; an unqualified call with its own type
    // would call itself without end.
    void copy_fields(const VOK_Master_Action_Object& source);
    void read_fields(VOK_Data_In& in, const VOK_Data_Tables& tables);
    void read_text_fields(VOK_Text_In& in, const VOK_Data_Tables& tables, int16_t id);
    // In the moving level the return value is the source type, which a derived level casts to its
    // own class to copy fields that the compact stream leaves out.
    const VOK_Master_Static_Object* read_compact_fields(VOK_Data_In& in, const VOK_Master_Type_Table& civ);

  private:
    void copy_action_fields(const VOK_Master_Action_Object& source);
    void take_task_list(const VOK_Data_Tables& tables);
};

// One attack or armour entry: an attack class and an amount.
struct VOK_Attack_Entry {
    // By the rule given at get_damage_from, attacks of class 4 amount 6 and class 3 amount 2,
    // against armour of class 4 amount 2 and class 3 amount 5, add up to 4 + 0 = 4.
    int16_t attack_class = 0;
    int16_t amount = 0;
};

class VOK_Master_Combat_Object : public VOK_Master_Action_Object {
  public:
    static constexpr uint8_t code = 50;

    VOK_Master_Combat_Object(const VOK_Master_Combat_Object& source, bool run = true);
    VOK_Master_Combat_Object(VOK_Data_In& in, const VOK_Data_Tables& tables, bool run = true);
    VOK_Master_Combat_Object(VOK_Text_In& in, const VOK_Data_Tables& tables, int16_t id, bool run = true);
    VOK_Master_Combat_Object(VOK_Data_In& in, const VOK_Master_Type_Table& civ_types,
                             const VOK_Data_Tables& tables, bool run = true);
    ~VOK_Master_Combat_Object() override;

    // overrides
    void upgrade_to(VOK_Master_Static_Object* other) override;
    void set_attribute(float value, uint8_t attribute) override;
    void add_attribute(float value, uint8_t attribute) override;
    void multiply_attribute(float value, uint8_t attribute) override;
    void save_compact(VOK_Data_Out& out) const override;
    void save(VOK_Data_Out& out) const override;
    VOK_Static_Object* make_object(VOK_Player* player, float x, float y, float z) override;
    std::unique_ptr<VOK_Master_Static_Object> duplicate() const override;
    // The armour rule: per attacker entry, amount minus this type's armour of that class when positive;
    // the sum raised to 1.
    int get_damage_from(const VOK_Master_Static_Object* attacker) const override;
    const VOK_Master_Combat_Object* as_combat() const override { return this; }
    // The attack sprite by the culture rule, buildings included.
    virtual VOK_Sprite* get_attack_sprite(const VOK_Static_Object* object) const;

    VOK_Sprite* attack_sprite = nullptr;
    // Attribute calls carry a float while this field is an int16_t. A plain conversion cuts off
    // the fraction, so 2.7 would become 2, and a value outside the int16_t range has no defined
    // result.
    int16_t default_armor = 0; // attribute 15
    std::vector<VOK_Attack_Entry> armors;
    std::vector<VOK_Attack_Entry> attacks;
    int16_t terrain_damage_table = -1; // attribute 18
    float max_range = 0.0f;            // attribute 12
    float blast_radius = 0.0f;         // attribute 22
    uint8_t blast_level = 0;
    float reload_time = 0.0f;     // attribute 10
    int16_t missile_type_id = -1; // attribute 16
    int16_t accuracy_percent = 0; // attribute 11
    uint8_t combat_spare_byte = 0;
    int16_t release_frame = 0;
    float launch_offset_side = 0.0f;
    float launch_offset_forward = 0.0f;
    float launch_offset_height = 0.0f;
    float min_range = 0.0f; // attribute 20
    // The displayed values are members of their own, apart from the armour and attack lists,
    // max_range and reload_time. Writing one does not change the other.
    int16_t displayed_armor = 0;
    int16_t displayed_attack = 0;
    float displayed_range = 0.0f;
    float displayed_reload = 0.0f;
    float miss_dispersion = 0.0f;

    // The size is narrowed to 16 bits, so the count is exact only up to 32767 entries.
    int16_t armor_count() const { return static_cast<int16_t>(armors.size()); }
    int16_t attack_count() const { return static_cast<int16_t>(attacks.size()); }

  protected:
    void copy_fields(const VOK_Master_Combat_Object& source);
    void read_fields(VOK_Data_In& in, const VOK_Data_Tables& tables);
    void read_text_fields(VOK_Text_In& in, const VOK_Data_Tables& tables, int16_t id);
    const VOK_Master_Static_Object* read_compact_fields(VOK_Data_In& in, const VOK_Master_Type_Table& civ);

  private:
    void copy_combat_fields(const VOK_Master_Combat_Object& source, bool lists);
};

class VOK_Master_Missile_Object : public VOK_Master_Combat_Object {
  public:
    static constexpr uint8_t code = 60;

    VOK_Master_Missile_Object(const VOK_Master_Missile_Object& source, bool run = true);
    VOK_Master_Missile_Object(VOK_Data_In& in, const VOK_Data_Tables& tables, bool run = true);
    // Text form: the type is temporary.
    VOK_Master_Missile_Object(VOK_Text_In& in, const VOK_Data_Tables& tables, int16_t id, bool run = true);
    VOK_Master_Missile_Object(VOK_Data_In& in, const VOK_Master_Type_Table& civ_types,
                              const VOK_Data_Tables& tables, bool run = true);
    ~VOK_Master_Missile_Object() override;

    // This level does not override get_damage_from, get_attack_sprite or as_combat, so a missile
    // type uses the combat versions.
    void upgrade_to(VOK_Master_Static_Object* other) override;
    void set_attribute(float value, uint8_t attribute) override;
    void add_attribute(float value, uint8_t attribute) override;
    void multiply_attribute(float value, uint8_t attribute) override;
    void save_compact(VOK_Data_Out& out) const override;
    void save(VOK_Data_Out& out) const override;
    VOK_Static_Object* make_object(VOK_Player* player, float x, float y, float z) override;
    // Needed at this level too: the inherited version knows nothing of the flight fields declared
    // below.
    std::unique_ptr<VOK_Master_Static_Object> duplicate() const override;

    uint8_t flight_mode = 0;
    uint8_t leads_target = 0; // attribute 19
    uint8_t hit_mode = 0;
    uint8_t after_hit_mode = 0;
    uint8_t missile_spare_byte = 0;
    float arc_factor = 0.0f;

  protected:
    void copy_fields(const VOK_Master_Missile_Object& source);
    void read_fields(VOK_Data_In& in, const VOK_Data_Tables& tables);
    void read_text_fields(VOK_Text_In& in, const VOK_Data_Tables& tables, int16_t id);
    const VOK_Master_Static_Object* read_compact_fields(VOK_Data_In& in, const VOK_Master_Type_Table& civ);
};
