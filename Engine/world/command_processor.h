#pragma once
// The world's single gateway for player commands. The sending side turns an intent into a command
// record, drops an exact repeat of the command sent just before, sends a unit list that equals the
// one sent last as the count 255, batches the unit AI orders that computer players issue and hands
// the record to the communications handler. The receiving side takes the commands due now from the
// handler, decodes each once (every field checked, the cached list resolved, units the sender may
// not command left out) and dispatches it to its executor. Both sides keep the per-player unit
// list caches alike on every machine; they are saved with the game.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Engine/world/command.h"

class VOK_Comm_Handler;
class VOK_Data_In;
class VOK_Data_Out;
class VOK_Game_World;
class VOK_Static_Object;
class VOK_Formation;
class VOK_Unit_Group;
struct VOK_Vector3;

class VOK_Command_Processor {
  public:
    static constexpr int cache_size = 40;
    static constexpr int max_pending = 200;
    static constexpr int repeat_window_ms = 500;
    static constexpr int saved_size = 1615;
    static constexpr uint32_t snapshot_spacing_ms = 15000;

    explicit VOK_Command_Processor(VOK_Comm_Handler* handler, VOK_Game_World* world = nullptr);
    virtual ~VOK_Command_Processor();
    VOK_Command_Processor(const VOK_Command_Processor&) = delete;
    VOK_Command_Processor& operator=(const VOK_Command_Processor&) = delete;

    // ---- housekeeping
    void set_communications(VOK_Comm_Handler* handler) { comm = handler; }
    void set_world(VOK_Game_World* w) { world = w; }
    void clear_caches();
    // Drops the pending unit AI orders unsent.
    void clear_pending();
    // Caches and pending orders cleared, no last command (a new or loaded game).
    void reset();
    // The caches: 1615 bytes. load refuses (0, nothing changed) a cached count above 40.
    void save(VOK_Data_Out& out) const;
    int load(VOK_Data_In& in);
    VOK_Static_Object* get_object(int32_t id) const;

    // ---- receiving
    // Executes every command due now. While the game is recorded, each command taken goes into the
    // command log after its sender's check: a refused one not at all, and a unit the sender may not
    // command as the id -1, which names no object. A replayed command runs without the sender's
    // check (it passed it when recorded); every other check stays.
    virtual void do_commands();
    // Decodes the record sent by the seat and, when it passes, dispatches it. Returns the verdict.
    virtual int process_command(const uint8_t* record, int length, int sender);
    // The one decoder: refuses the record whole (command_bad, caches untouched) unless its length is
    // exactly what its type and counts give and every field is one the world can take (a cached
    // list's player byte 0 or the sender's own player); command_skip
    // for a type the engine ignores. On command_ok out holds the resolved unit list, and a full
    // cached list has become the player's cache.
    int decode(const uint8_t* record, int length, int sender, VOK_Decoded_Command* out);
    // The layout of a record type the engine does not own, asked by the decoder before its own
    // checks: command_ok with the offset and count of its unit ids (ids_at -1: no list), command_bad
    // to refuse it, or command_skip when the type is the engine's (checked as usual) or nobody's.
    virtual int decode_layout(const uint8_t* record, int length, int sender, int* ids_at, int* count);
    // Whether the sending seat may act for the player: its own; from the host also nature's,
    // computer players' and those of seats no person holds.
    bool may_act_for(int sender, int player) const;
    // The millisecond clock of the repeat test (the program's clock when unset; world-run's fixed
    // step sets its own).
    std::function<uint32_t()> clock;
    // Seen before each record executes, with the verdict (world-run's trace).
    std::function<void(const uint8_t* record, int length, int verdict)> trace;

