/*
 * Checks the sprite draw list by adding nodes and reading back its row lists, level lists and
 * pool. A node sits in its row as soon as add_shape or add_primitive takes it, but reaches the
 * level lists, which give the draw order, only through build_level_lists or append_to_level. The
 * cases cover bounds, order, pool growth, scrolling and the comparison of two lists. The drawing
 * options and the highlight hook are shared state, so the test that sets them puts them back.
 */
#include "Engine/graphics/sprite_draw_list.h"

#include "Engine/graphics/shape.h"
#include "Engine/graphics/span_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A 32-byte frame record with only the size and hot spot filled (what the list reads).
struct Frame_Record {
    uint8_t bytes[32] = {};
    Frame_Record(int w, int h, int hx = 0, int hy = 0) {
        const int32_t v[4] = {w, h, hx, hy};
        // Width, height and hot spot land in bytes 16 to 31; memcpy works whatever the alignment
        // of the byte array.
        std::memcpy(bytes + 16, v, sizeof v);
    }
};

// The view's list for a panel of height h: rows -200 .. h + 249, clipped to the panel.
struct View_List {
    // The arguments are the first pool size, the growth step, the first and last row key and the
    // highest level. For h = 480 that makes 1860 nodes, steps of 930 and rows -200 to 729.
    explicit View_List(int w = 640, int h = 480) : list(2 * (h + 450), h + 450, -200, h + 249, 40) {
        list.set_clip(0, 0, w - 1, h - 1);
    }
    VOK_Sprite_Draw_List list;
};

// Walks the levels upward and each list from its head. Nodes that are still only in a row list
// don't appear.
std::vector<const VOK_Draw_Node*> level_order(const VOK_Sprite_Draw_List& l) {
    std::vector<const VOK_Draw_Node*> out;
    for (int lv = 0; lv <= l.highest_level(); ++lv)
        for (const VOK_Draw_Node* n = l.level_head(lv); n; n = n->next_in_level)
            out.push_back(n);
    return out;
}

const int16_t no_points[8] = {};

TEST(SpriteDrawList, RefusesLevelsRowsAndFramesOutsideItsBounds) {
    View_List v(640, 480);
    VOK_Sprite_Draw_List& l = v.list;
    Frame_Record f(10, 10);
    struct Case {
        const char* what;
        int row, x, y, level;
        bool added;
    } cases[] = {
        {"inside", 100, 50, 50, 20, true},
        {"level 41", 100, 50, 50, 41, false},
        {"level -1", 100, 50, 50, -1, false},
        {"row key -200, the first", -200, 50, 50, 20, true},
        {"row key -201", -201, 50, 50, 20, false},
        {"row key h + 249, the last", 729, 50, 50, 20, true},
        {"row key h + 250", 730, 50, 50, 20, false},
        {"ends one pixel left of the clip", 100, -10, 50, 20, false},
        {"overlaps the clip by one pixel", 100, -9, 50, 20, true},
        {"starts one pixel below the clip", 100, 50, 480, 20, false},
        {"overlaps the bottom row", 100, 50, 479, 20, true},
    };
    // The hot spot is 0, 0, so x and y give the frame's top left pixel. A frame 10 wide at x = -10
    // covers -10 to -1 and is refused; at -9 it reaches column 0 and is taken.
    for (const Case& c : cases) {
        const bool added = l.add_shape(nullptr, f.bytes, c.row, c.x, c.y, 0, nullptr, 1, c.level, 5, nullptr, 0);
        EXPECT_EQ(added, c.added) << c.what;
        const int16_t p[8] = {1, 2, 3, 4};
        // The primitive's points ignore c.x and c.y, so only level and row decide, and cases
        // refused just for the clip still expect a node here.
        EXPECT_EQ(l.add_primitive(5, c.row, p, c.level, 7, -1) != nullptr, c.level >= 0 && c.level <= 40 &&
                                                                                 c.row >= -200 && c.row <= 729)
            << c.what;
    }
    // Unexplored tiles: only the ground levels are taken.
    l.set_level_range(5, 0);
    EXPECT_TRUE(l.add_shape(nullptr, f.bytes, 10, 0, 0, 0, nullptr, 1, 5, 5, nullptr, 0));
    EXPECT_FALSE(l.add_shape(nullptr, f.bytes, 10, 0, 0, 0, nullptr, 1, 6, 5, nullptr, 0));
    l.set_level_range(-3, 90);
    EXPECT_EQ(l.min_level(), 0);
    EXPECT_EQ(l.max_level(), 40);
}

