/*
 * Checks how selection frames, hit-point and shield bars, group and debug numbers and sprite
 * instances are drawn for static objects, and how points and rectangles are matched against an
 * object's sprite. The tests build a small world holding an object, set its fields and call the
 * drawing functions at a fixed anchor point. Output is captured as nodes read back from a sprite
 * draw list, as shapes handed to a recording callback, or as pixels dumped to text from a draw
 * area. The drawing code works through the global shape_draw_options and the recorder through the
 * global vector entered, so leftovers reach later checks unless cleared. Expected positions follow
 * a projection of 32 pixels across and 16 down for one map unit on either axis.
 */
#include "Engine/graphics/deferred_shape_test_support.h"
#include "Engine/objects/static_object_draw.h"

#include "Engine/data/master_static_object.h"
#include "Engine/data/sprite.h"
#include "Engine/graphics/shape.h"
#include "Engine/graphics/shape_test_image.h"
#include "Engine/graphics/sprite_draw_list.h"
#include "Engine/graphics/test_screen.h"
#include "Engine/map/map.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/map/shape_pool.h"
#include "Engine/objects/fog_copy.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/objects/sprite_instance_list.h"
#include "Engine/objects/static_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using objects_test::make;
using objects_test::small_world;

// An object of type 0 (10 hit points) with square outline half extents 1 and no screen offsets.
struct Frame_Fixture {
    // The world must exist before the constructor body hands it to make. The plain pointer o
    // refers to an object placed in that world, so use it only while the fixture lives.
    std::unique_ptr<VOK_Game_World> w = small_world();
    VOK_Static_Object* o = nullptr;
    Frame_Fixture() {
        // Player 1, type 0, at map position (3.5, 4.5). The circle and rectangle of the
        // obstruction test are centred on this same point, so moving the object means moving those
        // too.
        o = make(*w, 1, 0, 3.5f, 4.5f);
        o->master->outline_x = 1.0f;
        o->master->outline_y = 1.0f;
        o->master->outline_z = 0.0f; // height falls back to outline_y
        o->screen_offset_x = o->screen_offset_y = 0;
        o->ground_offset_x = o->ground_offset_y = 0;
    }
};

// What the list took, in the order added.
std::vector<VOK_Draw_Node> entries(const VOK_Sprite_Draw_List& list) {
    // Copies the nodes by index in entry order, which lets the tests take p[0] as the frame, p[1]
    // as its shadow and whatever follows as bars or lines.
    std::vector<VOK_Draw_Node> v;
    for (int i = 0; i < list.node_count(); ++i)
        v.push_back(list.node(i));
    return v;
}

// Draws at the fixed anchor (100, 200) with shadow colour 7, and the literal coordinates and
// colours in the callers depend on these numbers. The result is the whole content of the list, not
// just what this call added, so a list passed in twice returns both frames.
std::vector<VOK_Draw_Node> frame(Frame_Fixture& f, int style, VOK_Sprite_Draw_List& list) {
    VOK_Object_Draw_Settings s;
    s.frame_style = style;
    s.shadow_colour = 7;
    draw_list_frame(*f.o, *f.w->map, &list, 100, 200, s);
    return entries(list);
}

TEST(ObjectFrame, GroundSquareAndShadowAreRecorded) {
    Frame_Fixture f;
    f.o->select_flags = 0;
    VOK_Sprite_Draw_List list;
    const auto p = frame(f, 2, list);
    ASSERT_EQ(p.size(), 2u); // unselected: no bars
    // The corners as x, y pairs: top, right, bottom, left. With both half extents at 1 the square
    // reaches (1 + 1) * 32 = 64 pixels sideways and (1 + 1) * 16 = 32 up and down from (100, 200).
    const int16_t square[8] = {100, 168, 164, 200, 100, 232, 36, 200};
    EXPECT_EQ(p[0].kind, 1);
    EXPECT_EQ(p[0].level, 11);
    EXPECT_EQ(p[0].row, 200);
    EXPECT_EQ(p[0].flags, 255);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(p[0].points[i], square[i]) << i;
        // i & 1 is 1 for the odd entries, which hold y, so x stays at 100 while y goes from 168 to
        // 169.
        EXPECT_EQ(p[1].points[i], square[i] + (i & 1)) << i; // one pixel lower
    }
    EXPECT_EQ(p[1].kind, 1);
    // The shadow lies one level below the frame, 10 against 11, and its flags field carries the
    // shadow colour just as the frame's carries the frame colour.
    EXPECT_EQ(p[1].level, 10);
    EXPECT_EQ(p[1].flags, 7);
}

