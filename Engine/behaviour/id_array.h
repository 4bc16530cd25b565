#pragma once
// A growable array of object ids: the items, their count, a spare word and the capacity. The unit AI
// keeps its pursuers in one.
#include <cstdint>
#include <memory>

class VOK_Id_Array {
  public:
    // Room for exactly capacity ids (none when memory runs out).
    explicit VOK_Id_Array(int32_t capacity = 0);
    VOK_Id_Array(const VOK_Id_Array&) = delete;
    VOK_Id_Array& operator=(const VOK_Id_Array&) = delete;

    // Room for n ids: when n is at least the capacity it is raised to capacity + 32 if below that;
    // the first ids that fit are kept (a smaller n shrinks the array and clamps the count). 0 when
    // memory runs out, and then nothing changes.
    int reserve(int32_t n);
    // Appends the id when it is not yet present; 0 only when the array cannot grow.
    int add_unique(int32_t id);
    // Removes the first copy of the id, shifting the later ids down; 0 when absent.
    int remove(int32_t id);
    void remove_at(int32_t index);
    bool contains(int32_t id) const;
    void clear() { count_ = 0; }

    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }
    int32_t operator[](int32_t i) const { return items_[i]; }
    int32_t spare = 0;

  private:
    std::unique_ptr<int32_t[]> items_;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};
