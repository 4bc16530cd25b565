#include "Game/gamescreen/timeline_panel.h"

#include "Engine/foundation/byte_io.h"
#include "Engine/panels/panel_test_support.h"
#include "Platform/paths.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace timeline_panel_tests {

class Timeline_Test : public Widget_Test {
  protected:
    void SetUp() override {
        Widget_Test::SetUp();
        // A palette where index i is (i, i, i) but for a few band colours, so nearest colours are known.
        PALETTEENTRY pal[256];
        for (int i = 0; i < 256; ++i)
            pal[i] = PALETTEENTRY{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        pal[10] = PALETTEENTRY{103, 148, 203, 0}; // colour 0, civilian
        pal[11] = PALETTEENTRY{13, 31, 119, 0};   // colour 0, military
        pal[12] = PALETTEENTRY{245, 85, 80, 0};   // colour 1, civilian
        pal[13] = PALETTEENTRY{169, 24, 19, 0};   // colour 1, military
        area->set_palette(pal);
    }
    // Players with a constant population over n samples.
    static std::vector<tpnl_tml_history> players(int n,
                                                 std::initializer_list<std::pair<int, int>> populations) {
        std::vector<tpnl_tml_history> out;
        int number = 1;
        for (auto [civilians, military] : populations) {
            tpnl_tml_history h;
            h.number = number;
            h.colour_index = number - 1;
            h.samples.assign(static_cast<size_t>(n), {civilians, military});
            out.push_back(std::move(h));
            ++number;
        }
        return out;
    }
    std::set<int> column_samples(const tpnl_tml& t) const {
        std::set<int> s;
        for (int c = 0; c < t.columns; ++c)
            s.insert(t.cell(0, c).sample);
        return s;
    }
};

// Columns: few samples spread over the band width; more samples than pixels drop plain samples
// evenly but keep every event sample and the last; a band area too small gives no graph.
TEST_F(Timeline_Test, ColumnsAndDrops) {
    tpnl_tml t;
    ASSERT_EQ(t.setup(area, &root, 30, 35, 750, 451, nullptr, 7, nullptr, 14), 1);
    t.build(players(400, {{10, 5}, {20, 0}}), 25);
    EXPECT_EQ(t.columns, 400);
    EXPECT_FLOAT_EQ(t.pixels_per_column, 689.0f / 400.0f);
    EXPECT_EQ(t.cell(0, 0).band.x, t.graph_left());
    EXPECT_LT(t.cell(0, 399).band.x, t.graph_left() + 689);
    EXPECT_GE(t.cell(0, 399).band.x, t.graph_left() + 686);

    auto h = players(1000, {{10, 5}, {20, 0}});
    h[1].events = {{0, 7, 0.0f}, {1, 500, 0.0f}, {4, 501, 0.0f}, {11, 998, 1.0f}, {11, 600, 0.0f}};
    t.build(h, 25);
    EXPECT_EQ(t.columns, 689);
    EXPECT_EQ(t.to_drop, 311);
    const std::set<int> kept = column_samples(t);
    for (int s : {0, 7, 500, 501, 998, 999})
        EXPECT_TRUE(kept.count(s)) << s;

    // Ten columns, nine forced events at the start: the last sample still keeps a column.
    tpnl_tml narrow;
    narrow.setup(area, &root, 0, 0, 71, 200, nullptr, 7, nullptr, 14);
    auto early = players(100, {{5, 5}});
    for (int s = 0; s < 9; ++s)
        early[0].events.push_back({0, s, 0.0f});
    narrow.build(early, 25);
    EXPECT_EQ(narrow.columns, 10);
    EXPECT_EQ(column_samples(narrow), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 99}));

    struct Small {
        int w, h;
    } small[] = {{61, 451}, {750, 103}, {62, 104}};
    for (const Small& s : small) {
        tpnl_tml tiny;
        tiny.setup(area, &root, 0, 0, s.w, s.h, nullptr, 7, nullptr, 14);
        tiny.build(players(50, {{1, 1}}), 25);
        EXPECT_EQ(tiny.columns, s.w >= 62 && s.h >= 104 ? 1 : 0) << s.w << "x" << s.h;
    }
    t.build({}, 25); // no players at all
    EXPECT_EQ(t.columns, 0);
    EXPECT_EQ(t.has_data, 0);
}

