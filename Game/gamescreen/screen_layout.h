#pragma once
// The game screen's layout table ("screen_coords.txt"): rows of tab-separated cells, cell 0 a label.
// Rows 3..26 and 30..32 hold a rectangle (x, y, w, h) per screen width: cells 1..4 for every width
// but 1024 and 1280, 5..8 for 1024, 9..12 for 1280. Rows 36..41 hold eight anchor values (left, top,
// right and bottom offsets, minimum and maximum width, minimum and maximum height) in cells 1..8.
// The reader checks every row it will use before the screen places anything, so a short or broken
// table refuses the layout instead of placing panels from missing cells.
#include <cstdint>
#include <string>

class VOK_Text_Table;

struct MORAK_Screen_Rect {
    int32_t x = 0, y = 0, w = 0, h = 0;
};

struct MORAK_Screen_Layout {
    static constexpr int first_rect_row = 3, last_rect_row = 32;
    static constexpr int first_anchor_row = 36, last_anchor_row = 41;
    int group = 0; // 0: 800 columns, 1: 1024, 2: 1280
    MORAK_Screen_Rect rows[last_rect_row + 1];
    int32_t anchors[last_anchor_row - first_anchor_row + 1][8] = {};
    const int32_t* anchor(int row) const { return anchors[row - first_anchor_row]; }
};

// The column group of a screen width: 1 for 1024, 2 for 1280, else 0.
int morak_screen_layout_group(int width);

// Reads the rows for a screen width; false with the first bad row and cell named in `error`.
// Refused: a missing row or cell, a cell that is not a whole number in -32768..32767, a negative width
// or height, and a chat row (31) whose line spacing (its second cell) is not above 0.
bool morak_read_screen_layout(const VOK_Text_Table& table, int width, MORAK_Screen_Layout* out, std::string& error);