TEST(ObjectFrame, BarsFollowHitAndShieldPoints) {
    // The last filled column is 88 plus the whole points times 24 over the maximum of 10, rounded
    // down and held at 111. So 5 points give 88 + 12 = 100, 9.9 count as 9 and give 88 + 21 = 109,
    // a shield of 3 gives 88 + 7 = 95, and both 10 and 30 stop at 111.
    struct Case {
        float hp, shield;
        int hp_end, shield_end; // -1: no bar
    };
    // T = (100, 152); bars span 88..111.
    const Case cases[] = {
        {10.0f, 0.0f, 111, -1},                        // full health fills the whole 24 pixels
        {5.0f, 3.0f, 100, 95},  {9.9f, 0.0f, 109, -1}, // truncated to 9
        {0.6f, 0.0f, -1, -1},                          // below 1: no bar at all
        {30.0f, 0.0f, 111, -1},                        // over the maximum stays inside the bar
    };
    for (const Case& c : cases) {
        Frame_Fixture f;
        f.o->select_flags = 1;
        f.o->hit_points = c.hp;
        f.o->shield_points = c.shield;
        VOK_Sprite_Draw_List list;
        const auto p = frame(f, 2, list);
        // The square and its shadow are the first two nodes, so skipping them leaves only the
        // bars.
        std::vector<VOK_Draw_Node> bars(p.begin() + 2, p.end());
        // Walks the bars in order of entry, hit points before shield. The closing comparison with
        // bars.size() catches a bar that should not be there, as with 0.6 points, where none is
        // expected.
        size_t i = 0;
        SCOPED_TRACE(c.hp);
        if (c.hp_end >= 0) {
            ASSERT_LT(i, bars.size());
            const auto& b = bars[i++];
            EXPECT_EQ(b.kind, 2);
            EXPECT_EQ(b.level, 30);
            // The filled part in the bar's colour, the rest (when any) in the background colour.
            EXPECT_EQ(b.flags, 241);
            EXPECT_EQ(b.object_id, f.o->id);
            // The bar's rectangle comes first, on rows 150 and 151 just above T. The fifth value
            // is the last filled column, the seventh the first column of the rest, and the eighth
            // is 1 only if a rest remains: 5 points give 100, 1, 101, 1 and a full bar gives 111,
            // 1, 112, 0.
            const int16_t want[8] = {88, 150, 111, 151, int16_t(c.hp_end), 1, int16_t(c.hp_end + 1),
                                     int16_t(c.hp_end < 111 ? 1 : 0)};
            for (int k = 0; k < 8; ++k)
                EXPECT_EQ(b.points[k], want[k]) << k;
        }
        if (c.shield_end >= 0) {
            ASSERT_LT(i, bars.size());
            const auto& b = bars[i++];
            EXPECT_EQ(b.kind, 9);
            EXPECT_EQ(b.flags, 243);
            EXPECT_EQ(b.object_id, f.o->id);
            // The shield bar spans the same columns as the hit-point bar and starts at row 152,
            // directly under it. Only the first six values are compared for this kind.
            const int16_t want[6] = {88, 152, 111, 153, int16_t(c.shield_end), 1};
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(b.points[k], want[k]) << k;
        }
        EXPECT_EQ(i, bars.size());
    }
}

TEST(ObjectFrame, ColourFollowsSelectionAndStyle) {
    // The selection flags are bits. Bit 1 brings the hit-point bar, which raises the count from 2
    // (square and shadow) to 3. Bit 2 turns the colour to 241, bit 4 to 243, and bit 8 gives 243
    // and suppresses the bar even with bit 1 set, as 9 = 8 + 1 shows.
    struct Case {
        int style;
        uint8_t flags;
        int colour;
        size_t count; // primitives entered
    };
    const Case cases[] = {
        {2, 1, 255, 3}, {3, 0, 133, 2}, {3, 1, 255, 3}, {2, 9, 243, 2}, // marked: its own colour, no bars
        {2, 3, 241, 3}, {2, 4, 243, 2},
    };
    for (const Case& c : cases) {
        Frame_Fixture f;
        f.o->select_flags = c.flags;
        f.o->hit_points = 10.0f;
        VOK_Sprite_Draw_List list;
        const auto p = frame(f, c.style, list);
        SCOPED_TRACE(int(c.flags));
        ASSERT_EQ(p.size(), c.count);
        EXPECT_EQ(p[0].flags, c.colour);
    }
    // Style 3 measures with the master's size.
    Frame_Fixture f;
    // The size differs from the outline's 1 by 1, so reading the wrong pair of fields shows up:
    // the top corner must land at (132, 152), where the outline would put it at (100, 168).
    f.o->master->size_x = 2.0f;
    f.o->master->size_y = 1.0f;
    VOK_Sprite_Draw_List list;
    const auto p = frame(f, 3, list);
    EXPECT_EQ(p[0].points[0], 100 + (2 - 1) * 32);
    EXPECT_EQ(p[0].points[1], 200 + (-1 - 2) * 16);
}

