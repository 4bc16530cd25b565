#pragma once
// The game's buildings (type code 80): every building, wall, gate and farm field. Over the game's
// combat object a building adds construction (a foundation finished by builders, its hit points
// following the work), what a finished building gives its owner (storage, completion type and
// research, statistics), up to four annexes, a unit queue of at most 15 units paid up front with one
// train action at a time, one research slot, the placement of units that leave it, gates and wall
// facets, and ground marks.
//
// Saved record after the combat record (saved games of sub-version 1.8 on): full sight (u8), build
// progress (f32), build plan id (i32), colour (u8), kept byte (u8), kept word (i32), second mark
// (i32), class-28 count, spare count (i32 each), gather point set, x, y (f32), extra, target id (i32
// each), target type (i16), placeholder flag (u8), kept float (f32), parent id, four annex ids (i32
// each, -1 none), aux action count (u8), the aux and research action lists, queue capacity (i16) and
// that many entries (type, count: i16 each), queue entries, queue total (i16 each), production
// enabled (u8), the production action list, gate ends a and b (three i32 each), gate locked, ends
// to record (i32 each), gate close timer (f32), pending ground mark, passive flag, ground overlay
// (u8 each), regeneration time gathered (f32), and from sub-version 2.7 the pending-command marker
// (i32, 0 or 1). Earlier files hold a short block in its place (value,
// lock, placeholder flag, proxy id and four linked ids); such buildings load finished, with empty
// queues. Loading refuses a capacity above 20, entries above the capacity, counts below 1 or a
// total above 15 or not matching the entries, queued types the owner lacks, flags other than 0 and
// 1, ids out of range and floats that are not finite.
#include "Game/units/morak_objects.h"

#include <cstdint>
#include <memory>
#include <vector>

class VOK_Action;
class VOK_Action_List;
class MORAK_Master_Building_Object;
class MORAK_Building_Object;

// The building's production actions come from the actions' own files: the train action for one
// unit of the master type index (cost paid when queued), the research action for the research of
// the player, and what either reports of its work (item and percent; 0 for another action).
std::unique_ptr<VOK_Action> morak_make_train_action(MORAK_Building_Object* building, int type_index);
std::unique_ptr<VOK_Action> morak_make_research_action(MORAK_Building_Object* building, int research_id,
                                                       VOK_Player* player);
int morak_production_progress(const VOK_Action* action, int* item, int* percent);

class MORAK_Building_Object : public MORAK_Combat_Object {
  public:
    // The saved game sub-version from which the building's own record replaces the short block.
    static constexpr float building_record_sub_version = 1.8f;
    // From this sub-version the record ends with the pending-command marker; earlier records load
    // with none pending.
    static constexpr float pending_command_sub_version = 2.7f;
    static constexpr int queue_limit = 15;
    static constexpr int max_queue_capacity = 20;
    static constexpr int queue_growth = 10;

    MORAK_Building_Object(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z,
                          int run);
    MORAK_Building_Object(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z,
                          int plan_id, int run);
    explicit MORAK_Building_Object(VOK_Game_World* world);
    ~MORAK_Building_Object() override;

    void setup(VOK_Master_Static_Object* master, VOK_Player* owner, float x, float y, float z) override;
    void save(VOK_Data_Out& out) const override;
    int load(VOK_Data_In& in, VOK_Game_World* world) override;
    void relink_after_load() override;
    int update() override;
    void set_state(uint8_t new_state) override;
    void retire() override;
    void take_damage(int count, const VOK_Attack_Pair* pairs, float multiplier, VOK_Player* attacker,
                     VOK_Static_Object* source, int flag) override;
    void change_owner(VOK_Player* new_owner) override;
    // A foundation keeps showing construction: the new type's construction picture.
    void upgrade_master(VOK_Master_Static_Object* new_master) override;
    VOK_Static_Object* create_dead_object() override;
    void add_content(VOK_Static_Object* object) override;
    void remove_content(VOK_Static_Object* object) override;
    int get_contents_count() const override;
    // Repair: the owner pays the share of half the price that the hit points added make up.
    bool add_hit_points(float amount) override;
    int apply_heal_amount(float amount, VOK_Player* payer) override;
    // The current work: a running research, else (computer players) the unit in production, else
    // the combat object's report.
    int get_work_progress(int* progress) const override;
    int is_passable_for(int32_t player_number) override;
    int32_t get_linked_object_id(int slot) const override;
    VOK_Static_Object* get_proxy_object() const override;
    int is_placeholder() const override { return counting; }
    // Work in the building's own action list or in production.
    bool is_busy() const;
    // Whether the building belongs on its owner's watch list, which leaves copies under fog for the
    // players that lose sight of it: a standing building (alive or a started foundation), not of
    // class 34 or 36, not an unstarted placeholder, whose type's flag byte lacks bit 4; an annex
    // only beside a gate (it or its head of class 8).
    bool is_watched_kind() const;
    // Joins the owner's watch list when is_watched_kind holds; leaves it.
    void join_watch_list();
    void leave_watch_list();