// Bands: a tiny share still gets two pixels, the last band ends exactly at the bottom, a player
// with nobody has none; the civilian part is at least one pixel.
TEST_F(Timeline_Test, BandsFillTheHeight) {
    tpnl_tml t;
    t.setup(area, &root, 30, 35, 750, 451, nullptr, 7, nullptr, 14);
    t.build(players(20, {{1, 0}, {0, 0}, {900, 300}, {50, 1}}), 25);
    const int H = t.band_height();
    for (int c = 0; c < t.columns; ++c) {
        EXPECT_EQ(t.cell(0, c).band.height, 2);
        EXPECT_EQ(t.cell(1, c).band.height, 0);
        const tpnl_tml::Band& last = t.cell(3, c).band;
        EXPECT_EQ(last.top + last.height, t.graph_top() + H);
        EXPECT_GE(last.civilian, 1);
        int sum = 0;
        for (int r = 0; r < 4; ++r)
            sum += t.cell(r, c).band.height;
        EXPECT_EQ(sum, H);
    }
    EXPECT_EQ(t.cell(2, 0).band.civilian, static_cast<int>(0.75f * t.cell(2, 0).band.height + 0.5f));
}

// Events: time labels every interval with the total and the time; icons placed in bands tall
// enough and inside the band area, never for types 6, 7 and 12; labels left of 176 not written.
TEST_F(Timeline_Test, EventsLabelsAndIcons) {
    tpnl_tml t;
    t.setup(area, &root, 30, 35, 750, 451, nullptr, 7, nullptr, 14);
    auto h = players(100, {{1, 0}, {100, 100}});
    h[0].events = {{4, 50, 0.0f}};                                              // band of 2: not placed
    h[1].events = {{0, 50, 0.0f}, {6, 60, 0.0f}, {20, 70, 0.0f}, {5, 0, 0.0f}}; // 5 at the left edge
    t.build(h, 25);
    int labels = 0, hidden_labels = 0;
    for (const tpnl_tml::Placed_Event& e : t.events) {
        if (e.type == 3) {
            ++labels;
            EXPECT_EQ(e.total_text, "201");
            if (t.label_x(e) < 0) ++hidden_labels;
            if (e.sample == 48) {
                EXPECT_EQ(e.time_text, "0:20");
            }
            continue;
        }
        const bool want = (e.type == 0 || e.type == 20) && e.row == 1;
        EXPECT_EQ(e.placed, want ? 1 : 0) << e.type << " at " << e.sample;
        EXPECT_EQ(e.frame, e.type == 20 ? 9 : e.type == 5 ? 8 : e.type == 4 ? 7 : 0);
    }
    EXPECT_EQ(labels, 1 + 99 / t.label_interval);
    // Column 0 stands at x 70: its label, and those of the next columns up to 176, are not written.
    EXPECT_GE(hidden_labels, 1);
    EXPECT_LT(hidden_labels, labels);
}

// Drawing: the bands in the nearest palette colours of their player's two colours, the age line
// black through its band, the grey fill around.
TEST_F(Timeline_Test, DrawsBandsInPlayerColours) {
    tpnl_tml t;
    t.setup(area, &root, 30, 35, 750, 451, nullptr, 7, nullptr, 14);
    auto h = players(10, {{30, 10}, {10, 30}});
    h[0].events = {{1, 5, 0.0f}};
    t.build(h, 25);
    t.draw();
    const tpnl_tml::Band& a = t.cell(0, 2).band;
    const tpnl_tml::Band& b = t.cell(1, 2).band;
    EXPECT_EQ(px(a.x + 1, a.top), 10);
    EXPECT_EQ(px(a.x + 1, a.top + a.height - 1), 11);
    EXPECT_EQ(px(b.x + 1, b.top), 12);
    EXPECT_EQ(px(b.x + 1, b.top + b.height - 1), 13);
    const tpnl_tml::Band& e = t.cell(0, 5).band;
    EXPECT_EQ(px(e.x, e.top + 1), 0); // the age line
    EXPECT_EQ(px(32, 37), 100);       // the grey fill (index 100 is grey 100)
}

// The whole render area as an 8-bit BMP with its palette, stored bottom-up.
void write_area_bmp(VOK_Draw_Area* area, const std::string& path) {
    PALETTEENTRY pal[256];
    area->get_palette(pal);
    const int w = area->width, h = area->height, row = (w + 3) & ~3;
    Byte_Writer b;
    b.u8('B');
    b.u8('M');
    b.u32(uint32_t(1078 + row * h));
    b.u32(0);
    b.u32(1078);
    b.u32(40);
    b.u32(uint32_t(w));
    b.u32(uint32_t(h));
    b.u16(1);
    b.u16(8);
    b.zeros(24);
    for (const PALETTEENTRY& e : pal) {
        b.u8(e.peBlue);
        b.u8(e.peGreen);
        b.u8(e.peRed);
        b.u8(0);
    }
    ASSERT_TRUE(area->lock("test", 1));
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < row; ++x)
            b.u8(x < w ? area->active_rows[y][x] : 0);
    area->unlock("test");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data().data()), std::streamsize(b.size()));
}

