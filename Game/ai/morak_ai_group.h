#pragma once
// A squad of up to 40 units of one computer player that the tactical module moves and tasks as one:
// attackers, explorers, boats, transports, traders, support and relic squads, forward builders and
// civilians waiting to be carried over water. The group keeps its members' ids, a type, an action
// with its target and positions, timers and flags; update keeps the members and centre current on
// every computer player update, and task turns an action into commands for the members.
//
// Stored form (save / load), little-endian 32-bit unless said: id, task_active, the 40 unit slots,
// unit_count, wanted_size, action, target id and type, target position and gather position (4
// floats each), a spare, the transport partner's id and type, group_type, a spare, last busy time,
// retry_count (1 byte), extra_target_count, the 20 extra targets, a spare, last join time, centre (3
// floats), flags, the 40 unit times, the random move centre (3 floats) and time, retreat size, then
// the waypoint list's record. load refuses counts outside their slots, a member or extra target
// count that disagrees with its slots, and floats that are not finite.
#include "Engine/map/waypoint_list.h"

#include <cstdint>

class MORAK_PlayerAI;
class MORAK_TacAIModule;
class VOK_Data_In;
class VOK_Data_Out;

enum MORAK_AI_Group_Type : int32_t {
    group_land_attack = 100,
    group_land_explore = 101,
    group_boat_attack = 102,
    group_boat_explore = 103,
    group_boat_transport = 104,
    group_boat_fish = 105,
    group_boat_trade = 106,
    group_forward_builder = 107,
    group_air_attack = 108,
    group_air_explore = 109,
    group_air_transport = 110,
    group_monk = 111,
    group_land_trade = 112,
    group_gatherer_passengers = 113,
    group_builder_passengers = 114,
};

enum MORAK_AI_Group_Action : int32_t {
    action_none = 0,
    action_idle = 1,
    action_attack = 2,
    action_follow = 3,
    action_patrol = 4,
    action_exterminate = 5,
    action_explore = 6,
    action_gather = 7,
    action_fish = 8,
    action_trade = 9,
    action_transport = 10,
    action_waiting_for_transport = 11,
    action_tight_gather = 12,
    action_entering_transport = 13,
    action_being_transported = 14,
    action_stop = 15,
    action_garrison = 16,
    action_random_move = 18,
    action_get_relic = 19,
    action_return_relic = 20,
    action_try_to_get_relic = 21,
};

class AIGroup {
  public:
    static constexpr int max_units = 40;
    static constexpr int max_extra_targets = 20;
    // The waypoints of one group waypoint command: a command carries a byte count.
    static constexpr int max_sent_waypoints = 255;
    // group flags
    static constexpr uint32_t flag_all_idle = 1, flag_selected = 4, flag_attack_now = 8,
                              flag_centre_move = 32, flag_search_running = 64;

    AIGroup();
    virtual ~AIGroup() = default;
    AIGroup(const AIGroup&) = delete;
    AIGroup& operator=(const AIGroup&) = delete;

    // membership
    // 1, or 0 when the group already has 40 members. Sets last_join_time to the world time.
    int add_unit(int32_t id, uint32_t world_time);
    // 1 when found: the later members move down one slot (their unit_times stay), count drops.
    int remove_unit(int32_t id);
    int has_unit(int32_t id) const;
    // 1 when the bit (0 to 31) is set in group_flags; 0 otherwise and for any other bit.
    int has_flag(int bit) const { return bit >= 0 && bit < 32 && ((group_flags >> bit) & 1u) ? 1 : 0; }
    // The n-th member counting only slots that are not -1; -1 when there are not that many.
    int32_t unit_at(int n) const;
    // 1, or 0 when 19 extra targets are already held (the list uses 19 of its 20 slots).
    int add_target(int32_t id);
    int32_t target_at(int index) const {
        return index >= 0 && index < max_extra_targets ? extra_targets[index] : -1;
    }

    static const char* type_name(int32_t type);
    static const char* action_name(int32_t action);
    const char* type_name() const { return type_name(group_type); }
    const char* action_name() const { return action_name(action); }

    // per update and orders
    // 1, or 0 when the group retreated and is to be deleted.
    int update(MORAK_TacAIModule& module);
    // 1 when the task gave orders, 0 for a task id that needs none. override_busy sends to busy
    // members too.
    int task(MORAK_TacAIModule& module, int task_id, int override_busy);
    int is_assembled(MORAK_TacAIModule& module) const;
    // Splits the members not inside another object off into a new group (3 or more) or drops them
    // (1 or 2). 0 without a module.
    int split_stragglers(MORAK_TacAIModule* module);

    // stored form
    void save(VOK_Data_Out& out) const;
    bool load(VOK_Data_In& in);

    // record
    VOK_Waypoint_List waypoints;
    int32_t id = -1;
    int32_t task_active = 0;
    int32_t group_type = -1;
    int32_t spare_after_type = -1;
    int32_t units[max_units];
    int32_t unit_count = 0;
    int32_t wanted_size = 0;
    int32_t action = 0;
    int32_t target_id = -1;
    int32_t target_type = -1;
    float target_position[4] = {-1.0f, -1.0f, -1.0f, 0.0f};
    float gather_position[4] = {-1.0f, -1.0f, -1.0f, 0.0f};
    int32_t spare_after_gather = 0;
    int32_t transport_group_id = -1;
    int32_t transport_group_type = -1;
    int32_t last_busy_time = 0;
    uint8_t retry_count = 0;
    int32_t extra_target_count = 0;
    int32_t extra_targets[max_extra_targets];
    int32_t spare_after_targets = -1;
    int32_t last_join_time = 0;
    float centre[3] = {0.0f, 0.0f, 0.0f}; // x, height, y
    uint32_t group_flags = flag_centre_move;
    int32_t unit_times[max_units] = {};
    float random_move_centre[3] = {0.0f, 0.0f, 0.0f};
    int32_t random_move_time = 0;
    int32_t unsaved_spare = 0;
    int32_t retreat_size = -1;

  private:
    void remove_slot(int slot);
    // the id list of the members that exist, for one command
    int existing_members(MORAK_TacAIModule& module, int32_t* out) const;
};
