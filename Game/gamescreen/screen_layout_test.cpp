/*
 * Feeds tables built in memory to the layout reader and checks what it accepts and what it
 * refuses. One helper makes a complete table whose numbers encode their own position, a test may
 * then spoil a copy of it, and another helper joins the rows into tab-separated text for the
 * parser. The tests cover the column group chosen by width, the message for a bad row or cell, and
 * tables cut off at many lengths.
 */
#include "Game/gamescreen/screen_layout.h"

#include "Engine/foundation/text_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A full table: every rectangle row "x y w h" per group from its row number, so a value shows
// which row and group it came from; anchored rows 1..8.
std::vector<std::vector<std::string>> full_rows() {
    // Indexes run to 41, the last anchor row. Rows not filled below keep a single cell, so reading
    // a rectangle from one of them would fail as missing.
    std::vector<std::vector<std::string>> rows(42, std::vector<std::string>{"unused"});
    for (int r = 3; r <= 32; ++r) {
        rows[r] = {"row"};
        for (int g = 0; g < 3; ++g)
            for (int c = 0; c < 4; ++c) rows[r].push_back(std::to_string(r * 100 + g * 10 + c + 1));
    }
    for (int r = 36; r <= 41; ++r) {
        rows[r] = {"anchor"};
        for (int c = 1; c <= 8; ++c) rows[r].push_back(std::to_string(r * 10 + c));
    }
    return rows;
}

std::string text_of(const std::vector<std::vector<std::string>>& rows) {
    std::string t;
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) t += (i ? "\t" : "") + row[i];
        t += "\r\n";
    }
    return t;
}

bool read(const std::vector<std::vector<std::string>>& rows, int width, MORAK_Screen_Layout* l, std::string& error) {
    const std::string t = text_of(rows);
    VOK_Text_Table table("screen_coords", int32_t(t.size()), t.c_str());
    return morak_read_screen_layout(table, width, l, error);
}

} // namespace

TEST(Screen_Layout, PicksTheColumnGroupByWidth) {
    const struct {
        int width, group;
    } cases[] = {{800, 0}, {1024, 1}, {1280, 2}, {1152, 0}, {640, 0}, {1600, 0}};
    for (const auto& c : cases) {
        MORAK_Screen_Layout l;
        std::string error;
        ASSERT_TRUE(read(full_rows(), c.width, &l, error)) << error;
        EXPECT_EQ(l.group, c.group) << c.width;
        // For width 1024 the base is 11, so row 5 must give x = 511; for 1280 it is 21, and row 12
        // must give h = 1224.
        const int base = 1 + 10 * c.group;
        EXPECT_EQ(l.rows[5].x, 500 + base - 1 + 1) << c.width;
        EXPECT_EQ(l.rows[12].h, 1200 + base + 3) << c.width;
        EXPECT_EQ(l.anchor(41)[7], 418);
    }
}

TEST(Screen_Layout, RefusesTablesItCannotPlaceFrom) {
    const struct {
        const char* what;
        int row, cell; // cell -1: drop the row's last cell; -2: drop the row
        const char* value;
        const char* reason;
    } cases[] = {
        {"row 26 missing", 26, -2, nullptr, "row 26 cell 1: missing"},
        {"row 41 missing", 41, -2, nullptr, "row 41 cell 1: missing"},
        {"row 40 short", 40, -1, nullptr, "row 40 cell 8: missing"},
        {"word in a cell", 7, 2, "ten", "row 7 cell 2: not a number"},
        {"empty cell", 12, 1, "", "row 12 cell 1: not a number"},
        {"trailing junk", 6, 3, "12px", "row 6 cell 3: not a number"},
        {"huge number", 11, 4, "99999999999", "row 11 cell 4: not a number"},
        {"negative width", 9, 3, "-5", "row 9: negative size"},
        {"zero chat spacing", 31, 2, "0", "row 31: the chat line spacing"},
        {"negative chat spacing", 31, 2, "-18", "row 31: the chat line spacing"},
    };
    for (const auto& c : cases) {
        auto rows = full_rows();
        // Shortening the table also drops the rows after this one, but the reader goes upward, so
        // the first row it misses is still the one named.
        if (c.cell == -2)
            rows.resize(size_t(c.row));
        else if (c.cell == -1)
            rows[size_t(c.row)].pop_back();
        else
            rows[size_t(c.row)][size_t(c.cell)] = c.value;
        MORAK_Screen_Layout l;
        // The reader only ever sets 0, 1 or 2, so a 7 that survives shows nothing was written.
        l.group = 7;
        std::string error;
        EXPECT_FALSE(read(rows, 800, &l, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(l.group, 7) << c.what << ": a refused table leaves the layout alone";
    }
    // Rows 27 to 29 and 33 to 35 are never read.
    auto rows = full_rows();
    rows[28] = {"x"};
    rows[34] = {"y"};
    MORAK_Screen_Layout l;
    std::string error;
    EXPECT_TRUE(read(rows, 1024, &l, error)) << error;
}

TEST(Screen_Layout, EveryTruncationIsRefusedOrRead) {
    const std::string t = text_of(full_rows());
    // The length argument makes the cut; the text itself stays whole. A cut may still leave a
    // readable table, for example "418" ending as "41", so the test asks only that success and an
    // empty message go together.
    for (size_t n = 0; n < t.size(); n += 7) {
        VOK_Text_Table table("screen_coords", int32_t(n), t.c_str());
        MORAK_Screen_Layout l;
        std::string error;
        const bool ok = morak_read_screen_layout(table, 1280, &l, error);
        EXPECT_EQ(ok, error.empty()) << n;
    }
}
