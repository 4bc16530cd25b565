#include "Engine/view/view.h"

#include "Engine/data/sprite.h"
#include "Engine/graphics/sprite_draw_list.h"
#include "Engine/map/obstruction_grid.h"
#include "Engine/view/view_test_support.h"
#include "Engine/world/world_services_test_support.h"

#include <gtest/gtest.h>

#include <random>

using view_test::Scene;

namespace {

// Four terrains in bands and patches, a few hills: every blend and slope path runs.
void busy_map(Scene& s) {
    s.paint([](int c, int r) {
        return ((c / 3) + (r / 4)) % 4 == 3 ? 3 : (c * 7 + r * 3) % 11 < 3 ? 2 : (c + r) % 9 < 2 ? 1 : 0;
    });
    s.hill(5, 4, 2);
    s.hill(9, 7, 1);
    s.hill(3, 9, 1);
}

// An object of player p with a w x h block picture at (x, y), drawn at `level`.
VOK_Static_Object* unit(Scene& s, VOK_Sprite& sprite, int p, float x, float y) {
    VOK_Static_Object* o = objects_test::make(*s.world, p, 0, x, y);
    o->set_sprite(&sprite);
    o->screen_offset_x = 48;
    o->screen_offset_y = 24;
    o->ground_offset_x = 48;
    o->ground_offset_y = 24;
    o->master->selection_level = 4;
    return o;
}

void make_sprite(VOK_Sprite& sp, int w, int h, int c, int layer) {
    sp.frames_per_angle = 1;
    sp.angle_count = 1;
    sp.layer = uint8_t(layer);
    sp.hit_mode = 2;
    sp.set_shape(view_test::block_shape(w, h, c));
}

} // namespace

TEST(View, WithoutWorldDrawsItsFillColour) {
    Scene s(12, 10, 192, 144);
    s.v.set_world(nullptr);
    s.v.fill_color = 7;
    s.v.draw();
    for (uint8_t p : s.pixels())
        ASSERT_EQ(p, 7);
}

TEST(View, MetricsAndFullRedrawDrawTerrainEverywhereExplored) {
    Scene s(12, 10, 384, 288);
    s.map().set_map_explored(1);
    s.player().view_x = 6.0f;
    s.player().view_y = 5.0f;
    s.v.draw();
    int across = 0, down = 0;
    s.v.get_tile_counts(&across, &down);
    EXPECT_EQ(across, 4);
    EXPECT_EQ(down, 6);
    // The centre of the panel shows the centre tile's terrain (colours 20..24).
    const int c = s.px(s.v.x + 192, s.v.y + 144);
    EXPECT_GE(c, 20);
    EXPECT_LE(c, 24);
    EXPECT_GT(s.v.tiles_drawn, 20);
    // A second frame without change draws no tile.
    s.v.draw();
    EXPECT_EQ(s.v.tiles_drawn, 0);
}

TEST(View, FogDithersAndUnexploredStaysBlack) {
    Scene s(12, 10, 384, 288);
    s.player().view_x = 6.0f;
    s.player().view_y = 5.0f;
    s.cells(0, 0, 11, 9, 1u << 17, true);  // explored
    s.cells(5, 4, 7, 6, 1u << 1, true);    // visible around the centre
    s.cells(0, 8, 11, 9, 1u << 17, false); // the last two rows never explored
    s.v.draw();
    // Probes along the middle row of a tile's diamond: (colour 0 count of 8 pixels).
    auto dark = [&](int c, int r) {
        int cx = 0, cy = 0;
        EXPECT_TRUE(s.v.tile_screen_point(c, r, &cx, &cy, 0));
        int n = 0;
        for (int dx = 0; dx < 8; ++dx)
            n += s.px(cx + 44 + dx, cy + 24) == 0;
        return n;
    };
    EXPECT_EQ(dark(6, 5), 0); // visible: drawn plainly
    EXPECT_EQ(dark(8, 5), 4); // explored: every other pixel black
    EXPECT_EQ(dark(4, 8), 8); // unexplored: black
}