TEST(SpriteDrawList, DrawOrderIsLevelThenRowThenPrimitivesBeforeShapes) {
    View_List v;
    VOK_Sprite_Draw_List& l = v.list;
    Frame_Record f(4, 4, 2, 3);
    VOK_Draw_Node* a = l.add_shape(nullptr, f.bytes, 50, 10, 10, 0, nullptr, 1, 20, 1, nullptr, 0);
    VOK_Draw_Node* b = l.add_shape(nullptr, f.bytes, 50, 20, 10, 0, nullptr, 1, 20, 2, nullptr, 0);
    VOK_Draw_Node* p1 = l.add_primitive(5, 50, no_points, 20, 9, 3);
    VOK_Draw_Node* p2 = l.add_primitive(5, 50, no_points, 20, 9, 4);
    VOK_Draw_Node* upper = l.add_shape(nullptr, f.bytes, 10, 10, 10, 0, nullptr, 1, 20, 5, nullptr, 0);
    VOK_Draw_Node* ground = l.add_shape(nullptr, f.bytes, 400, 10, 10, 0, nullptr, 1, 2, 6, nullptr, 0);
    l.build_level_lists();
    // ground comes first by its level although its row is 400, then upper by row 10. In row 50 a
    // primitive goes to the head, so p2 precedes p1, while shapes join the tail and keep the order
    // a, b.
    const std::vector<const VOK_Draw_Node*> want = {ground, upper, p2, p1, a, b};
    EXPECT_EQ(level_order(l), want);
    // Anchor from the hot spot, rectangle from the frame size.
    EXPECT_EQ(a->points[0], 10);
    // The bottom row is 10 + 4 - 1 = 13. The anchor is the position plus the hot spot, 10 + 2 and
    // 10 + 3.
    EXPECT_EQ(a->points[3], 13);
    EXPECT_EQ(a->points[4], 12);
    EXPECT_EQ(a->points[5], 13);
    // Pool order is the order added, which the objects' own tests read.
    EXPECT_EQ(l.node_count(), 6);
    EXPECT_EQ(&l.node(2), p1);
    // find_object searches the levels in either order; a late mark joins its level directly.
    EXPECT_EQ(l.find_object(2, 40, 6, 0), b);
    EXPECT_EQ(l.find_object(2, 0, 5, 0), nullptr);
    EXPECT_EQ(l.find_object(3, 40, 6, 0), nullptr); // kind 5, not a shape
    VOK_Draw_Node* mark = l.add_primitive(3, 0, no_points, 20, 0, 77);
    // Added after build_level_lists, the mark is in no level list until this call puts it at the
    // end of level 20.
    l.append_to_level(mark);
    EXPECT_EQ(level_order(l).back(), mark);
    // A reset reuses the pool.
    const int total = l.total_nodes();
    l.reset();
    EXPECT_EQ(l.node_count(), 0);
    EXPECT_EQ(l.row_head(50), nullptr);
    EXPECT_EQ(l.total_nodes(), total);
}

TEST(SpriteDrawList, PoolGrowsByBlocksAndKeepsEveryNode) {
    VOK_Sprite_Draw_List l(3, 2, 0, 9, 40);
    for (int i = 0; i < 8; ++i) {
        const int16_t p[8] = {int16_t(i)};
        ASSERT_TRUE(l.add_primitive(3, i, p, 10, 0, i));
    }
    // The first block holds 3 nodes; nodes 4, 6 and 8 each find the pool full and add a block of
    // two.
    EXPECT_EQ(l.total_nodes(), 3 + 2 + 2 + 2);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(l.node(i).object_id, i);
    l.reset();
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(l.add_primitive(3, i, no_points, 10, 0, i));
    EXPECT_EQ(l.blocks(), 4); // no growth while the pool has room
}

