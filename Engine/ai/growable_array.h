#pragma once
// The computer-player modules' growable list of 32-bit values (ids, mostly). It grows by 32 entries
// at a time, or straight to a larger size asked for. The id lists keep each value once: add_unique
// looks it up first, in a sorted copy of the values that every change keeps in step, so that the
// membership tests of lists of hundreds stay cheap.
#include <cstddef>
#include <cstdint>
#include <vector>

class VOK_Data_In;
class VOK_Data_Out;

class VOK_Growable_Array {
  public:
    int32_t count() const { return static_cast<int32_t>(items_.size()); }
    int32_t capacity() const { return static_cast<int32_t>(items_.capacity()); }
    bool empty() const { return items_.empty(); }
    int32_t get(int32_t index) const {
        return index >= 0 && index < count() ? items_[static_cast<size_t>(index)] : -1;
    }
    const std::vector<int32_t>& items() const { return items_; }
    // 1 when the value is among the used entries.
    int contains(int32_t value) const;
    void add(int32_t value);
    // Adds the value unless it is already there; 1 when it was added.
    int add_unique(int32_t value);
    // Removes the first entry of the value, keeping the order of the rest; 1 when one was removed.
    int remove_value(int32_t value);
    void remove_at(int32_t index);
    void clear() {
        items_.clear();
        sorted_.clear();
    }
    // Makes room for at least n entries.
    void reserve(int32_t n);

    // Count, then the values.
    void save(VOK_Data_Out& out) const;
    // Reads count and values, adding each with add_unique (duplicates dropped); refuses a count below
    // 0, above max or above what the input holds.
    bool load_unique(VOK_Data_In& in, int32_t max);

  private:
    void forget_sorted(int32_t value);
    std::vector<int32_t> items_;
    // The same values in ascending order (a value added twice is there twice).
    std::vector<int32_t> sorted_;
};