// The case as the model reads it: the panel's rectangle, each player's colour, samples and events.
void write_case(const std::string& path, int x, int y, int w, int h,
                const std::vector<tpnl_tml_history>& players) {
    std::ofstream out(path);
    out << "panel " << x << " " << y << " " << w << " " << h << "\n";
    for (const tpnl_tml_history& p : players) {
        out << "player " << p.colour_index;
        for (auto [c, m] : p.samples)
            out << " " << c << " " << m;
        out << "\n";
        if (p.events.empty()) continue;
        out << "events";
        for (const auto& e : p.events)
            out << " " << e.type << " " << e.sample << " " << e.flag;
        out << "\n";
    }
}

// Whole pictures against the Python model (timeline_model.py) written from the rules: few samples
// interpolated over wide columns, exactly one sample a pixel, many samples with events dropped to
// fit, a tiny share beside a large one, a colour outside the table, and no samples at all.
TEST_F(Timeline_Test, PicturesMatchTheModel) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not installed";
    const char* source = std::getenv("TARNHOLT_SOURCE_DIR");
    const std::string model = std::string(source ? source : "../..") + "/Game/gamescreen/timeline_model.py";
    const int px0 = 10, py0 = 12, w = 600, h = 400; // band area 539 x 297
    auto growing = [](int n, int c0, int m0, int step) {
        tpnl_tml_history p;
        for (int i = 0; i < n; ++i)
            p.samples.emplace_back(c0 + i * step / 7, m0 + (i * step) % 11);
        return p;
    };
    struct Case {
        const char* name;
        std::vector<tpnl_tml_history> players;
    };
    std::vector<Case> cases;
    {
        auto a = growing(20, 5, 2, 3), b = growing(17, 30, 0, 1), c = growing(20, 1, 9, 5);
        a.colour_index = 0, b.colour_index = 1, c.colour_index = 2;
        a.events = {{0, 4, 0.0f}, {2, 19, 0.0f}};
        cases.push_back({"few samples", {a, b, c}});
    }
    {
        auto a = growing(539, 12, 3, 2), b = growing(539, 40, 1, 1);
        a.colour_index = 3, b.colour_index = 1;
        b.events = {{1, 200, 0.0f}, {11, 300, 1.0f}, {11, 301, 0.0f}};
        cases.push_back({"one sample a pixel", {a, b}});
    }
    {
        auto a = growing(1500, 3, 4, 2), b = growing(1400, 20, 2, 3), c = growing(1500, 7, 7, 1);
        a.colour_index = 5, b.colour_index = 0, c.colour_index = 7;
        a.events = {{0, 0, 0.0f}, {1, 700, 0.0f}, {2, 701, 0.0f}, {12, 900, 1.0f}, {4, 1499, 0.0f}};
        c.events = {{0, 1000, 0.0f}, {6, 1200, 0.0f}};
        cases.push_back({"many samples with events", {a, b, c}});
    }
    {
        tpnl_tml_history a, b, c;
        a.samples.assign(50, {1, 0});
        b.samples.assign(50, {900, 300});
        c.samples.assign(30, {0, 0});
        a.colour_index = 4, b.colour_index = 9, c.colour_index = 6;
        cases.push_back({"tiny share", {a, b, c}});
    }
    {
        tpnl_tml_history a, b;
        a.colour_index = 0, b.colour_index = 1;
        cases.push_back({"no samples", {a, b}});
    }
    const std::string work = plat_data_dir();
    int n = 0;
    for (Case& c : cases) {
        ++n;
        for (size_t i = 0; i < c.players.size(); ++i)
            c.players[i].number = int(i) + 1;
        tpnl_tml t;
        ASSERT_EQ(t.setup(area, &root, px0, py0, w, h, nullptr, 7, nullptr, 14), 1);
        t.build(c.players, 25);
        t.draw();
        const std::string case_file = work + "/timeline" + std::to_string(n) + ".txt";
        const std::string picture = work + "/timeline" + std::to_string(n) + ".bmp";
        write_case(case_file, px0, py0, w, h, c.players);
        write_area_bmp(area, picture);
        const std::string command = "python3 " + model + " " + case_file + " " + picture;
        EXPECT_EQ(std::system(command.c_str()), 0) << c.name << ": " << command;
    }
}

} // namespace timeline_panel_tests