TEST(ObjectFrame, ObstructionOutlinesReplaceTheSquare) {
    struct Entered {
        int kind, level, a, first_x;
    };
    // Static storage lets the hook lambdas, which capture nothing, reach it. It therefore outlives
    // a case and has to be emptied before the next draw.
    static std::vector<Entered> sink;
    VOK_Obstruction_Grid::Map_Hooks hooks;
    // A plain scale of ten instead of the real projection keeps the expected coordinates easy to
    // work out: map x 4.5 becomes 45.
    hooks.map_to_view = [](void*, float x, float y, int32_t& sx, int32_t& sy) {
        sx = static_cast<int32_t>(x * 10.0f);
        sy = static_cast<int32_t>(y * 10.0f);
    };
    hooks.add_primitive = [](void*, int32_t kind, int32_t, const int16_t* xy, int32_t, int32_t level,
                             int32_t a, int32_t) {
        // The first x coordinate is enough to tell which radius a circle was drawn with, so the
        // other points are dropped.
        sink.push_back({kind, level, a, xy[0]});
        return true;
    };
    // Half of from_grid is the outline and half its shadow: 2 + 2 for a circle, 1 + 1 for a
    // rectangle. A rectangle is still drawn by the grid at size_x 0.5 but gives way to the square
    // at 0.75, while a circle is drawn by the grid even at 2.0.
    struct Case {
        const char* what;
        uint8_t shape_kind, select;
        float size_x;
        int colour;
        size_t from_grid; // primitives the grid entered; the rest went to the list as the square
    };
    const Case cases[] = {
        {"circle, unselected: the dimmer colour", 5, 0, 2.0f, 133, 4},
        {"circle, selected", 5, 1, 2.0f, 255, 4},
        {"small rectangle", 3, 1, 0.5f, 255, 2},
        {"large rectangle: the square", 3, 1, 0.75f, 255, 0},
    };
    for (const Case& c : cases) {
        Frame_Fixture f;
        ASSERT_TRUE(f.w->map->obstruction_grid);
        // The fixture, and with it the world and its grid, is new for this case, so the hooks have
        // to be installed again before drawing.
        f.w->map->obstruction_grid->set_map_hooks(hooks);
        VOK_Obstruction_Shape outline;
        outline.kind = c.shape_kind;
        // circle: centre (3.5, 4.5), radius 0.25; rectangle: (3, 4)-(4, 5)
        const float circle[8] = {3.5f, 4.5f, 0.25f, 0.0625f, 3.25f, 4.25f, 3.75f, 4.75f};
        // The four values left out are zero, so the loop below can copy eight entries for either
        // kind of shape.
        const float rect[8] = {3.0f, 4.0f, 4.0f, 5.0f};
        for (int i = 0; i < 8; ++i)
            outline.geometry[i] = c.shape_kind == 5 ? circle[i] : rect[i];
        f.o->set_outline(&outline);
        f.o->master->size_x = c.size_x;
        f.o->select_flags = c.select;
        sink.clear();
        VOK_Sprite_Draw_List list;
        const auto p = frame(f, 2, list);
        // The local outline is declared after the fixture and so is destroyed before it. Detaching
        // here, ahead of the ASSERT that can leave the test early, keeps the object from being
        // left with an outline that has gone.
        f.o->set_outline(nullptr);
        SCOPED_TRACE(c.what);
        ASSERT_EQ(sink.size(), c.from_grid);
        if (c.from_grid) {
            // The grid's outline stands in for the square, so the list may hold bars but must not
            // start with a node of kind 1.
            EXPECT_TRUE(p.empty() || p[0].kind != 1);
            // The whole outline is entered before its shadow, so the shadow's first primitive is
            // at the midpoint: index 2 of 4 for the circle, 1 of 2 for the rectangle.
            const size_t half = c.from_grid / 2;
            EXPECT_EQ(sink[0].a, c.colour);
            EXPECT_EQ(sink[0].level, 11);
            EXPECT_EQ(sink[half].a, 7); // the shadow
            EXPECT_EQ(sink[half].level, 10);
        } else {
            ASSERT_FALSE(p.empty());
            EXPECT_EQ(p[0].kind, 1);
        }
        if (c.shape_kind == 5) {
            // (3.5 + 1) * 10 = 45. The shape's own radius of 0.25 would give 3.75 * 10, cut to 37.
            EXPECT_EQ(sink[0].first_x, 45);        // drawn with the outline's half extent 1 as radius
            EXPECT_EQ(outline.geometry[2], 0.25f); // and given back its own afterwards
        }
    }
}

// Drawing a frame with bit 2 set flips a global colour between two values: from 0 the first call
// sets 241, and the second, finding 241, sets 36. The result thus depends on what the previous
// draw left behind, which is why the starting value is set by hand.
TEST(ObjectFrame, HighlightTogglesTheOutlineColour) {
    Frame_Fixture f;
    f.o->select_flags = 2;
    VOK_Sprite_Draw_List list;
    shape_draw_options.outline_colour = 0;
    frame(f, 2, list);
    EXPECT_EQ(shape_draw_options.outline_colour, 241);
    frame(f, 2, list);
    EXPECT_EQ(shape_draw_options.outline_colour, 36);
    // The options are global, so the flipped colour would otherwise carry over into tests that run
    // later.
    shape_draw_options.outline_colour = 0;
}

TEST(ObjectFrame, ListLevelsAndRowsLimitWhatIsEntered) {
    Frame_Fixture f;
    f.o->select_flags = 1;
    f.o->hit_points = 10.0f;
    VOK_Sprite_Draw_List fogged;
    // The frame is entered at level 11, its shadow at 10 and the bar at 30, so a range of 0 to 5
    // rejects all three.
    fogged.set_level_range(0, 5); // unexplored tile: only ground levels
    EXPECT_TRUE(frame(f, 2, fogged).empty());
    VOK_Sprite_Draw_List only_frame;
    // A range of 10 to 11 lets the square and its shadow in and keeps out the bar at level 30,
    // hence two nodes although the object is selected with full hit points.
    only_frame.set_level_range(10, 11);
    EXPECT_EQ(frame(f, 2, only_frame).size(), 2u);
    VOK_Sprite_Draw_List short_list(16, 16, 0, 99, 40); // row 200 lies outside
    EXPECT_TRUE(frame(f, 2, short_list).empty());
    VOK_Object_Draw_Settings s;
    draw_list_frame(*f.o, *f.w->map, nullptr, 0, 0, s); // no list: nothing, no crash
}

