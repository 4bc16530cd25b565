/*
 * Keeps the list twice: items_ in the order the values were added, sorted_ in ascending order for
 * binary search. Adding, removing and clearing go through both vectors, so they hold the same
 * values equally often. Loading reads into a side vector first and only then replaces the
 * contents.
 */
#include "Engine/ai/growable_array.h"

#include "Engine/data/data_io.h"

#include <algorithm>

int VOK_Growable_Array::contains(int32_t value) const {
    // Values outside the range held are answered without a search; the empty test has to come
    // first, as front() and back() need an entry.
    if (sorted_.empty() || value < sorted_.front() || value > sorted_.back()) return 0;
    return std::binary_search(sorted_.begin(), sorted_.end(), value) ? 1 : 0;
}

void VOK_Growable_Array::forget_sorted(int32_t value) {
    const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), value);
    // Takes out one copy only: from 1, 5, 5 a removal of 5 leaves 1, 5.
    if (at != sorted_.end() && *at == value) sorted_.erase(at);
}

void VOK_Growable_Array::reserve(int32_t n) {
    if (n > capacity()) {
        items_.reserve(static_cast<size_t>(n));
        sorted_.reserve(static_cast<size_t>(n));
    }
}

void VOK_Growable_Array::add(int32_t value) {
    if (items_.size() == items_.capacity()) items_.reserve(items_.capacity() + 32);
    items_.push_back(value);
    // Ids mostly arrive in ascending order: those go to the end at once.
    if (sorted_.empty() || value >= sorted_.back())
        sorted_.push_back(value);
    else
        sorted_.insert(std::upper_bound(sorted_.begin(), sorted_.end(), value), value);
}

int VOK_Growable_Array::add_unique(int32_t value) {
    if (contains(value)) return 0;
    add(value);
    return 1;
}

int VOK_Growable_Array::remove_value(int32_t value) {
    if (!contains(value)) return 0;
    auto it = std::find(items_.begin(), items_.end(), value);
    if (it == items_.end()) return 0;
    items_.erase(it);
    forget_sorted(value);
    return 1;
}

void VOK_Growable_Array::remove_at(int32_t index) {
    if (index < 0 || index >= count()) return;
    // Has to run before the erase, which moves the next value into this place or shortens the
    // list.
    forget_sorted(items_[static_cast<size_t>(index)]);
    items_.erase(items_.begin() + index);
}

void VOK_Growable_Array::save(VOK_Data_Out& out) const {
    out.i32(count());
    for (int32_t v : items_)
        out.i32(v);
}

bool VOK_Growable_Array::load_unique(VOK_Data_In& in, int32_t max) {
    const int32_t n = in.i32();
    if (in.failed()) return false;
    if (n < 0 || n > max || !in.can_hold(n, 4)) {
        in.fail("an id list of a bad count");
        return false;
    }
    std::vector<int32_t> values(static_cast<size_t>(n));
    for (int32_t& v : values)
        v = in.i32();
    if (in.failed()) return false;
    clear();
    for (int32_t v : values)
        add_unique(v);
    return true;
}
