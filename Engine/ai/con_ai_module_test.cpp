// The city plan: its file's lines, the origin it stands on, the places' counts and flags, its file
// and its saved block.
#include "Engine/ai/con_ai_module.h"

#include "Engine/data/data_io.h"
#include "Engine/foundation/byte_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Keeps the history lines the module writes.
struct Logged_Plan : VOK_ConAIModule {
    std::vector<std::string> lines;
    void history(const char* text) override { lines.emplace_back(text); }
};

std::vector<uint8_t> saved(const VOK_ConAIModule& m) {
    Byte_Writer w;
    VOK_Memory_Out out(w);
    m.save(out);
    return w.take();
}

bool load(VOK_ConAIModule& m, const std::vector<uint8_t>& bytes, size_t n) {
    Byte_Reader r(bytes.data(), n);
    VOK_Memory_In in(r);
    return m.load(in);
}

std::string plan_file(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_TRUE(f);
    if (f) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return path;
}

} // namespace

// Each way a line can be wrong is named with its line number and skipped; comments, blank lines and
// a CR before the LF are not faults; a place held twice keeps its first line.
TEST(ConAIModule, PlanLinesAreReadOrRefusedByNumber) {
    const std::string text = "  // the town\r\n"
                             "\r\n"
                             "1.5 2.5 0 3 3 1 70 House\r\n"
                             "1.5 2.5 0 2 2 1 12 Again\r\n"
                             "nan 0 0 1 1 1 70 A\r\n"
                             "70000 0 0 1 1 1 70 B\r\n"
                             "0 0 0 -1 1 1 70 C\r\n"
                             "0 0 0 1 1 1 -2 D\r\n"
                             "0 0 0 1 1 1 2147483648 E\r\n"
                             "0 0 0 1 1 1 70\r\n"
                             "0 0 0 1 1 1 70 F extra\r\n"
                             "0 0 0 1 1 1 70 " +
                             std::string(64, 'n') + "\r\n" + std::string(256, 'x') +
                             "\n"
                             "4\t-3 0 2 2 1 -1 Any";
    const VOK_City_Plan_Text plan = VOK_ConAIModule::parse_plan(text.data(), text.size());
    ASSERT_EQ(plan.items.size(), 2u);
    EXPECT_EQ(plan.items[0].name, "House");
    EXPECT_EQ(plan.items[0].type, 70);
    EXPECT_EQ(plan.items[0].x, 1.5f);
    EXPECT_EQ(plan.items[0].size_x, 3.0f);
    EXPECT_EQ(plan.items[1].type, -1);
    EXPECT_EQ(plan.items[1].y, -3.0f);
    const std::vector<std::string> want = {
        "line 5: a position or size that is not a finite number",
        "line 6: a position or size out of range",
        "line 7: a position or size out of range",
        "line 8: a type that is not -1 to 32767",
        "line 9: a type that is not -1 to 32767",
        "line 10: not \"X Y Z SIZE-X SIZE-Y SIZE-Z TYPE NAME\"",
        "line 11: not \"X Y Z SIZE-X SIZE-Y SIZE-Z TYPE NAME\"",
        "line 12: a name over 63 characters",
        "line 13: a line over 255 characters",
    };
    EXPECT_EQ(plan.problems, want);
    // A NUL inside a line refuses that line only.
    const std::string nul("1 1 0 1 1 1 70 A\0B\n2 2 0 1 1 1 70 C\n", 36);
    const VOK_City_Plan_Text two = VOK_ConAIModule::parse_plan(nul.data(), nul.size());
    ASSERT_EQ(two.items.size(), 1u);
    EXPECT_EQ(two.items[0].name, "C");
    EXPECT_EQ(two.problems, std::vector<std::string>{"line 1: a character that is not text"});
}

