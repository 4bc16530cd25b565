// The pointer test (what the mouse points at, the cursor and help it brings) and the outline of the
// object being placed.
#include "Engine/data/sprite.h"
#include "Engine/graphics/mouse_pointer.h"
#include "Engine/graphics/sprite_draw_list.h"
#include "Engine/view/view.h"
#include "Engine/view/view_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

// Builds a one-frame, one-angle sprite that is a solid w by h block of colour c, so a test can
// tell its pixels from the terrain by colour.
void make_sprite(VOK_Sprite& sp, int w, int h, int c) {
    sp.frames_per_angle = 1;
    sp.angle_count = 1;
    sp.layer = 20;
    sp.hit_mode = 2;
    sp.set_shape(view_test::block_shape(w, h, c));
}

// A main view stand-in: the picks answer what the test sets and count the calls.
struct Main_View : view {
    VOK_Static_Object* target = nullptr;
    VOK_Static_Object* picked = nullptr;
    int target_calls = 0, pick_calls = 0;
    // Runs inside the pick, which lets a test move its clock while the search is in progress.
    std::function<void()> pick_at_point_hook;
    VOK_Static_Object* find_target_at_point(int, int, int* found, int, int, VOK_Master_Static_Object*,
                                            VOK_Static_Object*, int) override {
        ++target_calls;
        *found = 0;
        return target;
    }
    // Each call is counted, whatever kind is asked for, but only a pick for objects can return the
    // preset one. The hook runs before the answer is written, and out is reset first so that a
    // miss leaves no earlier object in it.
    int pick_at_point(int kind, int, int, int, VOK_View_Pick* out, VOK_Static_Object*, int) override {
        ++pick_calls;
        if (pick_at_point_hook) pick_at_point_hook();
        *out = VOK_View_Pick();
        if (kind != pick_kind_object || !picked) return picked_nothing;
        out->object = picked;
        return picked_object;
    }
};

// A viewing player whose rollover answer is fixed and whose question is kept.
struct Rollover_Player : VOK_Player {
    using VOK_Player::VOK_Player;
    // The starting values are ones that the test does not expect after a draw, so a rollover
    // question that was never asked shows up as a failure.
    int over = -1, tile_found = -1, column = -9, row = -9;
    int32_t id = 0;
    // The answers depend only on over_object: 7 and 3715 over an object, zeros otherwise. Finding
    // 7 in show_cursor or 3715 in the help therefore shows that the view passed this player's
    // answer on.
    int get_rollover_info(int over_object, int32_t object_id, int found_tile, int c, int r, int* cursor,
                          int* string_id) override {
        over = over_object;
        id = object_id;
        tile_found = found_tile;
        column = c;
        row = r;
        *cursor = over_object ? 7 : 0;
        *string_id = over_object ? 3715 : 0;
        return over_object;
    }
};

} // namespace