TEST(SpriteDrawList, PendingRectangleAndSwitchesShapeTheNextNodeOnly) {
    View_List v;
    VOK_Sprite_Draw_List& l = v.list;
    Frame_Record f(8, 8, 4, 6);
    VOK_SLP_Frame_Description d; // any real shape: the node keeps it as its occluder
    const uint8_t outline[4] = {};
    const uint32_t offset = 0;
    d.width = d.height = 1;
    d.data_size = 1;
    d.outline_entries = outline;
    d.row_offsets = &offset;
    const auto shape = VOK_Shape::VOK_Shape_dynamic(d);
    // Offsets from the anchor, which is 100 + 4 = 104 and 100 + 6 = 106. They give left 102, top
    // 101, right 106 and bottom 106 in place of the frame's own rectangle.
    l.set_pending_rectangle(-2, -5, 2, 0);
    shape_draw_options.outline_switch = 1;
    shape_draw_options.outline_colour = 77;
    shape_draw_options.occluder_switch = 1;
    VOK_Draw_Node* n = l.add_shape(nullptr, f.bytes, 0, 100, 100, 0, nullptr, 1, 20, 9, shape.get(), 3);
    // Put back before ASSERT_TRUE, since a failed assertion leaves the test at once and the global
    // options would carry over to later tests.
    shape_draw_options.outline_switch = 0;
    shape_draw_options.occluder_switch = 0;
    shape_draw_options.outline_colour = 0;
    ASSERT_TRUE(n);
    const int16_t want[6] = {102, 101, 106, 106, 104, 106};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(n->points[i], want[i]) << i;
    EXPECT_EQ(n->outline_colour, 77);
    EXPECT_EQ(n->occluder_shape, shape.get());
    EXPECT_EQ(n->occluder_frame, 3);
    EXPECT_EQ(n->image_size, shape->get_image_size());
    ASSERT_EQ(l.outline_candidates().size(), 1u);
    VOK_Draw_Node* m = l.add_shape(nullptr, f.bytes, 0, 100, 100, 0, nullptr, 1, 20, 9, shape.get(), 3);
    EXPECT_EQ(m->points[0], 100); // pending rectangle used up
    EXPECT_EQ(m->occluder_shape, nullptr);
    EXPECT_EQ(l.outline_candidates().size(), 1u);
    // Highlight colour from the installed hook, only for ids of 1 or more.
    VOK_Sprite_Draw_List::object_highlight = [](int32_t id) { return id == 9 || id == 0 ? 1 : 0; };
    EXPECT_EQ(l.add_shape(nullptr, f.bytes, 0, 1, 1, 0, nullptr, 1, 20, 9, nullptr, 0)->highlight_colour, 243);
    EXPECT_EQ(l.add_shape(nullptr, f.bytes, 0, 1, 1, 0, nullptr, 1, 20, 0, nullptr, 0)->highlight_colour, 0);
    VOK_Sprite_Draw_List::object_highlight = nullptr;
}

TEST(SpriteDrawList, ScrollMovesRowsAndEveryKindsCoordinates) {
    VOK_Sprite_Draw_List l(16, 16, 0, 9, 40);
    Frame_Record f(4, 4);
    VOK_Draw_Node* s = l.add_shape(nullptr, f.bytes, 9, 10, 20, 0, nullptr, 1, 20, 1, nullptr, 0);
    const int16_t pts[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    VOK_Draw_Node* k1 = l.add_primitive(1, 5, pts, 20, 0, 0);
    VOK_Draw_Node* k2 = l.add_primitive(2, 5, pts, 20, 0, 0);
    VOK_Draw_Node* k5 = l.add_primitive(5, 5, pts, 20, 0, 0);
    VOK_Draw_Node* k7 = l.add_primitive(7, 5, pts, 20, 0, 0);
    k7->extra[7] = 100;
    l.add_primitive(3, 1, pts, 20, 0, 0);
    l.add_primitive(3, 2, pts, 20, 0, 0);
    // Rows move by 3, coordinates by 2 and 3. s goes from row 9 to 6 and the nodes of row 5 to row
    // 2, with k7 at the head as the last one pushed. Rows 1 and 2 would become -2 and -1, so their
    // nodes drop out.
    l.scroll(2, 3);
    EXPECT_EQ(l.row_head(6), s);
    EXPECT_EQ(l.row_head(2), k7);
    for (int r = 7; r <= 9; ++r)
        EXPECT_EQ(l.row_head(r), nullptr) << r; // the last three rows are empty
    EXPECT_EQ(s->x, 8);
    EXPECT_EQ(s->y, 17);
    EXPECT_EQ(s->points[4], 8);
    const int16_t want1[8] = {8, 17, 28, 37, 48, 57, 68, 77};
    const int16_t want2[8] = {8, 17, 28, 37, 48, 60, 68, 80}; // split x values move, their flags stay
    const int16_t want5[8] = {8, 17, 28, 37, 50, 60, 70, 80};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(k1->points[i], want1[i]) << i;
        EXPECT_EQ(k2->points[i], want2[i]) << i;
        EXPECT_EQ(k5->points[i], want5[i]) << i;
        // Kind 7 keeps x values in points and y values in extra, so all eight points move by 2 and
        // extra[7] by 3.
        EXPECT_EQ(k7->points[i], pts[i] - 2) << i;
    }
    EXPECT_EQ(k7->extra[7], 97);
    // A negative step moves rows the other way: k7 goes from 2 to 6, and s would land on 10, past
    // the last row 9.
    l.scroll(0, -4);
    EXPECT_EQ(l.row_head(6), k7);
    EXPECT_EQ(l.row_head(0), nullptr);
}

