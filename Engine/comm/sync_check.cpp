/*
 * Detects machines whose worlds have drifted apart. check_turn gathers the local values on due
 * turns, records them and sends them; record writes the next ring slot, over the oldest set once
 * the ring is full, and hands the set to compare, which reports the first mismatch to the window.
 * is_player_out_of_sync reads the same ring, so it can judge a turn only while its sets are still
 * stored.
 */
#include "Engine/comm/sync_check.h"

#include "Engine/comm/comm_handler.h"
#include "Engine/comm/comm_services.h"

namespace {
constexpr int COMM_OUT_OF_SYNC = 6074;
}

void VOK_Sync_Check::clear() {
    for (VOK_Sync_Entry& e : ring)
        e = VOK_Sync_Entry{};
}

int VOK_Sync_Check::check_turn(uint32_t turn) {
    last_checked_turn = turn;
    if (turn < next_check_turn) return 0;
    // The next check counts from the planned one, so every machine checks on the same turns.
    next_check_turn += check_interval;
    // Catches up when turns were passed over: at turn 200 with 50 planned, 190 % 40 = 30, so the
    // next check is 200 - 30 + 40 = 210, still on the common grid.
    if (next_check_turn <= turn)
        next_check_turn = turn - (turn - first_check_turn) % check_interval + check_interval;
    VOK_Sync_Entry set;
    set.player = handler ? static_cast<uint32_t>(handler->get_my_player_number()) : 1;
    set.turn = turn;
    set.random_value = random_value;
    if (handler && handler->get_services()) {
        VOK_Comm_Services::Check_Values v = handler->get_services()->check_values();
        set.world_time = v.world_time;
        set.world_time_2 = v.world_time_2;
        set.total_1 = v.totals[0];
        set.total_2 = v.totals[1];
        set.total_3 = v.totals[2];
        set.state_word = v.state_word;
    }
    record(set);
    if (handler) handler->SendChecksum(set);
    return 1;
}

int VOK_Sync_Check::record(const VOK_Sync_Entry& set) {
    ring_position = ring_position + 1 >= ring_size ? 0 : ring_position + 1;
    ring[ring_position] = set;
    // Lets compare run once for this set; a further call without a new record only returns the
    // last result.
    new_set = 1;
    return compare(set);
}

int VOK_Sync_Check::compare(const VOK_Sync_Entry& set) {
    if (!new_set) return in_sync;
    new_set = 0;
    in_sync = 0;
    // The set itself is already in the ring and agrees with itself.
    for (const VOK_Sync_Entry& e : ring) {
        if (e.player == 0) continue; // never written
        bool mismatch = false;
        if (e.turn == set.turn && e.world_time != set.world_time)
            mismatch = true;
        else if (e.world_time == set.world_time && !e.same_values(set))
            mismatch = true;
        if (mismatch) {
            out_of_sync_turn = set.turn;
            if (handler) handler->notify_window_param(COMM_OUT_OF_SYNC, static_cast<int>(set.turn));
            return 0;
        }
    }
    in_sync = 1;
    return 1;
}

int VOK_Sync_Check::is_player_out_of_sync(int player, uint32_t turn) const {
    if (player < 1) return 0;
    const VOK_Sync_Entry* own = nullptr;
    for (const VOK_Sync_Entry& e : ring)
        if (e.player == static_cast<uint32_t>(player) && e.turn == turn) own = &e;
    if (!own) return 0;
    int agree = 0, disagree = 0;
    for (const VOK_Sync_Entry& e : ring) {
        if (e.player == 0 || e.player == static_cast<uint32_t>(player) || e.turn != turn) continue;
        if (e.same_values(*own))
            ++agree;
        else
            ++disagree;
    }
    int humans = 0;
    for (int n = 1; n <= 9; ++n)
        if (handler && handler->get_player_state(n) == 2) ++humans;
    // Waits for as many other sets as there are other humans. A tie clears the player, so of three
    // humans one is named only when both others differ from it.
    if (agree + disagree < humans - 1) return 0;
    return disagree > agree ? 1 : 0;
}
