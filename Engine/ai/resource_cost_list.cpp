/*
 * Holds eight amounts of which the first count_ are live; the constructor sets the rest to -1.
 */
#include "Engine/ai/resource_cost_list.h"

VOK_Resource_Cost_List::VOK_Resource_Cost_List(int n)
    : count_(n < 0 ? 0 : n > max_entries ? max_entries : n) {
    for (int i = 0; i < max_entries; ++i)
        amounts_[i] = i < count_ ? 0 : -1;
}

int32_t VOK_Resource_Cost_List::get_amount(int i) const {
    return i >= 0 && i < count_ ? amounts_[i] : -1;
}

int VOK_Resource_Cost_List::add_amount(int i, int32_t amount) {
    if (i < 0 || i >= count_) return i;
    // Widened to 64 bits so that the sum can't overflow before it is clamped.
    const int64_t sum = static_cast<int64_t>(amounts_[i]) + amount;
    amounts_[i] = static_cast<int32_t>(sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : sum);
    return i;
}
