/*
 * Keeps commands in arrival order and hands them out one at a time, either by lowest player within
 * a given turn or simply oldest first. Both ways end in take, which moves the bytes into one
 * shared buffer, so a take replaces what the previous one returned. Adding a command also feeds
 * the per-row counters behind the rate queries.
 */
#include "Engine/comm/command_queue.h"

#include <cstring>

VOK_Command_Queue::VOK_Command_Queue(int capacity) : capacity_(capacity < 20 ? 20 : capacity) {}

int VOK_Command_Queue::add(uint32_t turn, const void* data, int size, int player, uint8_t sequence, int row) {
    VOK_Command_Queue_Entry e;
    e.turn = turn;
    e.sequence = sequence;
    e.player = player;
    if (size > 0 && data) {
        const auto* b = static_cast<const uint8_t*>(data);
        e.data.assign(b, b + size);
    }
    pending_.push_back(std::move(e));
    // The deque itself has no limit. Doubling only keeps the reported capacity at or above the
    // count: from 2000, 4500 waiting commands lead to 8000.
    while (static_cast<int>(pending_.size()) > capacity_)
        capacity_ *= 2;
    if (row >= 1 && row <= 8) {
        const int32_t v = ++rates_[row - 1][column_];
        // Strictly greater, so the row that first reached a count keeps the record when another
        // row equals it.
        if (v > highest_count_) {
            highest_count_ = v;
            highest_row_ = row;
            highest_turn_ = static_cast<int32_t>(turn);
        }
    }
    return 1;
}

uint8_t VOK_Command_Queue::next_sequence(uint32_t turn) {
    if (turn != sequence_turn_) {
        sequence_turn_ = turn;
        sequence_counter_ = 1;
        return 1;
    }
    // The byte steps 254, 255, 0, 1, and 255 is answered as 0 too, so two calls in a row give 0.
    ++sequence_counter_;
    return sequence_counter_ == 255 ? 0 : sequence_counter_;
}

const uint8_t* VOK_Command_Queue::take(std::deque<VOK_Command_Queue_Entry>::iterator it, int* size,
                                       int* player) {
    // The swap comes before the erase, which destroys the entry and with it the bytes of the
    // previous take.
    taken_.swap(it->data);
    if (size) *size = static_cast<int>(taken_.size());
    if (player) *player = it->player;
    pending_.erase(it);
    static const uint8_t empty = 0; // an empty command still answers with a valid pointer
    return taken_.empty() ? &empty : taken_.data();
}

const uint8_t* VOK_Command_Queue::next_due(uint32_t turn, int* size, int* player) {
    auto best = pending_.end();
    for (auto it = pending_.begin(); it != pending_.end(); ++it)
        if (it->turn == turn && (best == pending_.end() || it->player < best->player)) best = it;
    if (best == pending_.end()) return nullptr;
    return take(best, size, player);
}

const uint8_t* VOK_Command_Queue::next_pending(int* size, int* player) {
    if (pending_.empty()) return nullptr;
    return take(pending_.begin(), size, player);
}

void VOK_Command_Queue::flush_all() {
    pending_.clear();
}

void VOK_Command_Queue::flush_player(int player, uint32_t from_turn) {
    for (auto it = pending_.begin(); it != pending_.end();)
        it = it->player == player && it->turn >= from_turn ? pending_.erase(it) : it + 1;
}

float VOK_Command_Queue::average_rate(int row) const {
    if (row < 0 || row > 7) return 0.0f;
    const int32_t sum = rates_[row][0] + rates_[row][1] + rates_[row][2] + rates_[row][3];
    return static_cast<float>(sum) / 4.0f;
}

void VOK_Command_Queue::highest_rate(int* count, int* row, int* turn) const {
    if (count) *count = highest_count_;
    if (row) *row = highest_row_;
    if (turn) *turn = highest_turn_;
}