// The reference model: after each step of a random walk (view moves small and large, exploration
// and sight, objects moving, animating and selected), the incremental frame equals a full redraw at
// the same image origin.
TEST(View, IncrementalFramesEqualFullRedraws) {
    Scene s(20, 16, 384, 288);
    busy_map(s);
    VOK_Sprite a(3), b(4);
    make_sprite(a, 20, 30, 250, 20);
    make_sprite(b, 40, 16, 251, 3); // ground level: part of the terrain image
    std::vector<VOK_Static_Object*> units;
    for (int i = 0; i < 12; ++i)
        units.push_back(
            unit(s, i % 3 ? a : b, 1 + i % 2, 4.5f + float(i % 6) * 2.0f, 3.5f + float(i / 6) * 4.0f));
    s.cells(0, 0, 19, 15, 1u << 17, true);
    s.cells(0, 0, 4, 15, 1u << 17, false);
    s.cells(6, 5, 12, 10, 1u << 1, true);
    s.player().view_x = 8.0f;
    s.player().view_y = 7.0f;
    s.v.draw();
    // A type being placed follows the pointer.
    auto placed = objects_test::zero_type<VOK_Master_Static_Object>(20, 10, 10);
    placed->size_x = placed->size_y = placed->outline_x = placed->outline_y = 0.5f;
    placed->standing_sprite = &a;
    s.player().master_types.resize(21);
    s.player().master_types[20] = std::move(placed);
    int cursor_x = 100, cursor_y = 100;
    s.v.options.cursor = [&](int& px, int& py) {
        px = cursor_x;
        py = cursor_y;
        return true;
    };
    std::mt19937 rng(getenv("VIEW_TEST_SEED") ? unsigned(atoi(getenv("VIEW_TEST_SEED"))) : 7u);
    int shifted = 0;
    for (int step = 0; step < 150; ++step) {
        const unsigned kind = rng() % 6;
        switch (kind) {
        case 5: // the pointer moves while a type is placed, or placing ends
            cursor_x = s.v.x + int(rng() % 384);
            cursor_y = s.v.y + int(rng() % 288);
            s.v.options.mouse_mode = rng() % 4 ? 1 : 0;
            s.v.options.placement_type = 20;
            break;
        case 0: { // a small scroll
            s.player().view_x += float(int(rng() % 9) - 4) * 0.0625f;
            s.player().view_y += float(int(rng() % 9) - 4) * 0.0625f;
            break;
        }
        case 1: // a jump
            s.player().view_x = 3.0f + float(rng() % 14);
            s.player().view_y = 3.0f + float(rng() % 10);
            break;
        case 2: { // sight moves, exploration grows
            const int c = int(rng() % 18), r = int(rng() % 14);
            s.cells(0, 0, 19, 15, 1u << 1, false);
            s.cells(c, r, c + 3, r + 3, (1u << 1) | (1u << 17), true);
            break;
        }
        case 3: { // a unit moves to another tile
            VOK_Static_Object* o = units[rng() % units.size()];
            o->set_position(1.5f + float(rng() % 17), 1.5f + float(rng() % 13), 0.0f);
            break;
        }
        default: // selections change
            for (VOK_Static_Object* o : units)
                o->select_flags = uint8_t(rng() % 2);
            break;
        }
        const int ox = s.v.image_origin_x, oy = s.v.image_origin_y;
        s.v.draw();
        shifted += ox != s.v.image_origin_x || oy != s.v.image_origin_y;
        const std::vector<uint8_t> incremental = s.pixels();
        s.v.set_redraw(2);
        s.v.draw();
        const std::vector<uint8_t> full = s.pixels();
        size_t diff = 0, first = 0;
        for (size_t i = 0; i < full.size(); ++i)
            if (full[i] != incremental[i]) {
                if (diff++ == 0) first = i;
                if (getenv("VIEW_TEST_DUMP") && diff < 40)
                    printf("(%zu,%zu) inc %d full %d\n", i % 384, i / 384, incremental[i], full[i]);
            }
        if (diff)
            printf("kind %u origin %d,%d -> %d,%d\n", kind, ox, oy, s.v.image_origin_x, s.v.image_origin_y);
        ASSERT_EQ(diff, 0u) << "step " << step << ": first differing pixel (" << first % 384 << ", "
                            << first / 384 << ")";
    }
    EXPECT_GT(shifted, 30);
}