    // ---- sending: each returns 1 when a record went to the handler, 0 when nothing was sent
    // (refused, or dropped as a repeat).
    int submit(const uint8_t* record, int size, int row);
    int command_order(VOK_Static_Object* const* objects, int count, VOK_Static_Object* target, float x,
                      float y);
    int command_stop(VOK_Static_Object* const* objects, int count);
    int command_stop_ids(int row, const int32_t* ids, int count);
    int command_task(VOK_Static_Object* const* objects, int count, VOK_Static_Object* target, float x,
                     float y);
    int command_task_ids(int row, const int32_t* ids, int count, int32_t target_id, int ignored, float x,
                         float y, int flag);
    int command_move(VOK_Static_Object* const* objects, int count, VOK_Static_Object* target, float x,
                     float y);
    int command_create_object(int master_index, int player, float x, float y, float z);
    int command_add_attribute(int player, int attribute, float amount);
    virtual int command_tribute(int giver, int receiver, int attribute, float amount);
    int command_resign(int player, int slot, int argument);
    int command_object_waypoints(int player, int32_t object_id, const uint8_t* triples, int count);
    int command_group_waypoint(VOK_Static_Object* const* objects, int count, int tile_x, int tile_y);
    int command_group_waypoints(const int32_t* ids, int unit_count, int waypoint_count, const uint8_t* xs,
                                const uint8_t* ys, int row);
    int command_stance(VOK_Static_Object* const* objects, int count, int stance);
    int command_order_701(VOK_Static_Object* const* objects, int count, VOK_Static_Object* target);
    int command_order_712(VOK_Static_Object* const* objects, int count, VOK_Static_Object* target);
    int command_patrol(VOK_Static_Object* const* objects, int count, int waypoint_count, const float* xs,
                       const float* ys, int flag);
    int command_order_730(VOK_Static_Object* const* objects, int count, float x, float y);
    int command_formation_type(VOK_Static_Object* const* objects, int count, int player, int32_t type);
    int command_formation_angle(int player, int32_t formation, int32_t degrees);
    int command_formation_about_face(int player, int32_t formation);
    // Type 24: the formation of that id is dissolved (its units stay where they are).
    int command_delete_formation(int player, int32_t formation);
    int command_player_settings(int player, int32_t a, int32_t b, int32_t c, int32_t d, float f, uint8_t g);
    int command_player_setting(int player, int32_t value);
    int command_formation_set(int player, int32_t formation, int32_t type);
    // The snapshot record; in a network game refused (event 149) within 15 s of the last one.
    int command_pause();

    // ---- unit AI orders of computer players, batched into type-10 records
    // Queues one order (dropped silently when 200 are pending).
    void queue_unit_ai_order(int player, int issuer, int32_t unit, int16_t code, int32_t target, uint8_t kind,
                             float x, float y, float z, float range, uint8_t immediate, uint8_t push_current,
                             uint8_t parameter);
    // Sends the pending orders, runs of equal orders as one record each.
    void flush_unit_ai_orders();
    int pending_count() const { return pending_count_; }

    // ---- executors: the decoded record's units are the only ones an executor may touch. The
    // engine's are empty until command execution fills them in.
    // Type 0: formations take the order on the target or point as a body; loose units their default
    // order (a compact group keeping its shape round the point).
    virtual void do_order(const VOK_Decoded_Command& d);
    // Type 1: a whole formation stops as one; other units leave their formations and stop.
    virtual void do_stop(const VOK_Decoded_Command& d);
    // Types 2 and 6: as type 0, the loose units with their task order (type 6 with the task flag).
    virtual void do_task(const VOK_Decoded_Command& d);
    // Type 3: formations move as bodies; loose units of a compact group keep their places round the
    // point, the others go to the point.
    virtual void do_move(const VOK_Decoded_Command& d);
    // Type 4: the record's player makes an object of the master type index at the point.
    virtual void do_game_command(const VOK_Decoded_Command& d);
    // Type 7: the amount moves from giver to receiver when the giver holds it.
    virtual void do_tribute(const VOK_Decoded_Command& d);
    // Type 10: the player's unit AI order for each unit.
    virtual void do_unit_ai_order(const VOK_Decoded_Command& d);
    // Type 11: the slot resigns; the player resigns once every slot it holds has.
    virtual void do_resign(const VOK_Decoded_Command& d);
    // Type 16: a waypoint for each formation of the group.
    virtual void do_group_waypoint(const VOK_Decoded_Command& d);
    virtual void do_unit_ai_order_group(const VOK_Decoded_Command&) {}
    // Type 18: the stance (Defend and StandGround never for classes 34 and 36).
    virtual void do_stance(const VOK_Decoded_Command& d);
    // Types 19 and 20: the units leave their formations and guard or follow the target.
    virtual void do_order_701(const VOK_Decoded_Command& d);
    virtual void do_order_712(const VOK_Decoded_Command& d);
    // Types 21 and 33: formations move along the waypoints they keep; loose units take them as
    // their own waypoints (types 21 and 33 with orders 711 and 733).
    virtual void do_patrol(const VOK_Decoded_Command& d);
    // Type 23: the group's formations take the type.
    virtual void do_formation_type(const VOK_Decoded_Command& d);
    virtual void do_group_waypoints(const VOK_Decoded_Command&) {}
    // The types executed in place: 5, 12, 22, 24 to 26, 28 to 30 and 32.
    virtual void do_inline(const VOK_Decoded_Command& d);
    // Type 27: a record with flag 0 saves the game under its name (nothing while a recording is
    // replayed or once the viewing player has won or lost: one draw then keeps the random sequence
    // in step with the machines that save).
    virtual void do_save_game(const VOK_Decoded_Command&);

