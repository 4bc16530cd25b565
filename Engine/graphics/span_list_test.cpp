/*
 * Checks interval merging and cutting, clipping, node pool counts and line walking against
 * intervals worked out by hand. row_of turns a row's linked nodes into pairs for comparison, and
 * expect_consistent covers what that flat view hides: back links, last node, count and cached
 * extent. One test instead replays random edits on both a span list and a bitmap and compares the
 * two at intervals. Every test builds its own lists, so no state passes between tests.
 */
#include "Engine/graphics/span_list.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using Intervals = std::vector<std::pair<int, int>>;

// Follows the next links alone, so a wrong back link or last node does not show here. The row is
// used as an index unchecked and must be below the list's row count.
Intervals row_of(const VOK_Span_List& l, int row) {
    Intervals out;
    for (const VOK_Span_Node* n = l.first_nodes[row]; n; n = n->next)
        out.emplace_back(n->first_x, n->last_x);
    return out;
}

// Checks the row's invariants: sorted, disjoint, a gap between neighbours, back links, last node,
// count and cached extent.
void expect_consistent(const VOK_Span_List& l, int row) {
    // After the walk this is the last node, or null for an empty row, which is exactly what
    // last_nodes must hold.
    const VOK_Span_Node* prev = nullptr;
    int count = 0;
    for (const VOK_Span_Node* n = l.first_nodes[row]; n; n = n->next) {
        EXPECT_LE(n->first_x, n->last_x);
        EXPECT_EQ(n->prev, prev);
        if (prev) {
            // Touching neighbours fail as well as overlapping ones: after 10..20 a node starting
            // at 21 should have been merged, and one starting at 22 passes.
            EXPECT_LT(prev->last_x + 1, n->first_x);
        }
        prev = n;
        ++count;
    }
    EXPECT_EQ(l.last_nodes[row], prev);
    EXPECT_EQ(l.row_counts[row], count);
    if (prev) {
        EXPECT_EQ(l.row_min[row], l.first_nodes[row]->first_x);
        EXPECT_EQ(l.row_max[row], prev->last_x);
    } else {
        // An empty row reports the extent 0..0, the same as a row holding only pixel 0, so the
        // count or the first node has to tell the two apart.
        EXPECT_EQ(l.row_min[row], 0);
        EXPECT_EQ(l.row_max[row], 0);
    }
}

TEST(SpanList, AddMergesTouchingAndKeepsGaps) {
    VOK_Span_List l(200, 20);
    l.add_span(10, 20, 0);
    l.add_span(21, 30, 0);
    EXPECT_EQ(row_of(l, 0), (Intervals{{10, 30}}));
    l.add_span(10, 20, 1);
    l.add_span(22, 30, 1);
    EXPECT_EQ(row_of(l, 1), (Intervals{{10, 20}, {22, 30}}));
    l.add_span(5, 2, 2);
    EXPECT_EQ(row_of(l, 2), (Intervals{{2, 5}}));
    for (int r = 0; r < 3; ++r)
        expect_consistent(l, r);
}

TEST(SpanList, CoveringAddReturnsNodesToThePool) {
    VOK_Span_List l(200, 20);
    for (int i = 0; i < 5; ++i)
        l.add_span(10 + i * 10, 14 + i * 10, 3);
    const int before = l.available_nodes();
    l.add_span(0, 100, 3);
    EXPECT_EQ(row_of(l, 3), (Intervals{{0, 100}}));
    // The row held five nodes, 10..14 up to 50..54, and needs one afterwards, so four come back.
    EXPECT_EQ(l.available_nodes(), before + 4);
    expect_consistent(l, 3);
}

TEST(SpanList, RemoveSplitsAndEmpties) {
    VOK_Span_List l(2000, 20);
    l.add_span(10, 20, 0);
    // A cut inside one interval leaves two, so removing can take a node from the pool as well as
    // return some.
    l.remove_span(15, 16, 0);
    EXPECT_EQ(row_of(l, 0), (Intervals{{10, 14}, {17, 20}}));
    expect_consistent(l, 0);
    l.add_span(40, 50, 0);
    l.remove_span(0, 1000, 0);
    EXPECT_TRUE(row_of(l, 0).empty());
    expect_consistent(l, 0);
}

TEST(SpanList, SizesAreRaisedToSixteen) {
    VOK_Span_List l(8, 8);
    EXPECT_EQ(l.rows, 16);
    EXPECT_EQ(l.width, 16);
    EXPECT_EQ(l.clip_last_x, 15);
    EXPECT_EQ(l.clip_last_row, 15);
}

