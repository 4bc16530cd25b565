#pragma once
// The level of the object chain that fights (type code 50): units, buildings that shoot and the
// projectiles. It hits directly or through a missile, deals area damage around a point (allies and
// its own units too), takes damage through armour per attack class, a terrain factor and the shield
// pool, paces its attacks with the reload timer, tracks which players see it (the tile object index
// holds an entry for it per player that does) and gives its unit AI its turn.
//
// Damage of an attack list on this object: per attack entry, (amount - armour of that class, else the
// default armour) x terrain factor x multiplier, added when positive; a total below 1 is 1, and no
// attack entries deal 0. The terrain factor is the row terrain_damage_table of the world's terrain
// tables at the object's tile, never below 1 (1 off the map or outside the tables).
//
// Area damage around (x, y) with radius r: the tiles from trunc(x - r) - 2 to trunc(x + r) + 2 (and
// so for y; clamped to the map, upper bounds exclusive), row by row, each tile's objects in its list's
// order; an object other than the attacker and the excluded one whose blast defence level is at least
// the attacker's blast level is in the blast when its edge distance d (per axis the centre distance
// less the object's size there, at least 0) has dx^2 + dy^2 < r^2. Each one in the blast draws one
// random value in that order and is hit when value x 100 / 32767 is not above the accuracy.
//
// Saved block (14 bytes after the action record): three reserved bytes, reload timer (f32), capture
// mode (u8), footprint index (u8), index size (u8), shot count (i32). Loading refuses a timer that is
// not finite and a footprint index the map has not registered. The seen mask and the index entries
// are not saved: the first update rebuilds them.
#include "Engine/map/tile_object_index.h"
#include "Engine/objects/action_object.h"

#include <cstdint>
#include <memory>

class VOK_Master_Combat_Object;
class VOK_Missile_Object;

class VOK_Combat_Object : public VOK_Action_Object {
  public:
    VOK_Combat_Object(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z,
                      int run);
    explicit VOK_Combat_Object(VOK_Game_World* world);
    ~VOK_Combat_Object() override;

    int setup_combat_level(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z);

    // overrides of the lower levels
    bool is_cloaked_from(int player_number) const override;
    void recycle_in(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z) override;
    int update() override;
    void save(VOK_Data_Out& out) const override;
    int load(VOK_Data_In& in, VOK_Game_World* world) override;
    float set_position(float new_x, float new_y, float new_z) override;
    void change_master(VOK_Master_Static_Object* new_master) override;
    void upgrade_master(VOK_Master_Static_Object* new_master) override;
    void take_damage(int count, const VOK_Attack_Pair* pairs, float multiplier, VOK_Player* attacker,
                     VOK_Static_Object* source, int flag) override;
    float damage_amount(int count, const VOK_Attack_Pair* pairs, float multiplier, VOK_Player* attacker,
                        VOK_Static_Object* source) override;
    void stop() override;
    void resume(VOK_Static_Object* actor) override;
    void enter(VOK_Static_Object* new_container, int force) override;
    void notify(int32_t from_id, int32_t to_id, int32_t message, int32_t value1, int32_t value2,
                int32_t value3) override;
    VOK_Index_Entry** get_index_entries() override { return index_entries; }
    uint32_t get_seen_mask() const override { return seen_mask; }
    int get_footprint_index() const override { return footprint_index; }
    // A unit on the map, not inside another and not kept filed by a visibility list, takes the mask
    // its place is seen by now. The seen masks are not saved: the world settles every one as each
    // step ends and again after a load, so the searches of the next step find the same objects in
    // a loaded game as in the game that saved it.
    void settle_seen_mask(bool joins) override;

    // Orders. Without force an order the current action already carries out stands unchanged (1);
    // otherwise the current action may take the new target itself, or a new action replaces the list
    // (cleared only once the new action exists). 0 when nothing could be started: an unknown id, a
    // point that is not finite, the unit itself, or no task of its type for an enter. A work order
    // takes the master's work task (type 5) for the target: none, none made. An attack is made with
    // the master's ranges, missile type and release frame; a class-58 unit first becomes the owner's
    // type 83 (task group 1) or 293, when the owner has it. Unload orders are never kept: the current
    // unload takes the new point, or a new one replaces the list.
    virtual int order_attack(int32_t target_id, int force);
    virtual int order_attack_point(float at_x, float at_y, float at_z, int force);
    virtual int order_move_to_point(float at_x, float at_y, float at_z, float range, int walk, int force);
    virtual int order_move_to_object(int32_t target_id, float range, int force);
    virtual int order_move_next_to(int32_t target_id, int force);
    virtual int order_work(int32_t target_id, int force);
    virtual int order_move_task(int tile_x, int tile_y, int force);
    virtual int order_enter(int32_t target_id, int force);
    virtual int order_unload_here(float at_x, float at_y, float at_z, int force);
    virtual int order_unload_at(float at_x, float at_y, float at_z, int force);
    // The game layer's orders (gathering, converting, healing, repairing, building, taking over); an
    // engine unit has none of them and refuses (0).
    virtual int do_gather(int32_t target_id, int force) { return (void)target_id, (void)force, 0; }
    virtual int do_convert(int32_t target_id, int force) { return (void)target_id, (void)force, 0; }
    virtual int do_heal(int32_t target_id, int force) { return (void)target_id, (void)force, 0; }
    virtual int do_repair(int32_t target_id, int force) { return (void)target_id, (void)force, 0; }
    virtual int do_build(int32_t target_id, int force) { return (void)target_id, (void)force, 0; }
    virtual int do_take_over(int32_t target_id, int force) { return (void)target_id, (void)force, 0; }
    // Whether a strike at the target spares the allies standing by it (the game layer's blast
    // attackers answer 0 when an ally's unit or building stands in the blast); 1 on this level.
    virtual int blast_spares_allies(const VOK_Static_Object* target) const { return (void)target, 1; }
    // Clears the action list; a living unit shows its standing sprite.
    virtual void stop_actions();
    virtual void show_idle_sprite();