    // ---- replay follow: while a recording is replayed with its view followed, the view goes to
    // the units the recorded commands address. The world update calls it with no object every
    // replayed step; executors with the first unit of their record.
    void track_commanded_object(int32_t object, int32_t target, float x, float y);
    void track_commanded_units(const int32_t* ids, int count, int32_t target, float x, float y);
    int32_t followed_object() const { return followed_; }

    // ---- resignations and snapshots
    // The resigned flags of the communications slots 1..8 (cleared by reset).
    uint8_t slot_resigned[9] = {};
    // Set by a snapshot record; the game-layer world consumes it after the tick's update.
    uint8_t snapshot_pending = 0;

    // ---- group orders
    // The split of the last group order (made on first use for this processor's world).
    VOK_Unit_Group& unit_group();

    // ---- state (read by tests and the game layer)
    VOK_Comm_Handler* comm = nullptr;
    VOK_Game_World* world = nullptr;
    const std::vector<uint8_t>& last_command() const { return last_; }
    int16_t sender_count() const { return sender_count_; }
    int32_t sender_sent() const { return sender_sent_; }
    uint8_t receiver_count(int player) const {
        return player >= 0 && player < 9 ? receiver_count_[player] : 0;
    }
    const int32_t* receiver_ids(int player) const {
        return player >= 0 && player < 9 ? receiver_ids_[player] : nullptr;
    }

  protected:
    int local_player() const;
    int owner_of(const VOK_Static_Object* object) const;
    bool may_command(int sender, const VOK_Static_Object* unit) const;

  private:
    uint32_t now() const;
    bool is_computer_owned(const VOK_Static_Object* object) const;
    bool is_repeat(const uint8_t* record, int size) const;
    // Writes the unit list of a cached type; returns the count byte and the number of ids written.
    int compress_unit_list(VOK_Static_Object* const* objects, int count, uint8_t* ids_out, int* written);
    int build_cached(uint8_t type, VOK_Static_Object* const* objects, int count, VOK_Static_Object* target,
                     float x, float y);
    int build_plain(uint8_t type, int fixed, int count_offset, VOK_Static_Object* const* objects, int count,
                    std::vector<uint8_t>& r);
    void resolve_units(VOK_Decoded_Command* out, int sender) const;
    // execution helpers (command_execution.cpp)
    void reset_patrol_timers(const VOK_Decoded_Command& d);
    // Splits the record's units; every subgroup's formation (reused when it holds exactly the
    // subgroup, else made) takes the order; the loose units leave their formations.
    void group_step(const VOK_Decoded_Command& d, VOK_Static_Object* target, float x, float y, int move_flag,
                    const std::function<void(VOK_Formation&)>& order);
    void give_companions(VOK_Static_Object* unit);
    // Each loose unit's goal: its offset from the mean kept round the point while the movable loose
    // units stand within 8 tiles on both axes (true), else the point itself.
    bool compact_points(float x, float y, std::vector<VOK_Vector3>* points);
    void guard_or_follow(const VOK_Decoded_Command& d, int32_t code);
    // Types 0, 2 and 6: the group step with the formations' order on the target; the loose units'
    // goals in points (compact: true).
    bool target_order(const VOK_Decoded_Command& d, VOK_Static_Object* target, float x, float y,
                      std::vector<VOK_Vector3>* points);

    std::vector<uint8_t> last_;
    uint32_t last_time_ = 0;
    int32_t followed_ = -1, shown_target_ = -1;
    uint32_t last_tick_follow_ = 0, last_change_ = 0;
    int16_t sender_count_ = 0;
    int32_t sender_sent_ = 0;
    int32_t sender_ids_[cache_size] = {};
    uint8_t receiver_count_[9] = {};
    int32_t receiver_ids_[9][cache_size] = {};
    uint8_t pending_[max_pending][40] = {};
    int pending_count_ = 0;
    bool flushing_ = false;
    // While a replayed command executes: the sender's check passes.
    bool sender_unchecked_ = false;
    // The last decode's explicit unit list: where its ids start (-1 none) and which it left out.
    int decoded_ids_at_ = -1;
    std::vector<int> decoded_skipped_;
    void record_taken(const uint8_t* record, int length);
    void note_skipped(const VOK_Decoded_Command* out, int ids_at);
    uint32_t last_snapshot_ = 0; // when this machine last built a snapshot in a network game
    std::unique_ptr<VOK_Unit_Group> group_;
};
