#pragma once
// The sprite draw list: a recorder that the map and the objects draw into (they keep their own draw
// operations and record here, below the simulation), and that the view renders. It holds the range
// of draw levels that later additions may use, and the primitives entered so far in the order they
// came (the view sorts them by row and level when it draws).
#include <cstdint>
#include <vector>

// One entered primitive. Kinds: 1 closed four-point polygon, 2 and 9 hit-point and shield bars
// (a = background, b = fill colour), 5 a line, 6 and 7 polygons of more points.
struct VOK_Draw_Primitive {
    int32_t kind = 0;
    int32_t row = 0; // list row, already offset by the list's first row
    int16_t xy[8] = {};
    int32_t level = 0;
    int32_t a = 0, b = 0;
};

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

    // Enters a primitive at screen row `row` (offset by first_row); points holds four x, y pairs.
    // Null when the level lies outside min_level..max_level or the row outside 0..row_count-1.
    VOK_Draw_Primitive* add_primitive(int kind, int row, const int16_t points[8], int level, int a, int b) {
        if (level < min_level || level > max_level) return nullptr;
        row += first_row;
        if (row < 0 || row >= row_count) return nullptr;
        VOK_Draw_Primitive p;
        p.kind = kind;
        p.row = row;
        for (int i = 0; i < 8; ++i)
            p.xy[i] = points[i];
        p.level = level;
        p.a = a;
        p.b = b;
        primitives.push_back(p);
        return &primitives.back();
    }

    int first_row = 0;
    int row_count = 4096;
    std::vector<VOK_Draw_Primitive> primitives;
    int min_level = 0;
    int max_level = level_count;
};