TEST(View, ImageLagsByLessThanEightPixelsAndMovesByWholeEights) {
    Scene s(20, 16, 384, 288);
    s.map().set_map_explored(1);
    s.player().view_x = 8.0f;
    s.player().view_y = 8.0f;
    s.v.draw();
    const int ox = s.v.image_origin_x;
    // 13 pixels right: (fx + fy) x 48 = 13 -> fx = fy = 13 / 96.
    s.player().view_x += 13.0f / 96.0f;
    s.player().view_y += 13.0f / 96.0f;
    s.v.draw();
    EXPECT_EQ(s.v.image_origin_x - ox, 8);
    // A move across the panel redraws everything at the exact origin.
    s.player().view_x = 2.0f;
    s.v.draw();
    EXPECT_GT(s.v.tiles_drawn, 30);
}

TEST(View, SetWorldEmptiesTheListsAndRedrawsWhole) {
    Scene s(12, 10, 384, 288);
    VOK_Sprite a(3);
    make_sprite(a, 20, 30, 250, 20);
    unit(s, a, 1, 6.5f, 5.5f);
    s.see_all();
    s.player().view_x = 6.0f;
    s.player().view_y = 5.0f;
    s.v.draw();
    EXPECT_GT(s.v.last_list()->node_count(), 0);
    s.v.set_world(s.world.get());
    EXPECT_EQ(s.v.last_list()->node_count(), 0);
    EXPECT_EQ(s.v.image_valid, 0);
    // Sprite ageing freed a shape: the last frame's nodes go.
    s.v.draw();
    EXPECT_GT(s.v.last_list()->node_count(), 0);
    ++VOK_Sprite::shapes_freed;
    s.v.draw();
    EXPECT_GT(s.v.tiles_drawn, 20); // drawn whole
}

TEST(View, PointToTileAgreesWithTheGroundPick) {
    Scene s(20, 16, 384, 288);
    busy_map(s);
    s.map().set_map_explored(1);
    s.player().view_x = 8.0f;
    s.player().view_y = 7.0f;
    s.v.draw();
    int agree = 0, tried = 0;
    for (int py = s.v.y + 4; py < s.v.y + s.v.height; py += 13)
        for (int px = s.v.x + 4; px < s.v.x + s.v.width; px += 17) {
            int c = -1, r = -1;
            VOK_View_Pick p;
            const bool a = s.v.view_point_to_tile(px, py, &c, &r);
            const bool b = s.v.pick('(', 0, px, py, &p, 0) == '3';
            ASSERT_TRUE(b) << px << "," << py; // the ground is everywhere (beyond the map too)
            if (!a || !p.tile) continue;
            ++tried;
            agree += c == p.column && r == p.row;
            // The pick's map position lies in the picked tile.
            EXPECT_EQ(int(p.map_x), p.column);
            EXPECT_EQ(int(p.map_y), p.row);
        }
    EXPECT_GT(tried, 200);
    EXPECT_GE(agree * 100, tried * 95); // slopes may hide a tile behind the one in front
    // Beyond the map the pick answers a position outside it.
    s.player().view_x = 0.0f;
    s.player().view_y = 0.0f;
    s.v.draw();
    VOK_View_Pick p;
    ASSERT_EQ(s.v.pick('(', 0, s.v.x + 10, s.v.y + 10, &p, 0), '3');
    EXPECT_EQ(p.tile, nullptr);
    EXPECT_TRUE(p.column < 0 || p.row < 0);
}

TEST(View, ObjectQueriesAnswerWhatWasDrawn) {
    Scene s(12, 10, 384, 288);
    s.see_all();
    VOK_Sprite a(3);
    make_sprite(a, 20, 30, 250, 20);
    VOK_Static_Object* o = unit(s, a, 1, 6.5f, 5.5f);
    s.player().view_x = 6.5f;
    s.player().view_y = 5.5f;
    s.v.draw();
    const VOK_Draw_Node* n = s.v.last_list()->find_object(o->id, 6, 40, 0);
    ASSERT_NE(n, nullptr);
    const int cx = s.v.x + n->x + 10, cy = s.v.y + n->y + 15;
    EXPECT_EQ(s.px(cx, cy), 250);
    ASSERT_EQ(s.v.find_objects_at_point(cx, cy, 0, 40, 0, 4, 0), 1);
    EXPECT_EQ(s.v.hits()[0].id, o->id);
    EXPECT_EQ(s.v.hits()[0].hit_class, 1);
    // Near, not on it: class 4 within the radius, nothing without.
    EXPECT_EQ(s.v.find_objects_at_point(cx + 15, cy, 0, 40, 0, 4, 0), 0);
    ASSERT_EQ(s.v.find_objects_at_point(cx + 15, cy, 0, 40, 8, 4, 0), 1);
    EXPECT_EQ(s.v.hits()[0].hit_class, 4);
    int32_t id = 0;
    EXPECT_TRUE(s.v.find_object_at_pixel(s.v.last_list(), cx, cy, 10, 40, &id));
    EXPECT_EQ(id, o->id);
    EXPECT_TRUE(s.v.is_object_on_screen(o->id, 0));
    // Bad ranges and points answer none.
    EXPECT_EQ(s.v.find_objects_at_point(cx, cy, 0, 40, -1, 4, 0), 0);
    EXPECT_EQ(s.v.find_objects_at_point(cx, cy, 41, 50, 0, 4, 0), 0);
    EXPECT_EQ(s.v.find_objects_at_point(0, 0, 0, 40, 0, 4, 0), 0);
    // A box over it selects it.
    EXPECT_TRUE(s.v.select_in_box(4, cx - 30, cy - 30, cx + 30, cy + 30));
    EXPECT_EQ(s.player().selection_count, 1);
}

