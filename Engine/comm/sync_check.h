#pragma once
// The checksum exchange: on turns 10, 50, 90, ... every machine condenses its world into a set of
// check values, keeps it in a ring of 54 sets and sends it to the others as an 'M'; every set that
// arrives, and every own one, is compared with the stored sets of the same moment. A difference
// tells the window the turn it was found on (6074). After such a report, each player's set can be
// judged against the majority of the others' to name the machine that went its own way.
#include <cstdint>

class VOK_Comm_Handler;

// One ring entry; player 0 marks an entry never written.
struct VOK_Sync_Entry {
    uint32_t player = 0;
    uint32_t world_time = 0;
    uint32_t turn = 0;
    uint32_t world_time_2 = 0;
    uint32_t total_1 = 0, total_2 = 0, total_3 = 0;
    uint32_t state_word = 0;
    uint32_t random_value = 0;
    // Equal in every compared value (world times, totals, state word, random value).
    bool same_values(const VOK_Sync_Entry& o) const {
        return world_time == o.world_time && world_time_2 == o.world_time_2 && total_1 == o.total_1 &&
               total_2 == o.total_2 && total_3 == o.total_3 && state_word == o.state_word &&
               random_value == o.random_value;
    }
};

class VOK_Sync_Check {
  public:
    static constexpr int ring_size = 54;
    static constexpr uint32_t first_check_turn = 10;
    static constexpr uint32_t check_interval = 40;

    // Without a handler nothing is sent or posted and the local player is 1.
    explicit VOK_Sync_Check(VOK_Comm_Handler* handler = nullptr) : handler(handler) {}

    void clear();
    void set_random_value(uint32_t value) { random_value = value; }
    uint32_t get_random_value() const { return random_value; }
    // Called on every turn step: on a check turn takes the local set, records and sends it (1).
    int check_turn(uint32_t turn);
    uint32_t get_last_checked_turn() const { return last_checked_turn; }
    // Stores a set and compares it with the ring: 1 in sync, 0 a mismatch (posted).
    int record(const VOK_Sync_Entry& set);
    int compare(const VOK_Sync_Entry& set);
    // 1 when the player's set of the turn differs from the majority of the others' sets of it.
    int is_player_out_of_sync(int player, uint32_t turn) const;
    int is_in_sync() const { return in_sync; }
    uint32_t get_out_of_sync_turn() const { return out_of_sync_turn; }
    uint32_t get_next_check_turn() const { return next_check_turn; }
    const VOK_Sync_Entry& entry(int i) const { return ring[i]; }

  private:
    VOK_Comm_Handler* handler = nullptr;
    uint32_t next_check_turn = first_check_turn;
    uint32_t random_value = 0;
    uint32_t last_checked_turn = 0;
    VOK_Sync_Entry ring[ring_size];
    int ring_position = 0;
    int new_set = 0;
    int in_sync = 1;
    uint32_t out_of_sync_turn = 0;
};