struct ScreenFrame : Screen_Test {
    // The rectangle's pixels, one text row per area row: . 0, F frame, b bar background, H hit points,
    // S shield.
    static std::string dump(VOK_Draw_Area& a, int x0, int y0, int x1, int y1) {
        std::string s;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                // A value outside the five known ones prints as a question mark, so a stray colour
                // fails the comparison instead of passing as empty. Both corners of the rectangle
                // are included.
                const int v = px(a, x, y);
                s += v == 0 ? '.' : v == 255 ? 'F' : v == 36 ? 'b' : v == 241 ? 'H' : v == 242 ? 'S' : '?';
            }
            s += '\n';
        }
        return s;
    }
};

TEST_F(ScreenFrame, RectangleAndBarGoldenPixels) {
    Frame_Fixture f;
    VOK_Sprite sprite(1);
    sprite.shape_switch = 1;
    // Drawn at (20, 30) this box covers x 16 to 25 and y 20 to 30. The frame goes one pixel
    // outside it, x 15 to 26 and y 19 to 31. The dump starts at (14, 12), which puts the frame's
    // top left corner in its second column and eighth row.
    sprite.box_left = -4;
    sprite.box_top = -10;
    sprite.box_right = 5;
    sprite.box_bottom = 0;
    f.o->sprite = &sprite;
    // 4 of 10 points give 4 * 24 / 10 = 9 after rounding down, and the fill runs from column 16 to
    // 16 + 9 = 25, ten pixels. The background covers rows 14 to 16 and the fill goes one row
    // deeper, to 17.
    f.o->hit_points = 4.0f;
    f.o->state = 2;
    auto a = area(48, 36);
    draw_frame_2d(*f.o, a.get(), 20, 30);
    EXPECT_EQ(dump(*a, 14, 12, 42, 32), ".............................\n"
                                        ".FFFFFFFFFFFFFFFFFFFFFFFFFFF.\n"
                                        ".FHHHHHHHHHHbbbbbbbbbbbbbb.F.\n"
                                        ".FHHHHHHHHHHbbbbbbbbbbbbbb.F.\n"
                                        ".FHHHHHHHHHHbbbbbbbbbbbbbb.F.\n"
                                        ".FHHHHHHHHHH...............F.\n"
                                        ".FFFFFFFFFFFFFFFFFFFFFFFFFFF.\n"
                                        ".FFFFFFFFFFFF................\n"
                                        ".F..........F................\n"
                                        ".F..........F................\n"
                                        ".F..........F................\n"
                                        ".F..........F................\n"
                                        ".F..........F................\n"
                                        ".F..........F................\n"
                                        ".F..........F................\n"
                                        ".F..........F................\n"
                                        ".F..........F................\n"
                                        ".F..........F................\n"
                                        ".F..........F................\n"
                                        ".FFFFFFFFFFFF................\n"
                                        ".............................\n");
    EXPECT_EQ(a->pixels, nullptr); // unlocked again

    // Under 1 hit point the bar stays empty; past state 2 there is no bar; no sprite, nothing.
    auto b = area(48, 36);
    f.o->hit_points = 0.6f;
    draw_frame_2d(*f.o, b.get(), 20, 30);
    // Column 16 is the first of the bar. Background there on row 14, and nothing on row 17, which
    // only the fill reaches, together show that no fill was drawn.
    EXPECT_EQ(px(*b, 16, 14), 36);
    EXPECT_EQ(px(*b, 16, 17), 0);
    auto c = area(48, 36);
    f.o->state = 3;
    draw_frame_2d(*f.o, c.get(), 20, 30);
    // (15, 13) is the top left corner of the bar's frame and (15, 19) that of the box's frame, so
    // the bar is gone while the box is still drawn.
    EXPECT_EQ(px(*c, 15, 13), 0);
    EXPECT_EQ(px(*c, 15, 19), 255);
    // Besides testing the case without a sprite, this detaches the local sprite, which is
    // destroyed before the fixture.
    f.o->sprite = nullptr;
    auto d = area(48, 36);
    draw_frame_2d(*f.o, d.get(), 20, 30);
    EXPECT_EQ(dump(*d, 0, 0, 47, 35).find('F'), std::string::npos);
}

// A small box for the line frames: outline 0.125 x 0.125 (8 and 4 pixels), height 0.25 (4 pixels),
// size_z 1 (16 pixels) for the bars.
void small_outline(Frame_Fixture& f) {
    f.o->master->outline_x = f.o->master->outline_y = 0.125f;
    f.o->master->outline_z = 0.25f;
    f.o->master->size_z = 1.0f;
    f.o->state = 2;
}

// The clip bounds are inclusive, hence the - 1, and cover the whole area. Tests that want a
// narrower clip or none copy the result and change it.
VOK_Object_Draw_Settings line_settings(int style, VOK_Draw_Area& a) {
    VOK_Object_Draw_Settings s;
    s.frame_style = style;
    s.has_view_clip = 1;
    s.clip_right = a.width - 1;
    s.clip_bottom = a.height - 1;
    return s;
}

