#pragma once
// The commands waiting for their execution turn. Every machine must take the commands of a turn in
// one order whatever order they arrived in: by player, then by arrival (a sender's sequenced
// messages arrive in its serial order on every machine). The queue never loses a pending command:
// where a fixed ring would overwrite the oldest slot, it grows.
#include <cstdint>
#include <deque>
#include <vector>

// One waiting command: a private copy of its bytes, its execution turn, and the player and
// sequence number that order it within the turn.
struct VOK_Command_Queue_Entry {
    uint32_t turn = 0;
    uint8_t sequence = 0;
    int player = 0;
    std::vector<uint8_t> data;
};

class VOK_Command_Queue {
  public:
    // Slots reported by capacity(): never below 20; grows when more commands wait than it holds.
    explicit VOK_Command_Queue(int capacity);

    // Stores a copy of the command. The statistics row (1..8) counts the command for that player;
    // any other row counts nothing. Returns 1.
    int add(uint32_t turn, const void* data, int size, int player, uint8_t sequence, int row);
    // The sequence number of the next local command of the turn: 1, 2, ..., 254, 0, 0, 1, ...
    uint8_t next_sequence(uint32_t turn);
    // The pending command of that turn of the lowest player, earliest arrival first; its size in
    // *size (when size is not null) and its player in *player. The bytes stay valid until the next
    // take. Null when none is due.
    const uint8_t* next_due(uint32_t turn, int* size, int* player = nullptr);
    // The earliest pending command of any turn (single player: issue order).
    const uint8_t* next_pending(int* size, int* player = nullptr);
    void flush_all();
    // Drops the player's pending commands of from_turn and later (every one by default).
    void flush_player(int player, uint32_t from_turn = 0);

    int pending_count() const { return static_cast<int>(pending_.size()); }
    // The pending commands in arrival order.
    const std::deque<VOK_Command_Queue_Entry>& pending() const { return pending_; }
    int capacity() const { return capacity_; }
    // Sum of the row's four counters / 4 (row 0..7 is player 1..8); 0 outside.
    float average_rate(int row) const;
    void highest_rate(int* count, int* row, int* turn) const;

  private:
    const uint8_t* take(std::deque<VOK_Command_Queue_Entry>::iterator it, int* size, int* player);

    int capacity_;
    std::deque<VOK_Command_Queue_Entry> pending_; // in arrival order
    std::vector<uint8_t> taken_;
    uint32_t sequence_turn_ = 0;
    uint8_t sequence_counter_ = 1;
    int32_t rates_[8][4] = {};
    int column_ = 0;
    int32_t highest_count_ = 0, highest_row_ = -1, highest_turn_ = -1;
};
