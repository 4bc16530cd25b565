#pragma once
// The cost of one thing in a computer player's resources: n entries (at most 8), entry i the amount
// of resource kind i. Entries past n read as -1 and take nothing.
#include <cstdint>

class VOK_Resource_Cost_List {
  public:
    static constexpr int max_entries = 8;
    // n is held to 0..8.
    explicit VOK_Resource_Cost_List(int n);
    virtual ~VOK_Resource_Cost_List() = default;
    // Entry i, or -1 outside 0..n-1.
    int32_t get_amount(int i) const;
    // Adds amount to entry i (nothing outside 0..n-1; the sum saturates); answers i.
    int add_amount(int i, int32_t amount);
    int count() const { return count_; }

  private:
    int32_t count_;
    int32_t amounts_[max_entries];
};
