#pragma once
// The part of the view's sorted draw list that the map uses before the view is built: the range of
// draw levels that later additions may use.
#include <cstdint>

class VOK_Sprite_Draw_List {
  public:
    static constexpr int level_count = 40;

    // Orders a and b and limits later additions to levels a..b, a raised to at least 0 and b
    // lowered to the list's level count.
    void set_level_range(int a, int b) {
        if (a > b) {
            const int t = a;
            a = b;
            b = t;
        }
        min_level = a < 0 ? 0 : a;
        max_level = b > level_count ? level_count : b;
    }

    int min_level = 0;
    int max_level = level_count;
};