// The plan stands on the main building at (40, 40) of a 100 x 100 map: every place moves by it, and
// one that then reaches outside the map (x - 45 with half size 1.5) is dropped. An origin outside
// the map empties the plan.
TEST(ConAIModule, TheOriginMovesThePlanAndDropsWhatLeavesTheMap) {
    Logged_Plan m;
    const std::string text =
        "-45 0 0 3 3 1 70 West\r\n2 -3 0 3 3 1 12 Barracks\r\n-38.5 0 0 3 3 1 70 Edge\r\n";
    EXPECT_EQ(m.read_plan_text(text.data(), text.size(), 0.0f, 0.0f, 0.0f), 3);
    m.set_origin(100, 100, 40.0f, 40.0f, 0.0f);
    ASSERT_EQ(m.plan_items().size(), 2u);
    EXPECT_EQ(m.plan_items()[0].x, 42.0f);
    EXPECT_EQ(m.plan_items()[0].y, 37.0f);
    EXPECT_EQ(m.plan_items()[1].x, 1.5f); // its left edge exactly at 0: kept
    for (const float o : {0.0f, 100.0f, -1.0f}) {
        Logged_Plan n;
        n.read_plan_text(text.data(), text.size(), 0.0f, 0.0f, 0.0f);
        n.set_origin(100, 100, o, 40.0f, 0.0f);
        EXPECT_TRUE(n.plan_items().empty()) << o;
    }
}

// A placement blocked at a place raises its failure count by 10; each release with the lower flag
// takes 1 off and frees the place; counts never go below 0.
TEST(ConAIModule, FailureCountsAndReleases) {
    Logged_Plan m;
    const std::string text = "1 1 0 1 1 1 70 A\n5 5 0 1 1 1 12 B\n";
    m.read_plan_text(text.data(), text.size(), 0.0f, 0.0f, 0.0f);
    m.set_occupied_at(1.0f, 1.0f, 1);
    EXPECT_FALSE(m.find_at(1.0f, 1.0f)->is_free());
    m.raise_count_at(1.0f, 1.0f, 10);
    m.find_at(1.0f, 1.0f)->item_id = 7;
    EXPECT_EQ(m.release_at(1.0f, 1.0f, 1), 7);
    EXPECT_EQ(m.find_at(1.0f, 1.0f)->failures, 9);
    EXPECT_TRUE(m.find_at(1.0f, 1.0f)->is_free());
    EXPECT_EQ(m.find_at(1.0f, 1.0f)->item_id, -1);
    EXPECT_EQ(m.release_at(1.0f, 1.0f, 0), -1);
    EXPECT_EQ(m.find_at(1.0f, 1.0f)->failures, 9);
    m.lower_count_at(1.0f, 1.0f, 20);
    EXPECT_EQ(m.find_at(1.0f, 1.0f)->failures, 0);
    EXPECT_EQ(m.release_at(2.0f, 2.0f, 1), -1);    // no place there
    EXPECT_EQ(m.find_at(1.00001f, 1.0f), nullptr); // places match exactly
    VOK_Construction_Plan_Item dock;
    dock.type = 45, dock.x = 9.5f, dock.y = 9.5f;
    m.add_placed(dock);
    EXPECT_EQ(m.find_placed_at(9.5f, 9.5f)->type, 45);
    EXPECT_EQ(m.find_at(9.5f, 9.5f)->type, 45);
}

