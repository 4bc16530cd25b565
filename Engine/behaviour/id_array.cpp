/*
 * Keeps the ids in one heap block in the order they were added, with count_ marking the used part.
 * add_unique searches before it appends and calls reserve when the block is full; remove finds the
 * first copy and lets remove_at close the gap. Running out of memory is answered with 0, not an
 * exception.
 */
#include "Engine/behaviour/id_array.h"

#include <new>

VOK_Id_Array::VOK_Id_Array(int32_t capacity) {
    if (capacity <= 0) return;
    items_.reset(new (std::nothrow) int32_t[capacity]);
    if (items_) capacity_ = capacity;
}

int VOK_Id_Array::reserve(int32_t n) {
    if (n < 0) n = 0;
    // Adding to a full array of 10 asks for 11 and gets 42, so the next 31 additions allocate
    // nothing.
    if (n >= capacity_ && n < capacity_ + 32) n = capacity_ + 32;
    if (n == capacity_) return 1;
    std::unique_ptr<int32_t[]> fresh(new (std::nothrow) int32_t[n > 0 ? n : 1]);
    if (!fresh) return 0;
    const int32_t keep = count_ < n ? count_ : n;
    for (int32_t i = 0; i < keep; ++i)
        fresh[i] = items_[i];
    for (int32_t i = keep; i < n; ++i)
        fresh[i] = -1;
    items_ = std::move(fresh);
    capacity_ = n;
    count_ = keep;
    return 1;
}

int VOK_Id_Array::add_unique(int32_t id) {
    if (contains(id)) return 1;
    if (count_ >= capacity_ && !reserve(count_ + 1)) return 0;
    items_[count_++] = id;
    return 1;
}

int VOK_Id_Array::remove(int32_t id) {
    for (int32_t i = 0; i < count_; ++i)
        if (items_[i] == id) {
            remove_at(i);
            return 1;
        }
    return 0;
}

void VOK_Id_Array::remove_at(int32_t index) {
    if (index < 0 || index >= count_) return;
    for (int32_t i = index + 1; i < count_; ++i)
        items_[i - 1] = items_[i];
    --count_;
}

bool VOK_Id_Array::contains(int32_t id) const {
    for (int32_t i = 0; i < count_; ++i)
        if (items_[i] == id) return true;
    return false;
}
