#pragma once
// The game's own object levels above the engine's fighting level: the units (type code 70) and the
// buildings (80). Both fight, move and act as the engine's combat objects do and save the combat
// object's record under their own type code, so a saved game brings them back as the same classes
// (the game's world makes them for the object lists' loaders).
//
// A unit keeps books in its owner's attributes: 37 civilians and 40 soldiers alive; 98 and 164 the
// counting costs of its birth (98 and 164 lose them at its death, never below 0); kills: the
// attacker's 20 (kills), 68 + victim's number (kills of that player), 170 (value killed) and
// 109 + victim's number (value killed of that player); the victim's 154 (losses), 135 + attacker's
// number (losses to that player, attackers 1 to 8) and 152 (value lost). Nature's losses count
// nowhere.
//
// Unit record after the combat record (saved games of sub-version 1.5 on; earlier files hold none):
// volley shots (u8), idle overlay shown (u8), private master flag (u8), the private master type
// (its full record, type code first: 70 or 80) when the flag is 1, six resource stocks (i16),
// attribute 65 x 1000 (i16), garrison countdown (i32), freeze count (i32), contents load (u8),
// unit AI flag (i32), the unit AI's record when the flag is 1, remembered level (u8), target id
// (i32), x, y (f32), action target id, target class, activity (i32), regeneration time (f32),
// builders and healers working (u8 each): 61 bytes without a private master or a unit AI.
//
// The buildings (code 80) derive from the units: morak_building.h.
#include "Engine/objects/combat_object.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class VOK_Data_In;
class VOK_Data_Out;
class VOK_Game_World;
class MORAK_Master_Building_Object;
class MORAK_Master_Combat_Object;
class VOK_Map;
class VOK_Task;

class MORAK_Combat_Object : public VOK_Combat_Object {
  public:
    // The carried kind that marks a captor holding its captive inside (the capture-carry action).
    static constexpr int16_t captive_kind = 57;
    // The saved game sub-version from which a unit's record carries the game-layer part (and its
    // unit AI inline); earlier files hold the engine record alone.
    static constexpr float record_sub_version = 1.5f;
    // The game-layer part's bytes without a private master type or a unit AI.
    static constexpr size_t min_record_size = 61;

    // A new unit of the master type; with run set, setup.
    MORAK_Combat_Object(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z,
                        int run);
    explicit MORAK_Combat_Object(VOK_Game_World* world);
    ~MORAK_Combat_Object() override;

    // creation, save and load
    // Books the unit in its owner's attributes: civilian (37) or military (40) count, the cost
    // paid at birth (98 and 164), attribute 65 x 1000; nature's units that are not resources or
    // decorations join the first player who sees them.
    virtual void setup(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z);
    void save(VOK_Data_Out& out) const override;
    // Refuses flags other than 0 and 1, a private master that is not of code 70 or 80 or whose id
    // the owner lacks, a unit AI for a class that gets none, and floats that are not finite.
    int load(VOK_Data_In& in, VOK_Game_World* world) override;
    void relink_after_load() override;
    bool saves_unit_ai_in_record() const override { return true; }

    // the tick
    int update() override;
    void set_state(uint8_t new_state) override;
    // A real change of sprite takes the idle overlay off and keeps the facet.
    void set_sprite(VOK_Sprite* new_sprite) override;
    void start_dying() override;
    void take_damage(int count, const VOK_Attack_Pair* pairs, float multiplier, VOK_Player* attacker,
                     VOK_Static_Object* source, int flag) override;
    void change_owner(VOK_Player* new_owner) override;
    void change_master(VOK_Master_Static_Object* new_master) override;
    void upgrade_master(VOK_Master_Static_Object* new_master) override;
    void set_attribute(float value, uint8_t attribute) override;
    void add_attribute(float value, uint8_t attribute) override;
    void multiply_attribute(float value, uint8_t attribute) override;
    void make_action_list() override;

    // hit points: paid repair and healing answer 2 when the payer cannot pay (nothing added)
    bool add_hit_points(float amount) override;
    // 1 when full, 2 when not paid, else 0.
    int add_hit_points_paid(float amount);
    virtual int apply_heal_amount(float amount, VOK_Player* payer);
    bool can_afford_repair() const;