TEST(View, DeferredFramesGoThroughTheServicesOfTheDrawnWorld) {
    VOK_Sprite a(3);
    make_sprite(a, 20, 30, 250, 20);
    // Without a record of its own the world's headless one puts the frame in the view's list.
    {
        Scene s(12, 10, 384, 288);
        s.see_all();
        VOK_Static_Object* o = unit(s, a, 1, 6.5f, 5.5f);
        s.player().view_x = 6.5f;
        s.player().view_y = 5.5f;
        s.v.draw();
        EXPECT_NE(s.v.last_list()->find_object(o->id, 6, 40, 0), nullptr);
        EXPECT_TRUE((s.world->headless_services.defaults_used() >> VOK_World_Services::svc_add_shape) & 1u);
        EXPECT_EQ(shape_draw_options.deferred_sink, nullptr); // only while the pass runs
    }
    // An installed record receives the world's frames instead, and the list stays without them.
    world_test::Recording_Services app;
    Scene s(12, 10, 384, 288);
    s.world->services = &app;
    s.see_all();
    VOK_Static_Object* o = unit(s, a, 1, 6.5f, 5.5f);
    s.player().view_x = 6.5f;
    s.player().view_y = 5.5f;
    s.v.draw();
    EXPECT_EQ(s.v.last_list()->find_object(o->id, 6, 40, 0), nullptr);
    // "shape ROW X Y LEVEL ID FRAME": o's one frame.
    const std::string tail = " " + std::to_string(o->id) + " 0";
    int frames_of_o = 0;
    for (const std::string& c : app.calls)
        if (c.rfind("shape ", 0) == 0 && c.size() > tail.size() && c.ends_with(tail)) ++frames_of_o;
    EXPECT_EQ(frames_of_o, 1);
    EXPECT_EQ(s.world->headless_services.defaults_used(), 0u);
}

TEST(View, ObjectsInRectStopsAtSixtyFour) {
    Scene s(12, 10, 384, 288);
    s.see_all();
    VOK_Sprite a(3);
    make_sprite(a, 8, 8, 250, 20);
    for (int i = 0; i < 90; ++i)
        unit(s, a, 1, 4.1f + float(i % 10) * 0.4f, 3.1f + float(i / 10) * 0.4f);
    s.player().view_x = 6.0f;
    s.player().view_y = 5.0f;
    s.v.draw();
    EXPECT_EQ(s.v.objects_in_rect(s.v.x, s.v.y, s.v.x + 383, s.v.y + 287, 0, 40, 1, 0), 64);
    EXPECT_EQ(s.v.objects_in_rect(s.v.x, s.v.y, s.v.x + 383, s.v.y + 287, 0, 40, 2, 0), 0);
}

TEST(View, DragsMoveTheViewAsAsked) {
    Scene s(20, 16, 384, 288);
    s.map().set_map_explored(1);
    s.player().view_x = 8.0f;
    s.player().view_y = 8.0f;
    s.v.draw();
    s.v.drag_start(8, 100, 100, 0, 0);
    const float x0 = s.player().view_x, y0 = s.player().view_y;
    EXPECT_EQ(s.v.drag_move(100, 250), 0); // 150 pixels in one step: no scroll
    EXPECT_EQ(s.player().view_x, x0);
    s.v.drag_end();
    s.v.drag_start(1, 100, 100, 0, 0);
    EXPECT_EQ(s.v.drag_move(116, 100), 1); // 16 pixels right: one tile along both axes
    EXPECT_FLOAT_EQ(s.player().view_x, x0 + 1.0f);
    EXPECT_FLOAT_EQ(s.player().view_y, y0 + 1.0f);
    s.v.drag_end();
    EXPECT_EQ(s.v.drag_kind, 0);
}