TEST(SpanList, ClipDropsAndClamps) {
    VOK_Span_List l(100, 50);
    l.set_clip(90, 40, 10, 5); // corners in any order
    EXPECT_EQ(l.clip_first_x, 10);
    EXPECT_EQ(l.clip_last_x, 90);
    EXPECT_EQ(l.clip_first_row, 5);
    EXPECT_EQ(l.clip_last_row, 40);
    l.add_span(0, 200, 4); // row outside
    l.add_span(0, 5, 6);   // left of the clip
    l.add_span(0, 200, 7); // clamped
    EXPECT_TRUE(row_of(l, 4).empty());
    EXPECT_TRUE(row_of(l, 6).empty());
    EXPECT_EQ(row_of(l, 7), (Intervals{{10, 90}}));
    l.set_clip(0, 60, 10, 70); // wholly below the list: nothing is stored
    EXPECT_EQ(l.clip_first_row, 5);
}

TEST(SpanList, ResetReusesEveryNode) {
    VOK_Span_List l(64, 16);
    // The list is 64 wide, so the clip drops everything from x 64 on; 16 separate spans remain in
    // each of 16 rows, 256 nodes in all.
    auto fill = [&l] {
        for (int row = 0; row < 16; ++row)
            for (int x = 0; x < 600; x += 4)
                l.add_span(x, x + 1, row); // far more nodes than the first block holds
    };
    fill();
    const int blocks = l.blocks_added();
    EXPECT_GT(blocks, 1);
    l.reset();
    EXPECT_EQ(l.available_nodes(), l.total_nodes());
    EXPECT_TRUE(row_of(l, 0).empty());
    fill();
    EXPECT_EQ(l.blocks_added(), blocks);
}

// Against a plain bitmap model: any sequence of adds and removes gives exactly the model's pixels.
TEST(SpanList, RandomAddsAndRemovesMatchAPixelModel) {
    std::mt19937 rng(7);
    VOK_Span_List l(128, 16);
    std::vector<std::vector<bool>> model(16, std::vector<bool>(128, false));
    for (int step = 0; step < 20000; ++step) {
        const int row = static_cast<int>(rng() % 16);
        // Ends range from -6 to 133, past both sides of the 128-pixel row, so clipping and
        // reversed ends are tried too.
        int a = static_cast<int>(rng() % 140) - 6, b = static_cast<int>(rng() % 140) - 6;
        if (rng() % 8 == 0) b = a + static_cast<int>(rng() % 3);
        const bool add = rng() % 3 != 0;
        if (add)
            l.add_span(a, b, row);
        else
            l.remove_span(a, b, row);
        // The model needs the same ordering and clipping; with both ends off one side, such as 130
        // and 132, lo is 130 and hi 127 and no pixel changes.
        const int lo = std::max(std::min(a, b), 0), hi = std::min(std::max(a, b), 127);
        for (int x = lo; x <= hi; ++x)
            model[row][x] = add;
        if (step % 97 == 0 || step == 19999) {
            // Every node is either in a row or back in the pool.
            int in_rows = 0;
            for (int r = 0; r < 16; ++r)
                in_rows += l.row_counts[r];
            EXPECT_EQ(l.available_nodes() + in_rows, l.total_nodes()) << "step " << step;
            for (int r = 0; r < 16; ++r) {
                expect_consistent(l, r);
                std::vector<bool> got(128, false);
                for (auto [x1, x2] : row_of(l, r))
                    for (int x = x1; x <= x2; ++x)
                        got[x] = true;
                ASSERT_EQ(got, model[r]) << "row " << r << " step " << step;
            }
        }
        // Comes after the comparison, so the last step is checked before the list is emptied.
        if (step % 5000 == 4999) {
            l.reset();
            for (auto& m : model)
                std::fill(m.begin(), m.end(), false);
        }
    }
}

TEST(SpanList, SpanTablesAddAndRemoveMoved) {
    VOK_Span_List l(100, 20);
    const uint8_t table[] = {0, 1, 3, 2, 5, 9, 255};
    l.add_span_table(table, 10, 4);
    EXPECT_EQ(row_of(l, 4), (Intervals{{11, 13}}));
    EXPECT_EQ(row_of(l, 6), (Intervals{{15, 19}}));
    const uint8_t hole[] = {2, 7, 7, 255};
    l.remove_span_table(hole, 10, 4);
    EXPECT_EQ(row_of(l, 6), (Intervals{{15, 16}, {18, 19}}));
}