TEST_F(ScreenFrame, WireBoxGoldenPixels) {
    Frame_Fixture f;
    small_outline(f);
    f.o->select_flags = 1;
    f.o->hit_points = 5.0f; // the wire box draws no bars
    auto a = area(20, 32);
    const VOK_Object_Draw_Settings s = line_settings(1, *a);
    // The back ground corner lies 4 pixels above the anchor, at (10, 22), and its vertical edge
    // rises 4 more to row 18. The ground edges run down to the side corners at x 2 and x 18 on row
    // 26.
    draw_frame_back(*f.o, a.get(), 10, 26, *f.w->map, s);
    const std::string back = dump(*a, 1, 17, 19, 31);
    EXPECT_EQ(back, "...................\n"
                    ".........F.........\n" // the back corner's vertical edge, its ends only
                    ".........F.........\n"
                    "...................\n"
                    ".........F.........\n"
                    "........FFF........\n" // and the two ground edges from the back corner,
                    ".......FF.FF.......\n"
                    "...................\n"
                    "..FF...........FF..\n" // near both of their ends
                    ".FF.............FF.\n"
                    "...................\n"
                    "...................\n"
                    "...................\n"
                    "...................\n"
                    "...................\n");
    // The front part, 16 pixels higher: the top square, two ground edges and three verticals.
    auto b = area(20, 32);
    // Raised by 16, the ground square is centred on row 10 and its front corner falls on row 14.
    // The top square lies another 4 higher, centred on row 6, and spans rows 2 to 10.
    draw_frame_front(*f.o, b.get(), 10, 26, *f.w->map, s);
    EXPECT_EQ(dump(*b, 1, 1, 19, 15), "...................\n"
                                      "........FFF........\n"
                                      ".......FF.FF.......\n"
                                      "...................\n"
                                      "..FF...........FF..\n"
                                      ".FF.............FF.\n"
                                      ".FFF...........FFF.\n"
                                      "...................\n"
                                      ".F.....FF.FF.....F.\n"
                                      ".FF.....FFF.....FF.\n"
                                      "..FF.....F.....FF..\n"
                                      "...................\n"
                                      ".......FFFFF.......\n"
                                      "........FFF........\n"
                                      "...................\n");
    // The lower half must stay blank, which would fail if some edge were drawn without the
    // 16-pixel rise.
    EXPECT_EQ(dump(*b, 0, 16, 19, 31).find('F'), std::string::npos);
    EXPECT_EQ(b->clip_rect.right, 19); // the area's own clip comes back
    EXPECT_EQ(b->pixels, nullptr);
    // Without a main view clip no line is drawn.
    auto c = area(20, 32);
    VOK_Object_Draw_Settings none = s;
    none.has_view_clip = 0;
    draw_frame_back(*f.o, c.get(), 10, 26, *f.w->map, none);
    draw_frame_front(*f.o, c.get(), 10, 26, *f.w->map, none);
    EXPECT_EQ(dump(*c, 0, 0, 19, 31).find('F'), std::string::npos);
}

TEST_F(ScreenFrame, DirectLineSquareGoldenPixels) {
    Frame_Fixture f;
    small_outline(f);
    f.o->select_flags = 1;
    f.o->hit_points = 5.0f;
    f.o->shield_points = 2.0f;
    auto a = area(28, 32);
    const VOK_Object_Draw_Settings s = line_settings(2, *a);
    // The bars span columns 2 to 26 around the anchor at 14. With 5 of 10 points the fill ends at
    // 2 + 12 = 14, thirteen pixels, and a shield of 2 ends at 2 + 4 = 6, five pixels. The square
    // is not raised in this style: its back corner is on row 22 and its front corner on row 30.
    draw_top_layer(*f.o, a.get(), 14, 26, *f.w->map, s); // back, no sprite, front
    EXPECT_EQ(dump(*a, 1, 10, 27, 31), "...........................\n"
                                       "...........................\n"
                                       ".HHHHHHHHHHHHHbbbbbbbbbbbb.\n" // half the hit points
                                       ".SSSSSbbbbbbbbbbbbbbbbbbbb.\n" // the shield bar one row lower
                                       ".SSSSSbbbbbbbbbbbbbbbbbbbb.\n"
                                       "...........................\n"
                                       "...........................\n"
                                       "...........................\n"
                                       "...........................\n"
                                       "...........................\n"
                                       "...........................\n"
                                       "...........................\n"
                                       "............FFF............\n" // the back edges
                                       "...........FF.FF...........\n"
                                       ".........FF.....FF.........\n"
                                       ".......FF.........FF.......\n"
                                       ".....FF.............FF.....\n"
                                       "......FF...........FF......\n" // the front edges
                                       "........FF.......FF........\n"
                                       "..........FF...FF..........\n"
                                       "............FFF............\n"
                                       "...........................\n");
    // Clipped to the main view: nothing of the lines outside it, the bars by the area alone.
    auto b = area(28, 32);
    VOK_Object_Draw_Settings half = s;
    // Columns 11 and 18 on row 29 lie on the two front edges, either side of the limit at 13, so
    // only the first is painted. The bar's background at column 26 shows that this clip does not
    // cut the bars.
    half.clip_right = 13;
    draw_top_layer(*f.o, b.get(), 14, 26, *f.w->map, half);
    EXPECT_EQ(px(*b, 11, 29), 255);
    EXPECT_EQ(px(*b, 18, 29), 0);
    EXPECT_EQ(px(*b, 26, 13), 36);
    // Unselected in style 2: no frame; style 3 frames every object.
    f.o->select_flags = 0;
    auto c = area(28, 32);
    draw_top_layer(*f.o, c.get(), 14, 26, *f.w->map, s);
    EXPECT_EQ(dump(*c, 0, 0, 27, 31).find_first_not_of(".\n"), std::string::npos);
    auto d = area(28, 32);
    draw_top_layer(*f.o, d.get(), 14, 26, *f.w->map, line_settings(3, *d));
    EXPECT_EQ(px(*d, 11, 29), 255);
}