// "NONE" and an empty name load no plan; a file that cannot be read gives 0 with empty lists; a
// path longer than the 63 characters the name keeps is still opened whole.
TEST(ConAIModule, PlanFilesAndTheirNames) {
    Logged_Plan m;
    EXPECT_EQ(m.load_plan("NONE", 100, 100, 0.0f, 0.0f, 0.0f), 1);
    EXPECT_EQ(m.get_plan_name(), "NONE");
    EXPECT_EQ(m.lines, std::vector<std::string>{"There is no construction plan to load."});
    EXPECT_EQ(m.load_plan("", 100, 100, 0.0f, 0.0f, 0.0f), 1);
    EXPECT_EQ(m.get_plan_name(), "NULL");
    EXPECT_FALSE(m.is_active());

    const std::string path =
        plan_file(std::string(70, 'p') + ".cty", "1 1 0 1 1 1 70 A\r\n2 2 0 1 1 1 70 B\r\nbad\r\n");
    m.lines.clear();
    ASSERT_EQ(m.load_plan(path.c_str(), 100, 100, 0.0f, 0.0f, 0.0f), 1);
    EXPECT_EQ(m.get_plan_name(), path.substr(0, 63));
    EXPECT_EQ(m.plan_items().size(), 2u);
    ASSERT_EQ(m.lines.size(), 2u);
    EXPECT_EQ(m.lines[0], "Loading construction plan in file '" + path + "'.");
    EXPECT_NE(m.lines[1].find("line 3: not"), std::string::npos) << m.lines[1];
    EXPECT_FALSE(m.is_active()); // waits for its origin
    m.set_origin(100, 100, 50.0f, 50.0f, 0.0f);
    EXPECT_TRUE(m.is_active());

    EXPECT_EQ(m.load_plan((path + ".missing").c_str(), 100, 100, 0.0f, 0.0f, 0.0f), 0);
    EXPECT_TRUE(m.plan_items().empty());
    std::remove(path.c_str());
}

// The saved block reads back to the same bytes; a cut anywhere, a count beyond the bytes, a
// position that is not finite or a map size out of range is refused with the module unchanged.
TEST(ConAIModule, SavedBlockRoundTripsAndRefusesDamage) {
    Logged_Plan m;
    const std::string text = "1 1 0 3 3 1 70 House\n-4 2 0 2 2 1 -1 Any\n";
    m.read_plan_text(text.data(), text.size(), 0.0f, 0.0f, 0.0f);
    m.set_origin(60, 60, 30.0f, 30.0f, 0.0f);
    m.raise_count_at(31.0f, 31.0f, 3);
    VOK_Construction_Plan_Item dock;
    dock.name = "Dock", dock.type = 45, dock.x = 9.5f, dock.y = 9.5f, dock.item_id = 4;
    m.add_placed(dock);
    const std::vector<uint8_t> bytes = saved(m);
    VOK_ConAIModule back;
    ASSERT_TRUE(load(back, bytes, bytes.size()));
    EXPECT_EQ(saved(back), bytes);
    EXPECT_EQ(back.plan_items().size(), 2u);
    EXPECT_EQ(back.find_at(31.0f, 31.0f)->failures, 3);
    EXPECT_EQ(back.placed_items().at(0).item_id, 4);

    const std::vector<uint8_t> empty = saved(VOK_ConAIModule());
    for (size_t n = 0; n < bytes.size(); ++n) {
        VOK_ConAIModule cut;
        EXPECT_FALSE(load(cut, bytes, n)) << n;
        EXPECT_EQ(saved(cut), empty) << n;
    }
    // Offsets: the plan count, the name's length and characters, the origin and map size, the items.
    const size_t name_length = static_cast<size_t>(bytes[4]);
    const size_t origin_at = 8 + name_length, first_item_at = origin_at + 20;
    struct Bad {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const Bad cases[] = {
        {"a plan count beyond the bytes", 0, 1000},
        {"a negative count", 0, 0xFFFFFFFFu},
        {"an origin that is not finite", origin_at, 0x7FC00000u},
        {"a map width below -1", origin_at + 12, 0xFFFFFFFEu},
        {"a map height above 65535", origin_at + 16, 65536},
        {"an item name longer than its field", first_item_at, 256},
        {"an item position that is not finite", first_item_at + 4 + 5 + 12, 0x7F800000u},
    };
    for (const Bad& bad : cases) {
        std::vector<uint8_t> b = bytes;
        std::memcpy(b.data() + bad.at, &bad.value, 4);
        VOK_ConAIModule refused;
        EXPECT_FALSE(load(refused, b, b.size())) << bad.what;
        EXPECT_EQ(saved(refused), empty) << bad.what;
    }
}
