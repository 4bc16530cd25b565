#include "Engine/foundation/text_table.h"

#include "Engine/foundation/resource_file.h"
#include "Engine/foundation/resource_writer.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {
std::unique_ptr<VOK_Text_Table> table_of(const std::string& text, const char* name = "t") {
    return std::make_unique<VOK_Text_Table>(name, static_cast<int32_t>(text.size()), text.data());
}
} // namespace

TEST(Text_Table, RowsCellsAndQuotes) {
    auto t = table_of("a\tb\tc\r\n"
                      "1\t\"say \"\"hi\"\"\"\t3\r\n"
                      "\t\t\r\n");
    ASSERT_EQ(t->row_count(), 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(t->cell_count(r), 3);
    EXPECT_STREQ(t->cell(0, 0), "a");
    EXPECT_STREQ(t->cell(0, 2), "c");
    EXPECT_STREQ(t->cell(1, 1), "say \"hi\"");
    EXPECT_STREQ(t->cell(1, 2), "3");
    EXPECT_STREQ(t->cell(2, 0), "");
    EXPECT_STREQ(t->cell(2, 2), "");
    // Cells the table does not have read as empty texts.
    EXPECT_STREQ(t->cell(0, 3), "");
    EXPECT_STREQ(t->cell(3, 0), "");
    EXPECT_STREQ(t->cell(-1, 0), "");
}

TEST(Text_Table, EdgesOfTheText) {
    struct Case {
        std::string text;
        std::vector<std::vector<std::string>> rows;
    };
    const Case cases[] = {
        {"", {}},
        {"no line end", {}}, // text after the last CR is not a row
        {"x\r\ntail", {{"x"}}},
        {"x\r", {{"x"}}},                               // CR as the very last byte
        {"\"\r\n\"\"\r\n\"a\r\n", {{""}, {""}, {""}}},  // lone and empty quotes
        {"a\"\"\"\"b\tq\"\r\n", {{"a\"b", "q\""}}},     // quote runs inside a cell fold
        {"\"x\ty\"\r\n", {{"", "y\""}}},                // a tab still ends a quoted cell
        {std::string("n\0ul\tz\r\n", 8), {{"n", "z"}}}, // an embedded zero cuts a cell
    };
    for (const Case& c : cases) {
        auto t = table_of(c.text);
        ASSERT_EQ(t->row_count(), static_cast<int>(c.rows.size())) << c.text;
        for (size_t r = 0; r < c.rows.size(); ++r) {
            ASSERT_EQ(t->cell_count(static_cast<int>(r)), static_cast<int>(c.rows[r].size())) << c.text;
            for (size_t k = 0; k < c.rows[r].size(); ++k)
                EXPECT_EQ(t->cell(static_cast<int>(r), static_cast<int>(k)), c.rows[r][k]) << c.text;
        }
    }
}

TEST(Text_Table, NameIsCutToTwelveCharacters) {
    auto t = table_of("a\r\n", "screen_coords.txt");
    EXPECT_STREQ(t->name(), "screen_coord");
}

TEST(Text_Table, LoadsFromAnArchiveResource) {
    VOK_Resource_File::close_all();
    const std::string text = "w\t800\r\nx\t1024\r\n";
    VOK_Resource_Writer w;
    w.add(RESOURCE_BINA, 53290, text.data(), text.size());
    ASSERT_TRUE(w.write("tt_table.drs"));
    for (int mode : {0, 1}) {
        VOK_Resource_File::open_archive("tt_table.drs", "tkvf", "", mode);
        std::unique_ptr<VOK_Text_Table> t(VOK_Text_Table::load("screen_coords.txt", 53290));
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->row_count(), 2);
        EXPECT_STREQ(t->cell(1, 1), "1024");
        EXPECT_EQ(VOK_Text_Table::load("x", 53291), nullptr);
        // The table holds its own copy: the archive may go.
        VOK_Resource_File::close_all();
        EXPECT_STREQ(t->cell(0, 1), "800");
    }
}