// Frames entered through the deferred sink: the frame's corner, its index and level.
struct Shape_Entry {
    int x, y, frame, level;
    // Lets whole vectors be compared, so the tests check the order of the entries as well as their
    // content.
    bool operator==(const Shape_Entry&) const = default;
};
// The sink is a plain function without a context argument of its own, so it collects into a
// global.
std::vector<Shape_Entry> entered;
void record_shape(VOK_Sprite_Draw_List*, const uint8_t*, const uint8_t*, int, int x, int y, uint32_t,
                  const uint8_t*, int, int level, int, VOK_Shape*, int frame) {
    entered.push_back({x, y, frame, level});
}
struct Deferred : graphics_test::Deferred_Shape_Recorder {
    // Constructing the recorder empties the global, so a test starts clean. Tests with several
    // draws have to clear it themselves in between.
    Deferred() : Deferred_Shape_Recorder(record_shape) {
        entered.clear();
    }
};

// A shape of `count` frames, frame i (2 + i) x 2 with its hot spot at (0, 0).
std::unique_ptr<VOK_Shape> widening(int count) {
    // The growing width tells the tests which frame was measured: frame 0 covers columns 0 to 1
    // and frame 2 columns 0 to 3.
    std::vector<slp_test::Frame> frames;
    for (int i = 0; i < count; ++i) {
        slp_test::Frame fr(2 + i, 2, 0, 0);
        for (int r = 0; r < 2; ++r)
            fr.rows.push_back(slp_test::Row(0, slp_test::Cmds().fill(2 + i, 20).end()));
        frames.push_back(fr);
    }
    const std::vector<uint8_t> image = slp_test::build(frames);
    return VOK_Shape::from_memory(image.data(), image.size());
}

TEST(ObjectFrame, GroupAndDebugNumbers) {
    Deferred d;
    auto numbers = widening(16);
    // A set bit n in groups shows frame n, so 0x0A shows 1 and 3, starting at (36 - 14, 200 - 8)
    // and stepping 8 to the right. Ids are written from the last digit leftwards in steps of 7
    // from x 100 - 7 = 93: 45 enters 5 at 93, then 4 at 86. For -305 the digits end at 79, and the
    // minus sign is a line rather than a shape.
    struct Case {
        const char* what;
        uint8_t flags;
        uint16_t groups;
        int viewer, ids, formations;
        int32_t formation;
        std::vector<Shape_Entry> want;
        size_t lines; // primitives past the square, its shadow and the hit-point bar
    };
    // The square's left corner at (36, 200); T = (100, 152); the object's id is 45.
    const Case cases[] = {
        {"groups 1 and 3", 1, 0x0A, 1, 0, 0, -1, {{22, 192, 1, 30}, {30, 192, 3, 30}}, 0},
        {"another player's view", 1, 0x0A, 2, 0, 0, -1, {}, 0},
        {"marked objects show none", 9, 0x0A, 1, 1, 0, -1, {}, 0},
        {"object id before formation id", 1, 0, 1, 1, 1, 7, {{93, 152, 5, 30}, {86, 152, 4, 30}}, 0},
        {"formation id, negative",
         1,
         0,
         1,
         0,
         1,
         -305,
         {{93, 152, 5, 30}, {86, 152, 0, 30}, {79, 152, 3, 30}},
         1},
        {"no formation", 1, 0, 1, 0, 1, -1, {}, 0},
    };
    for (const Case& c : cases) {
        Frame_Fixture f;
        // The object belongs to player 1, so its group numbers are expected with viewer 1 and not
        // with viewer 2.
        f.w->viewed_player = static_cast<int16_t>(c.viewer);
        f.o->select_flags = c.flags;
        f.o->group_mask = c.groups;
        f.o->formation_id = c.formation;
        f.o->hit_points = 10.0f;
        VOK_Object_Draw_Settings s;
        s.frame_style = 2;
        s.number_shapes = numbers.get();
        s.show_object_ids = c.ids;
        s.show_formation_ids = c.formations;
        VOK_Sprite_Draw_List list;
        entered.clear();
        // Set after creation so that the digits are known in advance. An object id takes
        // precedence over the formation id when both are switched on.
        f.o->id = 45;
        draw_list_frame(*f.o, *f.w->map, &list, 100, 200, s);
        EXPECT_EQ(entered, c.want) << c.what;
        // A marked object has the square and shadow but no bar. Digits go to the recorder and not
        // into the node count, so only the minus sign adds to it.
        const size_t base = (c.flags & 8) ? 2u : 3u;
        ASSERT_EQ(size_t(list.node_count()), base + c.lines) << c.what;
        if (c.lines) {
            EXPECT_EQ(entries(list).back().kind, 5);
            EXPECT_EQ(entries(list).back().points[0], 72 + 2); // before the last digit
        }
    }
}