    // construction (morak_building.cpp)
    // The work a foundation takes to finish: its master type's train time (0 without one).
    float construction_time() const;
    // Puts work into a foundation (object state 0): the annexes first; a placeholder becomes a real
    // foundation (deleting the unstarted foundations it overlaps); the progress grows by the amount
    // (not beyond the construction time) and the hit points in proportion. 1 when the building is
    // complete (it then has object state 2), also at once for a building that is no longer a
    // foundation or has no hit points; else 0. A non-finite or negative amount adds nothing.
    int add_construction_progress(float amount);
    // Whole percent of the work done; 100 when not under construction.
    int get_construction_percent() const;
    // The building whose builder count an annex shares: its head building, else itself.
    MORAK_Combat_Object* counted_building();
    // The share of the paid cost that deleting the building now gives back (0 to 1).
    float refund_share() const;
    // What a trader carries home to this market from (from_x, from_y): with e and f the gaps between
    // the origin and the footprint less a tile in y and x, g = max(0.1, hypot(e, f)), the value
    // g x (g / map width + 0.3) x rate x 2 / speed. 0 for a speed at or below 0 or without a map.
    float travel_estimate(float from_x, float from_y, float rate, float speed) const;
    // A passive building rests (is not updated) in its owner's visibility list, which keeps what
    // others see of it; damage, or anything else that wakes it, makes it active again.
    void set_passive(int flag);
    // The owner's storage from a finished building: entries of mode above 3 (remove also takes back
    // a held resource of type 4).
    void add_storage_to_owner();
    void remove_storage_from_owner();

    // the unit queue and research slot (morak_building_queue.cpp)
    // Queues up to count units of the master type, paying each up front (a full queue: event 132).
    uint8_t queue_unit(int type_index, int count);
    // Takes up to count units of the type off its last entry, refunding them.
    void unqueue_unit(int type_index, int count);
    // Takes the unit at that place of the queue (counting units) off, refunding it; place 0 ends
    // the unit in progress.
    void cancel_queued_unit(int position);
    // The master type index of the unit at that place; -1 beyond the queue.
    int get_queued_type(int position) const;
    // The first unit was made: off the queue without refund.
    void dequeue_unit();
    // Empties the queue, refunding every unit.
    void clear_queue();
    // The production step of the tick.
    void update_production();
    // The unit type in production and its percent; 0 (type -1) without production.
    int get_production_info(int* type, int* percent) const;
    // The building's full work report: action type, item, percent and the flag; 1 with work.
    int get_work_report(int* action_type, int* item, int* percent, int* flag) const;
    // Starts a research in the research slot, ending a running one; 1 when started.
    int queue_research(int research_id, VOK_Player* player);
    // A stop order: the research in progress ends, else the queue is cleared.
    void stop() override;
    // The gather point: a position and an object (-1 none); unset with no object at (-1, -1).
    void set_gather_point(float gx, float gy, int32_t target_id, int16_t target_type);
    // Production waiting for room may go on: the block's type is cleared and event 125 tells of it
    // (nothing without a block).
    void lift_production_block() { withdraw_block(); }
    // The train action's unit left without being made: its queue-paid cost goes back once.
    void refund_unmade_unit(int type_index);

    // unit placement (morak_building_exit.cpp)
    // Puts a unit that leaves the building on a free spot, toward (tx, ty) or the gather point
    // (-1 none), and sends it on. 1 when placed.
    int place_produced_unit(VOK_Static_Object* unit, float tx, float ty);
    // A free spot beside the building for a unit of the master type, near the wished point in
    // (x, y) (-1 none); 1 with the spot in (x, y).
    int find_exit_spot(const VOK_Master_Static_Object* unit_type, float* x, float* y);

