#pragma once
// The computer players' 242 strategic numbers: their defaults and the groups in which the defaults
// reach a player's store. A group sets number 229 first and then its own numbers in a fixed order;
// numbers of no group keep whatever they hold.
#include <cstdint>
#include <vector>

class MORAK_Strategic_Number_Defaults {
  public:
    static constexpr int count = 242;
    // The number that every group sets first ("sn-do-not-scale-for-difficulty-level").
    static constexpr int scale_number = 229;
    MORAK_Strategic_Number_Defaults();
    virtual ~MORAK_Strategic_Number_Defaults() = default;
    // The default of number n; 0 outside 0..241.
    int32_t get(int n) const { return n >= 0 && n < count ? values_[n] : 0; }

  private:
    int32_t values_[count];
};

// The numbers group g sets after 229, in order, into out. False (out empty) for a number that is no
// group; groups 28, 30 and 41 are groups that set 229 alone.
bool morak_strategic_number_group(int group, std::vector<int>& out);
// The groups a change of victory type applies, in order: 1, 2, 12, 13, 14, 16, 17, 18, 21..49.
const std::vector<int>& morak_strategic_number_group_order();