    // containers
    bool can_hold(const VOK_Static_Object* candidate) const override;
    void enter(VOK_Static_Object* new_container, int force) override;
    void leave_container() override;
    void add_content(VOK_Static_Object* object) override;
    void remove_content(VOK_Static_Object* object) override;
    int get_contents_count() const override;
    int accepts_units_of_type(VOK_Static_Object* object, VOK_Player* player, int type_index,
                              int allied) override;
    // A player's stance towards the owner changed (0 allied): that player's units leave.
    virtual void on_diplomacy_changed(int player_number, int stance);

    // what the engine's actions ask
    float max_speed() const override;
    bool works_without_resource(int master_id) const override;
    bool needs_reachable_drop_site() const override;
    virtual bool keeps_resource_when_killed_by(int attacker_class) const;

    // the game layer's own operations
    virtual void retire();
    virtual void note_event() {}
    virtual void create_unit_ai();
    virtual void freeze() { ++freeze_count; }
    virtual int unfreeze();
    virtual int32_t get_freeze_count() const { return freeze_count; }
    // 1 when the object has (or now has) its own copy of its master type; 0 when the copy failed.
    int make_private_master();
    bool has_private_master_copy() const { return has_private_master != 0; }
    // The attack a garrisoned unit lends its container's volley (0 for units that do not shoot).
    float get_attack_strength() const;
    void add_bonus_from_group();
    void remove_bonus_from_group();

    // orders and attacks (morak_combat_orders.cpp)
    // The game's orders at an object: 1 when the action runs (a new one, or the running one of that
    // type took the target), 0 when refused (no such object, the unit itself, no task, or an action
    // this build cannot make yet). Without force a running action of that type on that target stays.
    int do_gather(int32_t target_id, int force) override;
    int do_convert(int32_t target_id, int force) override;
    int do_heal(int32_t target_id, int force) override;
    int do_repair(int32_t target_id, int force) override;
    int do_build(int32_t target_id, int force) override;
    int do_take_over(int32_t target_id, int force) override;
    int order_149(int32_t target_id, int force);
    int order_attack(int32_t target_id, int force) override;
    int order_move_to_point(float at_x, float at_y, float at_z, float range, int walk, int force) override;
    int order_move_next_to(int32_t target_id, int force) override;
    int order_enter(int32_t target_id, int force) override;
    int order_move(VOK_Static_Object* target, float to_x, float to_y, float to_z) override;
    void act_on(VOK_Static_Object* target, float at_x, float at_y, float at_z, int flag, float value,
                int filter) override;
    void notify_order(int16_t action_type, VOK_Static_Object* target, float at_x, float at_y,
                      float at_z) override;
    int order_repair(VOK_Static_Object* target);
    int order_class_50(VOK_Static_Object* target);
    // Puts the task's action at the target: the head action takes the new target when it runs the
    // task, else a new action does. The unit AI then holds the order and activity when that action is
    // of the given type (none otherwise), and the target. 0 when no action took the target.
    int order_task_at(VOK_Task* task, VOK_Static_Object* target, int action_type, int ai_order, int ai_activity);
    // 0 when a task of type 135 on class 58 was taken (mode 2 only), else the number of tasks.
    int order_with_target(VOK_Static_Object* target, int mode);
    // The enter command's order: the unit walks into its owner's nearest command centre and becomes
    // master type new_type there (action 134); 0 for a type the owner lacks.
    int order_134(int32_t new_type);
    // 1 when the task was remembered now, 0 when one was remembered already (its level may rise).
    int remember_task(uint8_t level);
    void resume_remembered_task();
    // The head action's type, item and progress (item -1, progress 0 unless the action reports them);
    // 1 for the types that report progress (train, research, housing, transform, deploy).
    using VOK_Static_Object::get_work_progress;
    int get_work_progress(int16_t* action_type, int16_t* item, int16_t* progress, uint8_t* flag) const;
    void get_armor_values(int* armor, int* displayed) const override;
    void get_armor_values_kind3(int* armor, int* displayed) const;
    // Volleys: several projectiles per launch, scattered; the engine's own missile is the first.
    bool attack_point(float at_x, float at_y, float at_z, VOK_Static_Object* source) override;
    bool attack_object(VOK_Static_Object* target, VOK_Static_Object* source) override;
    bool hit(VOK_Static_Object* target, VOK_Static_Object* source, float at_x, float at_y, float at_z,
             float multiplier) override;
    // The game's blast: a wider square, allies spared by ranged blasts, annexes never hit.
    bool blast_damage(float at_x, float at_y, float at_z, VOK_Static_Object* source, VOK_Static_Object* excluded,
                      VOK_Static_Object* target) override;
    // Higher ground 1.25, lower 0.75, else 1.0 (a charge doubles it).
    float attack_multiplier(const VOK_Static_Object* target);
    bool find_blocker_in_area(const VOK_Static_Object* target) const;
    int find_blocker_on_tile(const VOK_Static_Object* target, int column, int row, float from_x, float from_y,
                             float to_x, float to_y, const VOK_Map* map, const VOK_Static_Object* excluded,
                             float* angle, int* count) const;
    // 0 when a blast weapon's target stands by a live unit or building of the owner or its allies.
    int blast_spares_allies(const VOK_Static_Object* target) const override;
    static int resource_stock_slot(int resource_attribute);
    // One scattered projectile of the volley toward the aim point; always 1 (the launch is reported).
    int spawn_projectile(float aim_x, float aim_y, float aim_z, VOK_Static_Object* source, float scatter_x,
                         float scatter_y, float scatter_z, VOK_Static_Object* target);

