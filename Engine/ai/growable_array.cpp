#include "Engine/ai/growable_array.h"

#include "Engine/data/data_io.h"

#include <algorithm>

int VOK_Growable_Array::contains(int32_t value) const {
    return std::find(items_.begin(), items_.end(), value) != items_.end() ? 1 : 0;
}

void VOK_Growable_Array::reserve(int32_t n) {
    if (n > capacity()) items_.reserve(static_cast<size_t>(n));
}

void VOK_Growable_Array::add(int32_t value) {
    if (items_.size() == items_.capacity()) items_.reserve(items_.capacity() + 32);
    items_.push_back(value);
}

int VOK_Growable_Array::add_unique(int32_t value) {
    if (contains(value)) return 0;
    add(value);
    return 1;
}

int VOK_Growable_Array::remove_value(int32_t value) {
    auto it = std::find(items_.begin(), items_.end(), value);
    if (it == items_.end()) return 0;
    items_.erase(it);
    return 1;
}

void VOK_Growable_Array::remove_at(int32_t index) {
    if (index >= 0 && index < count()) items_.erase(items_.begin() + index);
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
    items_.clear();
    for (int32_t v : values)
        add_unique(v);
    return true;
}