TEST(ViewPointer, AsksTheTargetThenThePickThenThePixelAndShowsTheCursor) {
    view_test::Scene_Of<Main_View> s(12, 10, 384, 288);
    s.see_all();
    VOK_Sprite a(3);
    make_sprite(a, 20, 30, 250);
    VOK_Static_Object* drawn = objects_test::make(*s.world, 1, 0, 6.5f, 5.5f);
    drawn->set_sprite(&a);
    VOK_Static_Object* other = objects_test::make(*s.world, 2, 0, 2.5f, 2.5f);
    VOK_Static_Object* third = objects_test::make(*s.world, 2, 0, 3.5f, 2.5f);
    Rollover_Player viewer(s.world.get(), 1, 0);
    viewer.view_x = 6.5f;
    viewer.view_y = 5.5f;
    s.v.set_player(&viewer);
    s.world->game_state = 4;
    s.v.set_focus(1);
    s.v.draw();
    const VOK_Draw_Node* n = s.v.last_list()->find_object(drawn->id, 6, 40, 0);
    ASSERT_NE(n, nullptr);
    // The node's position is relative to the panel, so the view's origin is added. 10 and 15 are
    // half of the 20 by 30 block, which puts the cursor in the middle of its pixels.
    const int cx = s.v.x + n->x + 10, cy = s.v.y + n->y + 15;
    int shown = -1;
    uint32_t now = 1000;
    s.v.options.cursor = [&](int& px, int& py) {
        px = cx;
        py = cy;
        return true;
    };
    s.v.options.show_cursor = [&](int c) { shown = c; };
    s.v.options.clock = [&] { return now; };

    // The call counts fix the order of the searches. Without a selection the target search is
    // skipped, even though the first case has a target ready. With one it comes first, and a hit
    // there spares the pick: 1 and 0 calls. A miss goes on to the pick: 1 and 1. The drawn pixel
    // decides only when the pick also finds nothing.
    struct Case {
        const char* what;
        int selected;
        VOK_Static_Object* target;
        VOK_Static_Object* picked;
        bool drawn_under;
        VOK_Static_Object* expected;
        int target_calls, pick_calls;
    } cases[] = {
        {"picked without a selection", 0, other, third, true, third, 0, 1},
        {"target with a selection", 1, other, third, true, other, 1, 0},
        {"no target: the pick", 1, nullptr, third, true, third, 1, 1},
        {"no pick: the pixel", 0, nullptr, nullptr, true, drawn, 0, 1},
        {"nothing", 0, nullptr, nullptr, false, nullptr, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewer.selection_count = c.selected;
        s.v.target = c.target;
        s.v.picked = c.picked;
        s.v.target_calls = s.v.pick_calls = 0;
        // Without its sprite the object leaves no pixels under the cursor, so the last case has
        // nothing to fall back on.
        drawn->set_sprite(c.drawn_under ? &a : nullptr);
        s.v.set_redraw(2);
        s.v.draw();
        EXPECT_EQ(s.v.target_calls, c.target_calls);
        EXPECT_EQ(s.v.pick_calls, c.pick_calls);
        const int32_t id = c.expected ? c.expected->id : view::no_hover;
        EXPECT_EQ(s.v.hover_id, id);
        EXPECT_EQ(s.v.hover_kind, c.expected ? 1 : 0);
        EXPECT_EQ(viewer.over, c.expected ? 1 : 0);
        EXPECT_EQ(viewer.id, c.expected ? c.expected->id : -1);
        int column = -1, row = -1;
        // The tile is reported whether or not an object was hit, and it has to match the view's
        // own conversion of the same point.
        ASSERT_TRUE(s.v.view_point_to_tile(cx, cy, &column, &row));
        EXPECT_EQ(viewer.tile_found, 1);
        EXPECT_EQ(viewer.column, column);
        EXPECT_EQ(viewer.row, row);
        EXPECT_EQ(shown, c.expected ? 7 : 0);
        int index = 0, extra = 0, tag = 0, string_id = 0;
        // Starts non-empty, so the check for an empty text below proves that the call wrote to the
        // buffer.
        char text[8] = "x";
        ASSERT_EQ(s.v.get_rollover_help(cx, cy, &index, &extra, &tag, &string_id, text, 8), 1);
        // With nothing hit the viewer answered string 0, yet the help reports -1.
        EXPECT_EQ(string_id, c.expected ? 3715 : -1);
        EXPECT_EQ(index, c.expected ? c.expected->id : 0);
        EXPECT_EQ(text[0], 0);
    }

    // A target the search stops finding is kept with the time and the place.
    viewer.selection_count = 1;
    s.v.target = other;
    s.v.set_redraw(1);
    s.v.draw();
    s.v.target = nullptr;
    // The clock moves on between the draw that finds the target and the one that loses it.
    // Expecting 1234 and not 1000 shows that the time kept is that of the losing draw.
    now = 1234;
    s.v.set_redraw(1);
    s.v.draw();
    EXPECT_EQ(s.v.last_target.id, other->id);
    EXPECT_EQ(s.v.last_target.time, 1234u);
    EXPECT_EQ(s.v.last_target.x, cx);
    EXPECT_EQ(s.v.last_target.y, cy);
    // It is this view's: another view (a mini-map, a second main view) keeps none.
    EXPECT_EQ(view().last_target.id, -1);

    // Outside a running game, without the focus or outside the panel the test asks nothing.
    s.v.target = other;
    // Each round breaks one condition: k = 0 the game state, k = 1 the focus, k = 2 the cursor,
    // one pixel left of the panel. The selection and the target are still set, so a test that did
    // run would be counted.
    for (int k = 0; k < 3; ++k) {
        s.world->game_state = k == 0 ? 2 : 4;
        s.v.set_focus(k == 1 ? 0 : 1);
        s.v.options.cursor = [&, k](int& px, int& py) {
            px = k == 2 ? s.v.x - 1 : cx;
            py = cy;
            return true;
        };
        s.v.target_calls = s.v.pick_calls = 0;
        s.v.set_redraw(1);
        s.v.draw();
        EXPECT_EQ(s.v.target_calls + s.v.pick_calls, 0) << k;
    }
    // The viewer is declared after the scene and so is destroyed before it; the view must let go
    // of it first.
    s.v.set_player(nullptr);
}

namespace {

// A scene with a placeable type at index 20 and the four wall piece types, player 1 viewing.
struct Placing {
    view_test::Scene s{14, 12, 384, 288};
    VOK_Sprite sprite{3};
    int cx = 0, cy = 0;

    Placing() {
        make_sprite(sprite, 24, 20, 250);
        VOK_Player& p = s.player();
        // The list is indexed by type number, so it must reach past 673, the highest one filled
        // below. Type 21 is not filled here, and the case of a type the player lacks uses it.
        p.master_types.resize(1233);
        for (int index : {20, 30, 487, 490, 665, 673}) {
            auto t = objects_test::zero_type<VOK_Master_Static_Object>(int16_t(index), 10, 10);
            t->size_x = t->size_y = 0.5f;
            t->outline_x = t->outline_y = 0.5f;
            t->standing_sprite = &sprite;
            // Type 30 gets class 6 and serves as the gate in the wall cases; the four wall piece
            // types share class 8.
            t->object_class = index == 20 ? 0 : index == 30 ? 6 : 8;
            p.master_types[size_t(index)] = std::move(t);
        }
        s.player().view_x = 7.0f;
        s.player().view_y = 6.0f;
        s.v.options.mouse_mode = 1;
        // Reads cx and cy through this at each call, so point_at() takes effect at the next draw.
        // The fixture must stay where it was built, because a copy would still read the original's
        // cursor.
        s.v.options.cursor = [this](int& px, int& py) {
            px = cx;
            py = cy;
            return true;
        };
        s.v.draw();
    }
    // Points the cursor at the middle of a tile.
    void point_at(int column, int row) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(s.v.tile_screen_point(column, row, &cx, &cy, 0));
        cx += 48;
        cy += 24;
    }
    void wall(int index, int column, int row, int facet = 0) {
        VOK_Static_Object* o =
            objects_test::make(*s.world, 1, index, float(column) + 0.5f, float(row) + 0.5f);
        ASSERT_NE(o, nullptr);
        o->facet = uint8_t(facet);
    }
    // The pixels of the panel that show colour c now and did not in `before`.
    int new_pixels(const std::vector<uint8_t>& before, int c) {
        // Comparing with the earlier picture leaves out terrain that already had colour c. Both
        // pictures must come from the same panel size, as they are matched by index.
        const std::vector<uint8_t> now = s.pixels();
        int n = 0;
        for (size_t i = 0; i < now.size(); ++i)
            n += now[i] == c && before[i] != c;
        return n;
    }
};

} // namespace

