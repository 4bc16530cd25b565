#include "Engine/objects/static_object_draw.h"

#include "Engine/data/master_static_object.h"
#include "Engine/data/sprite.h"
#include "Engine/graphics/shape.h"
#include "Engine/graphics/test_screen.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/objects/static_object.h"
#include "Engine/view/sprite_draw_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using objects_test::make;
using objects_test::small_world;

// An object of type 0 (10 hit points) with square outline half extents 1 and no screen offsets.
struct Frame_Fixture {
    std::unique_ptr<VOK_Game_World> w = small_world();
    VOK_Static_Object* o = nullptr;
    Frame_Fixture() {
        o = make(*w, 1, 0, 3.5f, 4.5f);
        o->master->outline_x = 1.0f;
        o->master->outline_y = 1.0f;
        o->master->outline_z = 0.0f; // height falls back to outline_y
        o->screen_offset_x = o->screen_offset_y = 0;
        o->ground_offset_x = o->ground_offset_y = 0;
    }
};

std::vector<VOK_Draw_Primitive> frame(Frame_Fixture& f, int style, VOK_Sprite_Draw_List& list) {
    VOK_Object_Draw_Settings s;
    s.frame_style = style;
    s.shadow_colour = 7;
    draw_list_frame(*f.o, *f.w->map, &list, 100, 200, s);
    return list.primitives;
}

TEST(ObjectFrame, GroundSquareAndShadowAreRecorded) {
    Frame_Fixture f;
    f.o->select_flags = 0;
    VOK_Sprite_Draw_List list;
    const auto p = frame(f, 2, list);
    ASSERT_EQ(p.size(), 2u); // unselected: no bars
    const int16_t square[8] = {100, 168, 164, 200, 100, 232, 36, 200};
    EXPECT_EQ(p[0].kind, 1);
    EXPECT_EQ(p[0].level, 11);
    EXPECT_EQ(p[0].row, 200);
    EXPECT_EQ(p[0].a, 255);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(p[0].xy[i], square[i]) << i;
        EXPECT_EQ(p[1].xy[i], square[i] + (i & 1)) << i; // one pixel lower
    }
    EXPECT_EQ(p[1].kind, 1);
    EXPECT_EQ(p[1].level, 10);
    EXPECT_EQ(p[1].a, 7);
}

TEST(ObjectFrame, BarsFollowHitAndShieldPoints) {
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
        std::vector<VOK_Draw_Primitive> bars(p.begin() + 2, p.end());
        size_t i = 0;
        SCOPED_TRACE(c.hp);
        if (c.hp_end >= 0) {
            ASSERT_LT(i, bars.size());
            const auto& b = bars[i++];
            EXPECT_EQ(b.kind, 2);
            EXPECT_EQ(b.level, 30);
            EXPECT_EQ(b.a, 36);
            EXPECT_EQ(b.b, 241);
            const int16_t want[5] = {88, 150, 111, 151, int16_t(c.hp_end)};
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ(b.xy[k], want[k]) << k;
        }
        if (c.shield_end >= 0) {
            ASSERT_LT(i, bars.size());
            const auto& b = bars[i++];
            EXPECT_EQ(b.kind, 9);
            EXPECT_EQ(b.b, 243);
            const int16_t want[5] = {88, 152, 111, 153, int16_t(c.shield_end)};
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ(b.xy[k], want[k]) << k;
        }
        EXPECT_EQ(i, bars.size());
    }
}

TEST(ObjectFrame, ColourFollowsSelectionAndStyle) {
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
        EXPECT_EQ(p[0].a, c.colour);
    }
    // Style 3 measures with the master's size.
    Frame_Fixture f;
    f.o->master->size_x = 2.0f;
    f.o->master->size_y = 1.0f;
    VOK_Sprite_Draw_List list;
    const auto p = frame(f, 3, list);
    EXPECT_EQ(p[0].xy[0], 100 + (2 - 1) * 32);
    EXPECT_EQ(p[0].xy[1], 200 + (-1 - 2) * 16);
}