    // combat values
    virtual bool is_reloaded() const { return !(reload_timer > 0.0f); }
    // The tile's visibility for the player (15, 128, 0); a footprint counts when its centre is not seen.
    virtual uint8_t visibility_for(int player_number) const;
    virtual float damage_factor(VOK_Static_Object* target);
    virtual float get_reload_time() const;
    // The damage this object's attacks deal the target (0 when the unit AI refuses it); without a
    // target or a unit AI the sum of the positive attack amounts.
    virtual float damage_against(VOK_Static_Object* target);
    virtual float get_max_range() const;
    virtual float get_min_range() const;
    virtual int32_t current_action_target() const;
    virtual int32_t current_action_target2() const;
    virtual float current_action_x() const;
    virtual float current_action_y() const;
    virtual float current_action_z() const;
    // The id credited with this object's hits: its own (a missile names its launcher).
    virtual int32_t credited_id() const { return id; }

    // attacks
    // Area damage around (x, y): false for a radius of 0 or less or a point that is not finite.
    virtual bool blast_damage(float at_x, float at_y, float at_z, VOK_Static_Object* source,
                              VOK_Static_Object* excluded, VOK_Static_Object* target);
    // A missile at the point (its height the ground's when on the map); false without a missile type,
    // one the owner can make, or for a point that is not finite.
    virtual bool attack_point(float at_x, float at_y, float at_z, VOK_Static_Object* source);
    // The hit step of an attack on the target: a direct hit without a missile type, else a missile.
    virtual bool attack_object(VOK_Static_Object* target, VOK_Static_Object* source);
    virtual bool hit(VOK_Static_Object* target, VOK_Static_Object* source, float at_x, float at_y, float at_z,
                     float multiplier);
    virtual void get_armor_values(int* armor, int* displayed) const;
    virtual void get_attack_values(int* attack, int* displayed) const;
    virtual void get_range_values(float* range, float* displayed) const;
    virtual void get_reload_values(float* reload, float* displayed) const;
    // Edge distance within [min_range, max_range]; too_close set when below min_range.
    virtual bool is_in_attack_range(const VOK_Static_Object* target, int* too_close) const;

    void start_reload();
    // The attack the orders make: on the target, else on the point, with the master's values.
    std::unique_ptr<VOK_Action> make_attack(VOK_Static_Object* target, float at_x, float at_y, float at_z);

    // fields
    VOK_Index_Entry* index_entries[index_filed_players] = {};
    uint32_t seen_mask = 0;
    uint8_t footprint_index = 0;
    uint8_t index_size = 0;
    int32_t shot_count = 0;
    float reload_timer = 0.0f;
    uint8_t joins_on_sight = 0;
    uint8_t reserved_1 = 0, reserved_2 = 0, reserved_3 = 0;

    static constexpr int saved_block_size = 14;

  protected:
    const VOK_Master_Combat_Object* combat_master() const;
    // The unified visibility bits at the tile and the footprint points around it (off the map: 0).
    uint32_t seen_at(int tile_x, int tile_y, int footprint) const;
    // Takes the object out of the tile object index (under the master's class).
    void leave_index();
    // Refiles the object under the mask its place is seen by now; with joins, an object that joins
    // on sight joins the first other player that sees it.
    void track_visibility(bool joins = true);
    // Where a missile leaves the object (its launch offsets turned by its facing) and how far it may fly.
    bool launch_point(float* out_x, float* out_y, float* out_z, float* flight) const;
    // A missile of the type at the point; none when the type makes no missile.
    VOK_Missile_Object* make_missile(VOK_Master_Static_Object* type, float at_x, float at_y, float at_z);

  private:
    void clear_index_fields();
};