    // walls, gates and ground marks (morak_building_walls.cpp)
    int find_neighbours(VOK_Static_Object* out[8]);
    void join_neighbours(int propagate);
    void update_gate();
    int find_objects_in_gate(int32_t* ids, int* count, int maximum, int* allied);
    int lets_pass(int32_t player_number);
    int is_locked() const { return gate_locked == 1; }
    void set_locked(int flag);
    int32_t get_annex_id(int index) const;
    void mark_ground(int kind);
    void apply_ground_mark(int kind);
    // What the viewing player is shown of a mark of the kind (shown: the kind it sees it as):
    // the tiles it wrote show it, the others their simulated terrain.
    void show_ground_mark(int shown, int kind);
    // A mark the viewer had not seen yet: shown now (drawing the building does it first).
    void show_pending_ground_mark();
    void draw(VOK_Draw_Area* area, int screen_x, int screen_y, const VOK_Color_Remap* colours) override;
    void delete_overlapping_placeholders();

    struct Queue_Entry {
        int16_t type;
        int16_t count;
    };

    // fields, in record order where saved
    uint8_t has_full_sight = 0;
    float build_progress = 0.0f;
    int32_t build_plan_id = -1;
    uint8_t colour = 0;
    uint8_t saved_byte = 0;
    int32_t saved_word = 0;
    int32_t second_mark = 0;
    int32_t class28_count = 0;
    int32_t spare_count = 0;
    int32_t gather_point_set = 0;
    float gather_x = -1.0f, gather_y = -1.0f;
    int32_t gather_extra = 0;
    int32_t gather_target_id = -1;
    int16_t gather_target_type = -1;
    uint8_t counting = 0; // the placeholder flag: an unstarted foundation
    float saved_float = 0.0f;
    int32_t proxy_id = -1;                    // the annex parent's id (-1 none)
    int32_t linked_ids[4] = {-1, -1, -1, -1}; // the annexes' ids
    uint8_t aux_action_count = 0;
    std::unique_ptr<VOK_Action_List> aux_actions;
    std::unique_ptr<VOK_Action_List> research_actions;
    std::vector<Queue_Entry> queue; // size() is the capacity
    int16_t queue_entries = 0;
    int16_t queue_total = 0;
    uint8_t production_enabled = 1;
    std::unique_ptr<VOK_Action_List> production_actions;
    int32_t gate_end_a[3] = {0, 0, 0};
    int32_t gate_end_b[3] = {0, 0, 0};
    int32_t gate_locked = 0;
    int32_t gate_record_ends = 1;
    float gate_close_timer = 0.0f;
    uint8_t pending_ground_mark = 255;
    uint8_t is_passive = 0;
    uint8_t ground_overlay = 0;
    float regen_accumulator = 0.0f;
    // 1 from the sending of a train or research command for the building until the command comes up
    // for execution: a computer player does not choose the building again meanwhile.
    int32_t pending_command = 0;
    // not saved
    uint8_t retire_mark = 0;
    int32_t ranged_count = 0;
    int32_t timed_count = 0;
    uint8_t queue_changes = 0;
    uint8_t production_blocked = 0;
    int16_t blocked_reason = -1;
    uint8_t replaced = 0;
    uint8_t sprite_variant = 0;
    // A mark the viewing player has not seen: the kind it will be shown as and the kind written (255
    // none). Only what is shown depends on it, so it is not saved.
    uint8_t pending_shown_mark = 255;
    uint8_t pending_shown_kind = 255;

  private:
    // The pending-command marker at the end of the record (sub-version 2.7 on).
    void save_pending_command(VOK_Data_Out& out) const;
    int load_pending_command(VOK_Data_In& in, const VOK_Game_World* world);
    void start_values();
    void make_lists();
    const MORAK_Master_Building_Object* building_master() const;
    float unit_housing(int type_index) const;
    void withdraw_block();
    void run_train_head();
    void remove_entry(int index);
    // A foundation shows its work: the facet (walls: the frame) in proportion to the progress.
    void show_construction_progress(float total);
    // A finished building of class 18 shows the overlay while it stands on ground marked for its
    // owner or an ally, and drops it elsewhere.
    void show_marked_overlay(VOK_Sprite* overlay);
    // Held units go out (from the last); any still inside leaves and is killed.
    void put_out_contents();
    int load_short_block(VOK_Data_In& in);
    void make_real_foundation();
    void pay_refund(float share);
    void clear_annex_links();
    // The footprint's tiles, clipped to the map; false off the map or without one.
    bool footprint_tiles(int* x0, int* y0, int* x1, int* y1) const;
    // The footprint's tiles go on showing what they show now, whatever is written under them.
    void hold_shown_ground();
};