int span_pixels(const VOK_Span_List& s) {
    int n = 0;
    for (int r = 0; r < s.rows; ++r)
        for (const VOK_Span_Node* p = s.first_nodes[size_t(r)]; p; p = p->next)
            n += p->last_x - p->first_x + 1;
    return n;
}

TEST(SpriteDrawList, ChangeTrackingMarksOnlyWhatDiffers) {
    VOK_Sprite_Draw_List prev(16, 16, 0, 99, 40), next(16, 16, 0, 99, 40);
    VOK_Span_List changed(128, 100);
    changed.set_clip(0, 0, 127, 99);
    const int16_t box[8] = {8, 8, 11, 11};
    const int16_t moved[8] = {40, 8, 43, 11};
    const int16_t ground[8] = {60, 60, 63, 63};
    for (VOK_Sprite_Draw_List* l : {&prev, &next})
        l->add_primitive(3, 10, box, 20, 0, 1); // unchanged
    prev.add_primitive(3, 10, box, 21, 0, 2);   // gone
    next.add_primitive(3, 10, moved, 20, 0, 3); // new
    next.add_primitive(3, 10, ground, 5, 0, 4); // ground levels are part of the terrain image
    // Equality ignores the id: the same picture of another object changes nothing on screen.
    prev.add_primitive(3, 30, ground, 20, 0, 5);
    next.add_primitive(3, 30, ground, 20, 0, 6);
    next.mark_changes(prev, changed);
    // Two boxes of 4 by 4 pixels differ: the one gone from prev and the one new in next. Row 8
    // therefore runs from 8 to 43.
    EXPECT_EQ(span_pixels(changed), 2 * 16);
    EXPECT_EQ(changed.row_min[8], 8);
    EXPECT_EQ(changed.row_max[8], 11 + 32);
    EXPECT_EQ(changed.first_nodes[60], nullptr);
    // A matched node in prev gets kind 255, so one that keeps its kind has gone. The level counts
    // in the match: the node at level 21 has the same box and comes first in the row, yet the one
    // at level 20 is taken.
    EXPECT_EQ(prev.row_head(10)->kind, 3);   // the gone node (pushed last, at the head) stays
    EXPECT_EQ(prev.row_head(10)->next_in_row->kind, 255);
}

TEST(SpriteDrawList, NodeAreasOfPolylinesNeverReadPastTheEighthPoint) {
    VOK_Span_List spans(64, 64);
    spans.set_clip(0, 0, 63, 63);
    VOK_Draw_Node n;
    n.kind = 8;
    n.point_count = 255; // a wild count: at most seven lines and the closing one
    for (int i = 0; i < 8; ++i) {
        n.points[i] = int16_t(i * 8);
        n.extra[i] = 5;
    }
    // The last x is 7 * 8 = 56 and the area reaches three pixels past it, to 59; the left end
    // stops at the clip's 0.
    VOK_Sprite_Draw_List::add_node_area(n, spans);
    EXPECT_EQ(spans.row_min[5], 0);
    EXPECT_EQ(spans.row_max[5], 59);
}

} // namespace
