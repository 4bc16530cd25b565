#pragma once
// The checksum exchange as far as the handler asks it: the random value each world step ends with,
// the turn check and the out-of-sync question. Checksums are not exchanged yet: no player is ever
// found out of sync.
#include <cstdint>

class VOK_Sync_Check {
  public:
    void set_random_value(uint32_t value) { random_value = value; }
    uint32_t get_random_value() const { return random_value; }
    void check_turn(uint32_t turn) { last_checked_turn = turn; }
    uint32_t get_last_checked_turn() const { return last_checked_turn; }
    int is_player_out_of_sync(int /*player*/, uint32_t /*turn*/) const { return 0; }

  private:
    uint32_t random_value = 0;
    uint32_t last_checked_turn = 0;
};