// Each case draws the same scene twice, first with mouse mode 0 as the plain picture and then with
// the mode and type under test. Only pixels that changed are counted: colour 133 for an outline
// where the type may stand, 36 where it may not. The cases also show that modes 1 and 7 both bring
// an outline.
TEST(ViewPlacement, OutlineShowsWhetherTheTypeMayStand) {
    struct Case {
        const char* what;
        int mouse_mode, type;
        bool explored, inside;
        bool free_outline, blocked_outline;
    } cases[] = {
        {"may stand", 1, 20, true, true, true, false},
        {"unexplored", 7, 20, false, true, false, true},
        {"other mouse mode", 0, 20, true, true, false, false},
        {"no type", 1, -1, true, true, false, false},
        {"type the player lacks", 1, 21, true, true, false, false},
        {"cursor outside", 8, 20, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Placing f;
        f.s.cells(0, 0, 13, 11, (1u << 1) | (1u << 17), c.explored);
        // The fixture starts in mode 1, which would put the outline into the plain picture too.
        f.s.v.options.mouse_mode = 0;
        f.point_at(7, 6);
        if (!c.inside) f.cx = f.s.v.x + f.s.v.width + 5;
        f.s.v.set_redraw(2);
        f.s.v.draw();
        const std::vector<uint8_t> plain = f.s.pixels();
        f.s.v.options.mouse_mode = c.mouse_mode;
        f.s.v.options.placement_type = c.type;
        f.s.v.set_redraw(2);
        f.s.v.draw();
        EXPECT_EQ(f.new_pixels(plain, 133) > 0, c.free_outline);
        EXPECT_EQ(f.new_pixels(plain, 36) > 0, c.blocked_outline);
        // The type's picture is drawn dithered: some of its pixels, not all.
        const int picture = f.new_pixels(plain, 250);
        if (c.free_outline || c.blocked_outline) {
            EXPECT_GT(picture, 0);
            // A solid picture would change all 480 pixels of the block.
            EXPECT_LT(picture, 24 * 20);
        } else {
            EXPECT_EQ(picture, 0);
        }
    }
}

// Drawing may replace placement_type with the wall piece that suits the neighbours of the tile
// under the cursor. Here 487 is the piece for a line along the row, 490 along the column, and 665
// and 673 for the two diagonals.
TEST(ViewPlacement, WallPieceTurnsToTheLineItJoins) {
    // dc and dr are offsets in tiles from the tile under the cursor, (7, 6).
    struct Wall {
        int index, dc, dr, facet = 0;
    };
    // In the first case the row holds walls at -2, -1 and +2 and the column at +1 and +2, so three
    // beat two and 490 becomes 487. In the tie each line holds two and 490 stays. A gate counts
    // for the column with facet 1 or 2 but not with 0 or 3, which leaves the single wall on the
    // row to decide.
    struct Case {
        const char* what;
        int type, in_editor;
        std::vector<Wall> walls;
        int expected;
    } cases[] = {
        {"three on the row beat two on the column",
         490,
         0,
         {{487, -2, 0}, {487, -1, 0}, {487, 2, 0}, {487, 0, 1}, {487, 0, 2}},
         487},
        {"a tie keeps the type", 490, 0, {{487, -2, 0}, {487, 1, 0}, {487, 0, -1}, {487, 0, 2}}, 490},
        {"nothing to join", 487, 0, {}, 487},
        {"the row above counts when the row is empty",
         490,
         0,
         {{487, -1, -1}, {487, 0, -1}, {487, 1, -1}},
         487},
        {"first diagonal", 487, 0, {{487, -2, -2}, {487, 1, 1}}, 665},
        {"second diagonal", 487, 0, {{487, -2, 2}, {487, 2, -2}}, 673},
        {"a gate facing the column joins it", 487, 0, {{30, 0, -1, 1}, {30, 0, 1, 2}}, 490},
        {"a gate facing elsewhere does not", 665, 0, {{30, 0, -1, 0}, {30, 0, 1, 3}, {487, -2, 0}}, 487},
        {"the editor places as asked", 490, 1, {{487, -2, 0}, {487, -1, 0}, {487, 2, 0}}, 490},
        {"a type that is not a wall piece", 20, 0, {{487, -2, 0}, {487, -1, 0}}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Placing f;
        f.s.see_all();
        for (const Wall& w : c.walls)
            f.wall(w.index, 7 + w.dc, 6 + w.dr, w.facet);
        f.point_at(7, 6);
        f.s.v.options.placement_type = c.type;
        // Both start non-zero so that a reset is visible: a changed type sets facet and flag to 0,
        // while an unchanged one keeps them.
        f.s.v.options.placement_facet = 3;
        f.s.v.options.placement_flag = 1;
        f.s.v.options.in_editor = c.in_editor;
        f.s.v.draw();
        EXPECT_EQ(f.s.v.options.placement_type, c.expected);
        const bool changed = c.expected != c.type;
        EXPECT_EQ(f.s.v.options.placement_facet, changed ? 0 : 3);
        EXPECT_EQ(f.s.v.options.placement_flag, changed ? 0 : 1);
    }
}

// From tile (0, 0) the offsets -1 and -2 fall off the map on both axes. The wall at (2, 0) is the
// only neighbour, two tiles along the row, and is enough to turn 490 into 487.
TEST(ViewPlacement, LinesStopAtTheMapEdge) {
    // At the map's corner most of each line lies outside: nothing is read there and nothing joins.
    Placing f;
    f.s.see_all();
    f.s.player().view_x = 1.0f;
    f.s.player().view_y = 1.0f;
    f.s.v.draw();
    f.wall(487, 2, 0);
    f.point_at(0, 0);
    f.s.v.options.placement_type = 490;
    f.s.v.draw();
    EXPECT_EQ(f.s.v.options.placement_type, 487);
}

TEST(ViewPointer, FocusDrivesThePointersSwitchAndTheTestIsTimed) {
    mouseptr pointer(0);
    ASSERT_EQ(pointer.init(0, nullptr, "", -1, 1), 1);
    uint32_t now = 500;
    std::vector<std::pair<int, uint32_t>> timings;
    {
        // The view is never handed the pointer; it finds the existing one itself. The inner block
        // ends the view while the pointer lives on, so the checks after it see what the view's
        // destruction left behind.
        view_test::Scene_Of<Main_View> s(12, 10, 384, 288, 16, 24);
        // The view tells the pointer its rectangle; the area cursor itself stays off.
        EXPECT_EQ(pointer.area_rect.left, 16);
        EXPECT_EQ(pointer.area_rect.top, 24);
        EXPECT_EQ(pointer.area_rect.right, 16 + 384);
        EXPECT_EQ(pointer.area_rect.bottom, 24 + 288);
        EXPECT_EQ(pointer.area_cursor_active(), 0);
        s.see_all();
        s.world->game_state = 4;
        s.v.options.cursor = [&](int& px, int& py) {
            px = s.v.x + 100;
            py = s.v.y + 100;
            return true;
        };
        // The search under the pointer takes 7 ms by the view's clock.
        s.v.options.clock = [&] { return now; };
        s.v.options.add_timing = [&](int category, uint32_t ms) { timings.push_back({category, ms}); };
        // The clock moves only here, so the 7 ms reported can come only from time spent in the
        // pick.
        s.v.pick_at_point_hook = [&] { now += 7; };

        struct Case {
            const char* what;
            int focus;
            bool help_mode; // help mode clears the pointer's switch while it lasts
            bool tested;
        } cases[] = {
            {"focus", 1, false, true},
            {"no focus", 0, false, false},
            {"focus in help mode", 1, true, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            s.v.set_focus(c.focus);
            EXPECT_EQ(pointer.get_area_cursor_flag(), c.focus);
            // This must follow set_focus(), which turns the switch on. The view still has the
            // focus, so the missing pick shows that the pointer's switch also decides whether the
            // test runs.
            if (c.help_mode) pointer.area_cursor_switch = 0;
            s.v.pick_calls = 0;
            timings.clear();
            s.v.set_redraw(1);
            s.v.draw();
            EXPECT_EQ(s.v.pick_calls, c.tested ? 1 : 0);
            // Fatal on purpose, since timings[0] is read next.
            ASSERT_EQ(timings.size(), c.tested ? 1u : 0u);
            if (c.tested) {
                EXPECT_EQ(timings[0].first, 17);
                EXPECT_EQ(timings[0].second, 7u);
            }
        }
        // The last case left the switch at 0 with the focus already on. Setting the focus again
        // must still turn it on, and that gives the view's destruction something to clear.
        s.v.set_focus(1);
        EXPECT_EQ(pointer.get_area_cursor_flag(), 1);
    }
    // A view that goes clears both of the pointer's area-cursor switches.
    EXPECT_EQ(pointer.get_area_cursor_flag(), 0);
    EXPECT_EQ(pointer.area_cursor_enabled, 0);
}