TEST(ObjectFrame, HighlightTogglesTheOutlineColour) {
    Frame_Fixture f;
    f.o->select_flags = 2;
    VOK_Sprite_Draw_List list;
    shape_draw_options.outline_colour = 0;
    frame(f, 2, list);
    EXPECT_EQ(shape_draw_options.outline_colour, 241);
    frame(f, 2, list);
    EXPECT_EQ(shape_draw_options.outline_colour, 36);
    shape_draw_options.outline_colour = 0;
}

TEST(ObjectFrame, ListLevelsAndRowsLimitWhatIsEntered) {
    Frame_Fixture f;
    f.o->select_flags = 1;
    f.o->hit_points = 10.0f;
    VOK_Sprite_Draw_List fogged;
    fogged.set_level_range(0, 5); // unexplored tile: only ground levels
    EXPECT_TRUE(frame(f, 2, fogged).empty());
    VOK_Sprite_Draw_List only_frame;
    only_frame.set_level_range(10, 11);
    EXPECT_EQ(frame(f, 2, only_frame).size(), 2u);
    VOK_Sprite_Draw_List short_list;
    short_list.row_count = 100; // row 200 lies outside
    EXPECT_TRUE(frame(f, 2, short_list).empty());
    VOK_Object_Draw_Settings s;
    draw_list_frame(*f.o, *f.w->map, nullptr, 0, 0, s); // no list: nothing, no crash
}

struct ScreenFrame : Screen_Test {
    // The rectangle's pixels, one text row per area row: . 0, F frame, b bar background, H hit points.
    static std::string dump(VOK_Draw_Area& a, int x0, int y0, int x1, int y1) {
        std::string s;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const int v = px(a, x, y);
                s += v == 0 ? '.' : v == 255 ? 'F' : v == 36 ? 'b' : v == 241 ? 'H' : '?';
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
    sprite.box_left = -4;
    sprite.box_top = -10;
    sprite.box_right = 5;
    sprite.box_bottom = 0;
    f.o->sprite = &sprite;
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
    EXPECT_EQ(px(*b, 16, 14), 36);
    EXPECT_EQ(px(*b, 16, 17), 0);
    auto c = area(48, 36);
    f.o->state = 3;
    draw_frame_2d(*f.o, c.get(), 20, 30);
    EXPECT_EQ(px(*c, 15, 13), 0);
    EXPECT_EQ(px(*c, 15, 19), 255);
    f.o->sprite = nullptr;
    auto d = area(48, 36);
    draw_frame_2d(*f.o, d.get(), 20, 30);
    EXPECT_EQ(dump(*d, 0, 0, 47, 35).find('F'), std::string::npos);
}

TEST(ObjectDraw, EntersTheFrameOnlyForDrawnSelectedObjectsAndResetsOptions) {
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
        f.o->select_flags = 1;
        f.o->hit_points = 10.0f;
        f.o->state = c.state;
        VOK_Tile* tile = f.o->tile;
        if (!c.on_tile) f.o->tile = nullptr;
        f.o->master->draw_flags = 3;
        VOK_Sprite_Draw_List list;
        shape_draw_options.draw_list = &list;
        VOK_Object_Draw_Settings s;
        s.frame_style = c.style;
        s.force_wire_box = c.force;
        draw_object(*f.o, nullptr, 100, 200, nullptr, *f.w->map, s);
        shape_draw_options.draw_list = nullptr;
        f.o->tile = tile;
        EXPECT_EQ(list.primitives.size(), c.count) << int(c.state) << " style " << c.style;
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
        int px, py, t;
        bool hit;
    };
    const Case points[] = {
        {18, 17, 0, true},  {27, 27, 0, true}, {28, 27, 0, false},
        {17, 20, 0, false}, {28, 20, 1, true}, // probes reach t pixels back from the point
        {17, 20, 1, false},                    // but only t - 1 forward
        {17, 20, 2, true},
    };
    EXPECT_FALSE(sprite_hit_test(*f.o, 20, 30, 20, 20, 5)); // no sprite
    f.o->sprite = &sprite;
    for (const Case& c : points)
        EXPECT_EQ(sprite_hit_test(*f.o, 20, 30, c.px, c.py, c.t), c.hit)
            << c.px << "," << c.py << " t" << c.t;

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
    f.o->sprite = nullptr;
    EXPECT_FALSE(sprite_box_overlaps(*f.o, 20, 30, 0, 0, 100, 100));
}

} // namespace