TEST(SpanList, UnionWidensToGroupsOfFour) {
    VOK_Span_List a(64, 16), b(64, 16), u(64, 16);
    a.add_span(5, 6, 0);
    b.add_span(9, 9, 0);
    b.add_span(30, 33, 1);
    u.add_span(60, 63, 5); // replaced by the union
    u.set_union(a, b);
    // 5..6 widens to 4..7 and 9..9 to 8..11; the results touch and become one interval.
    EXPECT_EQ(row_of(u, 0), (Intervals{{4, 11}}));
    EXPECT_EQ(row_of(u, 1), (Intervals{{28, 35}}));
    EXPECT_TRUE(row_of(u, 5).empty());
    VOK_Span_List other(64, 32);
    u.merge(a, other);
    EXPECT_TRUE(row_of(u, 0).empty());
}

TEST(SpanList, LinesAreWidened) {
    VOK_Span_List l(64, 16);
    l.add_line(5, 2, 5, 4); // vertical
    for (int r = 2; r <= 4; ++r)
        EXPECT_EQ(row_of(l, r), (Intervals{{4, 7}}));
    l.add_line(30, 8, 13, 8); // horizontal, right to left
    EXPECT_EQ(row_of(l, 8), (Intervals{{12, 31}}));
    VOK_Span_List d(64, 16);
    // Width 16 and height 2: the accumulator gains 2 per column and reaches 16 at x 7, which ends
    // the first run.
    d.add_line(0, 0, 15, 1); // flat: two runs of eight
    EXPECT_EQ(row_of(d, 0), (Intervals{{0, 7}}));
    EXPECT_EQ(row_of(d, 1), (Intervals{{8, 15}}));
}

TEST(SpanLine, WalksRunsByTheAccumulator) {
    std::vector<std::tuple<int, int, int>> runs;
    auto rec = [&](int a, int b, int y) { runs.emplace_back(a, b, y); };
    // Width 3 and height 6: x moves on after every second row, giving x 0, 0, 1, 1, 2, 2 for rows
    // 0 to 5.
    walk_span_line(0, 0, 2, 5, rec); // steep: one pixel per row
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_EQ(runs.front(), std::make_tuple(0, 0, 0));
    EXPECT_EQ(runs.back(), std::make_tuple(2, 2, 5));
    runs.clear();
    walk_span_line(9, 3, 0, 0, rec); // flat, ends swapped, going up
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(std::get<0>(runs.front()), 0);
    EXPECT_EQ(std::get<2>(runs.front()), 0);
    EXPECT_EQ(std::get<1>(runs.back()), 9);
    EXPECT_EQ(std::get<2>(runs.back()), 3);
    int covered = 0;
    for (auto [a, b, y] : runs)
        covered += b - a + 1;
    // The runs are 0..2, 3..4, 5..7 and 8..9, so the ten columns are covered once with no gap.
    EXPECT_EQ(covered, 10);
}

TEST(SpanList, ShapeOutlineRows) {
    // An image with one frame record at 32 and its outline table at 64: width 20, height 3.
    std::vector<uint8_t> img(64 + 3 * 4, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            img[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(32 + 4, 64);
    put32(32 + 16, 20);
    put32(32 + 20, 3);
    auto put16 = [&](size_t at, uint16_t v) {
        img[at] = static_cast<uint8_t>(v);
        img[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    // The pair counts empty columns from the left and right edges: 20 - 1 - 5 gives 14 as the last
    // opaque column.
    put16(64, 2), put16(66, 5);           // row 0: columns 2..14
    put16(68, 0x8000), put16(70, 0x8000); // row 1: empty
    put16(72, 0), put16(74, 0);           // row 2: full
    VOK_Span_List l(200, 20);
    l.add_shape_outline(img.data(), img.size(), img.data() + 32, 10, 4, 0);
    EXPECT_EQ(row_of(l, 4), (Intervals{{12, 27}})); // 12..24 widened
    EXPECT_TRUE(row_of(l, 5).empty());
    EXPECT_EQ(row_of(l, 6), (Intervals{{8, 31}}));
    VOK_Span_List m(200, 20);
    // Mirroring swaps the two margins, so columns 5..17 are covered, which is 12..27 once moved
    // and widened.
    m.add_shape_outline(img.data(), img.size(), img.data() + 32, 10, 4, 1); // mirrored: 15..27
    EXPECT_EQ(row_of(m, 4), (Intervals{{12, 27}}));
    VOK_Span_List cut(200, 20);
    // One missing byte at the end of the table drops row 0 as well, although its own entry is
    // whole.
    cut.add_shape_outline(img.data(), img.size() - 1, img.data() + 32, 10, 4, 0); // table runs past the data
    EXPECT_TRUE(row_of(cut, 4).empty());
}

} // namespace