TEST(View, SelectionAreaMarksTilesUnlessPlacingAWallLine) {
    Scene s(12, 10, 384, 288);
    int32_t c1, r1, c2, r2;
    EXPECT_EQ(s.v.get_selection_area(&c1, &r1, &c2, &r2, 1), 0);
    EXPECT_EQ(c1, -1);
    s.v.set_selection_area(3, 3, 1, 2);
    EXPECT_EQ(s.map().tile_at(2, 2)->highlight, 16);
    ASSERT_EQ(s.v.get_selection_area(&c1, &r1, &c2, &r2, 1), 1);
    EXPECT_EQ(c1, 1);
    EXPECT_EQ(r2, 3);
    s.v.options.mouse_mode = 21;
    s.v.set_selection_area(5, 5, 5, 5);
    EXPECT_EQ(s.map().tile_at(5, 5)->highlight, 0);
    EXPECT_EQ(s.map().tile_at(2, 2)->highlight, 16);
}

TEST(View, ObstructionMarkerLinesDrawOverTheTerrainAndGoWithTheirEntries) {
    Scene s(14, 12, 384, 288);
    s.see_all();
    s.player().view_x = 7.0f;
    s.player().view_y = 6.0f;
    s.v.draw();
    VOK_Map& m = s.map();
    ASSERT_TRUE(m.obstruction_grid && m.second_obstruction_grid);
    const std::vector<uint8_t> before = s.pixels();
    // Whole-map pixels: the view shows them less its image origin.
    const int ox = s.v.image_origin_x, oy = s.v.image_origin_y;
    m.obstruction_grid->add_debug_line(ox + 20, oy + 30, ox + 120, oy + 30, 201, 3);
    m.second_obstruction_grid->add_debug_line(ox + 200, oy + 40, ox + 200, oy + 140, 202, 7);
    // A line far beyond the view is held at the node's range and not drawn.
    m.obstruction_grid->add_debug_line(ox + 100000, oy, ox + 100010, oy, 203, 0);
    s.v.set_redraw(1);
    s.v.draw();
    std::vector<const VOK_Draw_Node*> lines;
    for (const VOK_Draw_Node* n = s.v.last_list()->level_head(11); n; n = n->next_in_level)
        if (n->kind == 5) lines.push_back(n);
    ASSERT_EQ(lines.size(), 3u);
    const VOK_Draw_Node* h = nullptr;
    const VOK_Draw_Node* v = nullptr;
    for (const VOK_Draw_Node* n : lines) {
        EXPECT_EQ(n->object_id, -1);
        if (n->flags == 201) h = n;
        if (n->flags == 202) v = n;
    }
    ASSERT_TRUE(h && v);
    EXPECT_EQ(h->points[0], 20);
    EXPECT_EQ(h->points[1], 30);
    EXPECT_EQ(h->points[2], 120);
    EXPECT_EQ(h->points[3], 30);
    // The row key is the middle of the two y values.
    EXPECT_EQ(v->row + s.v.last_list()->first_row(), 90);

    const std::vector<uint8_t> now = s.pixels();
    const int w = s.v.width;
    for (int xx = 20; xx <= 120; ++xx)
        EXPECT_EQ(now[size_t(30 * w + xx)], 201) << xx;
    for (int yy = 40; yy <= 140; ++yy)
        EXPECT_EQ(now[size_t(yy * w + 200)], 202) << yy;
    int changed = 0;
    for (size_t i = 0; i < now.size(); ++i)
        changed += now[i] != before[i];
    EXPECT_EQ(changed, 101 + 101);

    // Cleared lists take their lines off the screen in the next frame.
    for (int k = 0; k < 8; ++k) {
        m.obstruction_grid->clear_debug_lines(k);
        m.second_obstruction_grid->clear_debug_lines(k);
    }
    s.v.set_redraw(1);
    s.v.draw();
    EXPECT_EQ(s.pixels(), before);
}