TEST(ObjectDraw, SpriteInstancesCarryTheFrameForDrawingBoundsAndHits) {
    Deferred d;
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Static_Object* deer = make(*w, 1, 2, 3.5f, 4.5f);
    ASSERT_NE(deer->get_sprite_instances(), nullptr);
    deer->screen_offset_x = deer->screen_offset_y = 0;
    deer->ground_offset_x = deer->ground_offset_y = 0;
    VOK_Sprite body(7), flame(8);
    for (VOK_Sprite* sp : {&body, &flame}) {
        sp->frames_per_angle = 3;
        sp->angle_count = 1;
        sp->frame_time = 0.1f;
        sp->flags = 1;
        sp->layer = 20;
        sp->hit_mode = 2; // the frame's box
        sp->set_shape(widening(3));
    }
    deer->set_sprite(&body);
    // The flame is a second instance with its own offset (4, -5). set_frame below moves only the
    // body to another frame, so the flame is expected to stay at 0.
    deer->get_sprite_instances()->add_sprite(&flame, 70, 4, -5, 0);
    EXPECT_EQ(deer->get_frame(), 0);
    deer->set_frame(2);
    EXPECT_EQ(deer->get_frame(), 2);

    // Both instances draw, each at its own frame and offset, through the object's virtual draw.
    VOK_Sprite_Draw_List list;
    // Drawing finds the list through the global options, which is why the draw call can be given
    // no area.
    shape_draw_options.draw_list = &list;
    deer->draw(nullptr, 100, 200, nullptr);
    EXPECT_EQ(entered, (std::vector<Shape_Entry>{{100, 200, 2, 20}, {104, 195, 0, 20}}));

    // Bounds and hits follow the body's instance frame (4 x 2 at frame 2, 2 x 2 at frame 0).
    int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(object_sprite_bounds(*deer, &x0, &y0, &x1, &y1));
    // The right bound is inclusive: 4 columns end at 3, and at frame 0 the 2 columns end at 1.
    EXPECT_EQ(x1, 3);
    // Drawn at x 100, frame 2 covers columns 100 to 103, so 103 is just inside. At frame 0 the box
    // ends at 101 and the same point misses.
    EXPECT_TRUE(sprite_hit_test(*deer, 100, 200, 103, 201, 0));
    EXPECT_TRUE(sprite_box_overlaps(*deer, 100, 200, 103, 201, 110, 210));
    deer->set_frame(0); // the object's own forms answer the same
    EXPECT_FALSE(deer->sprite_hit_test(100, 200, 103, 201, 0));
    EXPECT_FALSE(deer->sprite_box_overlaps(100, 200, 103, 201, 110, 210));
    ASSERT_TRUE(deer->get_sprite_bounds(&x0, &y0, &x1, &y1));
    EXPECT_EQ(x1, 1);

    // Top layer and lower layers go through the instances too; dead objects draw nothing.
    entered.clear();
    // Both sprites are at layer 20 here and are drawn in the top pass. Once the flame moves to
    // layer 5 the lower pass takes it and leaves the body out.
    draw_top_layer(*deer, nullptr, 100, 200, *w->map, VOK_Object_Draw_Settings{});
    EXPECT_EQ(entered.size(), 2u);
    entered.clear();
    flame.layer = 5;
    draw_lower_layers(*deer, nullptr, 100, 200, nullptr);
    EXPECT_EQ(entered, (std::vector<Shape_Entry>{{100, 200, 0, 5}})); // the ground point, no offset
    deer->state = 7;
    entered.clear();
    draw_lower_layers(*deer, nullptr, 100, 200, nullptr);
    draw_top_layer(*deer, nullptr, 100, 200, *w->map, VOK_Object_Draw_Settings{});
    deer->draw(nullptr, 100, 200, nullptr);
    EXPECT_TRUE(entered.empty());
    deer->get_sprite_instances()->clear(); // the sprites go before the world
}

TEST(ObjectDraw, ACopyUnderFogHiddenFromTheViewerDrawsNothing) {
    Deferred d;
    // The copy type and the sprite outlive the world, whose objects point at them.
    auto copy_type = objects_test::zero_type<VOK_Master_Copy_Object>(243, 25, 1);
    VOK_Sprite body(7);
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Static_Object* deer = make(*w, 2, 2, 3.5f, 4.5f);
    body.frames_per_angle = 1;
    body.angle_count = 1;
    body.layer = 20;
    body.set_shape(widening(1));
    deer->set_sprite(&body);
    // Made after the deer has its sprite, since the copy takes over the look the deer has at that
    // moment. The copy is created for player 1 while the deer belongs to player 2.
    VOK_Static_Object* copy = copy_type->make_copy_object(w->get_player(1), 3.5f, 4.5f, 0.0f, deer);
    ASSERT_EQ(copy->type_code, 25);
    copy->screen_offset_x = copy->screen_offset_y = 0;
    VOK_Sprite_Draw_List list;
    shape_draw_options.draw_list = &list;
    w->viewed_player = 1;
    copy->draw(nullptr, 100, 200, nullptr);
    EXPECT_EQ(entered.size(), 1u) << "the copy shows the deer's look";
    entered.clear();
    // The mask has one bit for a player: 0x2 is 1 << 1, player 1. Viewer 2 would need bit 2, so
    // the same copy is drawn again for that player.
    static_cast<VOK_Doppleganger_Object*>(copy)->hidden_for = 0x2u;
    copy->draw(nullptr, 100, 200, nullptr);
    EXPECT_TRUE(entered.empty()) << "hidden from player 1";
    w->viewed_player = 2;
    copy->draw(nullptr, 100, 200, nullptr);
    EXPECT_EQ(entered.size(), 1u) << "another viewer sees it";
    deer->get_sprite_instances()->clear();
    // The copy took over the deer's look, so its instance list is emptied as well before it is
    // killed.
    copy->get_sprite_instances()->clear();
    copy->kill();
}