    // fields, in record order
    int16_t resource_stock[6] = {0, 0, 0, 0, 0, 0};
    int16_t owner_attr65_ms = 0;
    int32_t garrison_countdown = 0;
    uint8_t contents_load = 0;
    uint8_t remembered_level = 0;
    int32_t remembered_target_id = -1;
    int32_t remembered_target_class = -1;
    int32_t remembered_activity = -1;
    int32_t remembered_action_target_id = -1;
    float remembered_x = -1.0f, remembered_y = -1.0f;
    uint8_t builders_working = 0;
    uint8_t healers_working = 0;
    uint8_t has_private_master = 0;
    float projectile_count = 0.0f; // not saved: rebuilt from the master and the contents
    uint8_t volley_shots_fired = 0;
    uint8_t idle_overlay_shown = 0;
    int32_t freeze_count = 0;
    uint8_t retired = 0;
    float regeneration_time = 0.0f;

  protected:
    const MORAK_Master_Combat_Object* unit_master() const;
    // The sum of the counting cost entries whose resource is 0 or above.
    float cost_sum() const;
    // Drops the private master copy, putting back the owner's type of the same id.
    void drop_private_master();
    // Puts the contents down around the object (class-53 carriers).
    void drop_contents_in_ring();
    // A captor (carried kind 57) puts what it holds down around itself and no longer carries; its
    // captive, a kaldrite among them, must not go with the captor's body or to the captor's new owner.
    void put_down_captive();
    void drop_contents_around(bool kill_unplaced);
    // Moves a class-21 object that would die to the nearest tile it may stand on and walk off from,
    // and gives it to nature.
    void relocate_to_nature();
    // The master's idle overlay sprite; none without one.
    VOK_Sprite* idle_overlay_sprite() const;
    // Whether a held unit's relink is re-entering this object just now.
    bool is_relinking() const { return relinking_; }
    // The game's order of one action type at an object (the do_* orders share it).
    int start_order(int16_t action_type, int32_t target_id, int force,
                    std::unique_ptr<VOK_Action> (*make)(VOK_Static_Object*, VOK_Task*, VOK_Static_Object*));
    // Replaces every action with a transform (124), a deploy (125) where the unit stands toward the
    // target, or a charge (133) at the target; 1 when the action was set.
    virtual int start_change_action(int16_t action_type, VOK_Static_Object* target);
    // The head action's type, -1 without one.
    int head_type() const;

    // The game-layer views of master (its unit and building levels), worked out again only when
    // master changes: the casts are a measurable share of an idle building's tick.
    const MORAK_Master_Building_Object* master_as_building() const;

  private:
    void refresh_master_casts() const;
    // Forgets the kept views: a dropped private copy's address may come back for another master.
    void forget_master_casts() { cast_master_ = nullptr; }

    std::unique_ptr<VOK_Master_Static_Object> private_master_;
    // Set while relink re-enters the container: the saved load and sprite stand as saved.
    bool relinking_ = false;
    mutable const VOK_Master_Static_Object* cast_master_ = nullptr;
    mutable const MORAK_Master_Combat_Object* cast_unit_master_ = nullptr;
    mutable const MORAK_Master_Building_Object* cast_building_master_ = nullptr;
};

// Makes and reads a saved object of the game's own type codes (70 and 80) and enters it in its
// lists; none for other codes or a refused record.
VOK_Static_Object* morak_load_object(int type_code, VOK_Data_In& in, VOK_Game_World* world);

#include "Game/units/morak_building.h"
