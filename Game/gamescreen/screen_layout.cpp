/*
 * Turns the parsed layout table into rectangles and anchors for one screen width. The width picks
 * a column group, each cell goes through one checked number parser, and reading stops at the first
 * bad cell with a message naming it. Values gather in a local layout that is copied out only after
 * the last check, so a refused table leaves the caller's layout untouched.
 */
#include "Game/gamescreen/screen_layout.h"

#include "Engine/foundation/text_table.h"

#include <cerrno>
#include <cstdlib>

int morak_screen_layout_group(int width) {
    if (width == 1024) return 1;
    if (width == 1280) return 2;
    return 0;
}

namespace {

bool layout_cell(const VOK_Text_Table& t, int row, int col, int32_t* out, std::string& error) {
    const std::string where = "screen layout row " + std::to_string(row) + " cell " + std::to_string(col);
    if (row >= t.row_count() || col >= t.cell_count(row)) {
        error = where + ": missing";
        return false;
    }
    const char* s = t.cell(row, col);
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so a value left by an earlier call
    // would refuse a good cell.
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    while (end && (*end == ' ')) ++end;
    if (!s[0] || !end || *end || errno || v < -32768 || v > 32767) {
        error = where + ": not a number";
        return false;
    }
    *out = int32_t(v);
    return true;
}

} // namespace

bool morak_read_screen_layout(const VOK_Text_Table& t, int width, MORAK_Screen_Layout* out, std::string& error) {
    MORAK_Screen_Layout l;
    l.group = morak_screen_layout_group(width);
    // Each group takes four cells after the label: group 2 starts at 1 + 4 * 2 = 9.
    const int base = 1 + 4 * l.group;
    for (int row = MORAK_Screen_Layout::first_rect_row; row <= MORAK_Screen_Layout::last_rect_row; ++row) {
        if (row >= 27 && row <= 29) continue; // not read
        MORAK_Screen_Rect& r = l.rows[row];
        if (!layout_cell(t, row, base, &r.x, error) || !layout_cell(t, row, base + 1, &r.y, error) ||
            !layout_cell(t, row, base + 2, &r.w, error) || !layout_cell(t, row, base + 3, &r.h, error))
            return false;
        if (r.w < 0 || r.h < 0) {
            error = "screen layout row " + std::to_string(row) + ": negative size";
            return false;
        }
    }
    if (l.rows[31].y <= 0) {
        error = "screen layout row 31: the chat line spacing must be above 0";
        return false;
    }
    for (int row = MORAK_Screen_Layout::first_anchor_row; row <= MORAK_Screen_Layout::last_anchor_row; ++row)
        for (int c = 0; c < 8; ++c)
            if (!layout_cell(t, row, c + 1, &l.anchors[row - MORAK_Screen_Layout::first_anchor_row][c], error))
                return false;
    *out = l;
    return true;
}