TEST(ObjectDraw, EntersTheFrameOnlyForDrawnSelectedObjectsAndResetsOptions) {
    // A count of 3 is the square, its shadow and the hit-point bar. The object is selected in all
    // five cases, so state, map placement and settings alone decide whether a frame is entered.
    struct Case {
        uint8_t state;
        bool on_tile;
        int style, force;
        size_t count;
    };
    const Case cases[] = {
        {2, true, 2, 0, 3}, {2, true, 0, 0, 0},  {2, true, 2, 1, 0}, // style 0 or forced wire box: none
        {7, true, 2, 0, 0}, {2, false, 2, 0, 0},                     // dead or off the map: nothing
    };
    for (const Case& c : cases) {
        Frame_Fixture f;
        if (!c.on_tile) f.o->remove_from_map();
        f.o->select_flags = 1;
        f.o->hit_points = 10.0f;
        f.o->state = c.state;
        f.o->master->draw_flags = 3;
        VOK_Sprite_Draw_List list;
        shape_draw_options.draw_list = &list;
        VOK_Object_Draw_Settings s;
        s.frame_style = c.style;
        s.force_wire_box = c.force;
        draw_object(*f.o, nullptr, 100, 200, nullptr, *f.w->map, s);
        // The list is local to this pass of the loop, so the global pointer is dropped before it
        // goes out of scope.
        shape_draw_options.draw_list = nullptr;
        EXPECT_EQ(size_t(list.node_count()), c.count) << int(c.state) << " style " << c.style;
        // The options must be back at their neutral values whichever way the draw ended, including
        // for dead objects and those off the map. A leftover id or switch would affect the next
        // object drawn.
        EXPECT_EQ(shape_draw_options.object_id, -1);
        EXPECT_EQ(shape_draw_options.outline_switch, 0);
        EXPECT_EQ(shape_draw_options.occluder_switch, 0);
    }
}

TEST(ObjectHits, PointAndRectangleAgainstTheSpriteBox) {
    Frame_Fixture f;
    VOK_Sprite sprite(1);
    sprite.shape_switch = 1;
    sprite.box_left = -4;
    sprite.box_top = -10;
    sprite.box_right = 5;
    sprite.box_bottom = 0;
    f.o->screen_offset_x = 2;
    f.o->screen_offset_y = -3;
    // Box on screen, drawn at (20, 30): x 18..27, y 17..27.
    struct Case {
        // t is the reach of the probe. At t 1 the point 28 also tries 27 and hits, while 17
        // reaches no further than itself and misses. At t 2 it also tries 18 and hits.
        int px, py, t;
        bool hit;
    };
    const Case points[] = {
        {18, 17, 0, true},  {27, 27, 0, true}, {28, 27, 0, false},
        {17, 20, 0, false}, {28, 20, 1, true}, // probes reach t pixels back from the point
        {17, 20, 1, false},                    // but only t - 1 forward
        {17, 20, 2, true},
    };
    // Without a sprite there is no box to test, so even a reach of 5 finds nothing.
    EXPECT_FALSE(sprite_hit_test(*f.o, 20, 30, 20, 20, 5)); // no sprite
    f.o->sprite = &sprite;
    for (const Case& c : points)
        EXPECT_EQ(sprite_hit_test(*f.o, 20, 30, c.px, c.py, c.t), c.hit)
            << c.px << "," << c.py << " t" << c.t;

    // The edges count as part of the box, so touching at (18, 17) is a meeting. The corners may
    // come in either order: (100, 100) to (27, 27) still meets the box at its bottom right pixel.
    struct Rect {
        int x0, y0, x1, y1;
        bool meets;
    };
    const Rect rects[] = {
        {0, 0, 18, 17, true},     // touching corner
        {0, 0, 17, 40, false},    // left of it
        {20, 20, 22, 22, true},   // inside
        {0, 0, 100, 100, true},   // around it
        {22, 0, 23, 100, true},   // crossing it with no corner inside either
        {100, 100, 27, 27, true}, // reversed corners
        {28, 0, 40, 40, false},
    };
    for (const Rect& r : rects)
        EXPECT_EQ(sprite_box_overlaps(*f.o, 20, 30, r.x0, r.y0, r.x1, r.y1), r.meets) << r.x0 << "," << r.y0;
    // This checks the answer without a sprite, even for a rectangle that covered the box before,
    // and detaches the local sprite ahead of its destruction.
    f.o->sprite = nullptr;
    EXPECT_FALSE(sprite_box_overlaps(*f.o, 20, 30, 0, 0, 100, 100));
}

} // namespace
