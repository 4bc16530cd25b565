// The main view: scrolling at the edges and by keys with the pause it holds, click selection with
// cycling through a stack, orders and markers, and the editor tools' limits.
#include "Engine/data/sprite.h"
#include "Engine/objects/particle_system.h"
#include "Engine/view/main_view.h"
#include "Engine/view/view_test_support.h"
#include "Engine/world/command.h"
#include "Engine/world/command_processor.h"
#include "Platform/win_messages.h"

#include <gtest/gtest.h>

#include <set>

namespace main_view_tests {

struct Host : VOK_Main_View_Host {
    int state = 4;
    bool paused = false, forced_paused = false, single = true;
    float load = 0.0f;
    std::set<int> keys;
    std::vector<int> messages;
    int pauses = 0, resumes = 0;
    int game_state() const override { return state; }
    bool is_paused(bool forced) const override { return paused || (forced && forced_paused); }
    void set_pause(int on, int) override {
        paused = on != 0;
        ++(on ? pauses : resumes);
    }
    bool single_player() const override { return single; }
    float update_load_ms() const override { return load; }
    bool key_pressed(int vk) const override { return keys.count(vk) > 0; }
    void show_game_message(int id, int) override { messages.push_back(id); }
};

struct Fixture {
    view_test::Scene_Of<VOK_Main_View> s{16, 14, 384, 288, 0, 0, 384, 288};
    Host host;
    uint32_t clock = 1000;
    int cx = 200, cy = 150;
    bool has_cursor = true;
    VOK_Sprite sprite{3};

    Fixture() {
        s.see_all();
        s.world->game_state = 4;
        s.v.host = &host;
        s.v.options.clock = [this] { return clock; };
        s.v.options.cursor = [this](int& x, int& y) {
            x = cx;
            y = cy;
            return has_cursor;
        };
        s.player().view_x = 8.0f;
        s.player().view_y = 7.0f;
        sprite.frames_per_angle = 1;
        sprite.angle_count = 1;
        sprite.layer = 20;
        sprite.hit_mode = 2;
        sprite.set_shape(view_test::block_shape(24, 30, 250));
    }
    VOK_Static_Object* unit(int p, float x, float y) {
        VOK_Static_Object* o = objects_test::make(*s.world, p, 0, x, y);
        o->set_sprite(&sprite);
        o->master->selection_level = 4;
        return o;
    }
    // The view pixel of an object's picture centre, after a draw.
    void point_of(const VOK_Static_Object* o, int& x, int& y) {
        s.v.set_redraw(2);
        s.v.draw();
        ASSERT_TRUE(s.v.tile_screen_point(int(o->x), int(o->y), &x, &y, 1));
        x += 48;
        y += 24 - 12;
    }
    void click(int button, int x, int y, int ctrl = 0, int shift = 0) {
        s.v.handle_mouse_down(button, x, y, ctrl, shift);
        s.v.handle_mouse_up(button, x, y, ctrl, shift);
    }
};


TEST(MainView, ScrollStepsAreHalfTilesOfElapsedIntervalsCapped) {
    const struct {
        bool first;
        uint32_t elapsed;
        int32_t interval;
        float max_step, step;
    } cases[] = {
        {true, 0, 42, 1.0f, 1.0f},    // a scroll starts with a whole tile
        {true, 0, 42, 0.5f, 0.5f},    // capped
        {false, 10, 42, 1.0f, 0.0f},  // less than half an interval: no move
        {false, 21, 42, 1.0f, 0.5f},  // half an interval
        {false, 63, 42, 2.0f, 1.5f},  // one and a half
        {false, 400, 42, 1.0f, 1.0f}, // never more than the cap
        {false, 5, 0, 1.0f, 0.5f},    // a speed of 0 would divide by zero: 10 ms
        {false, 150, 1000, 1.0f, 0.5f}, // slower than 200 ms: 200
    };
    for (const auto& c : cases)
        EXPECT_EQ(VOK_Main_View::scroll_step(c.first, c.elapsed, c.interval, c.max_step), c.step)
            << c.elapsed << " ms of " << c.interval;
}

TEST(MainView, EdgeScrollingMovesByTheStepsAndNeverDuringABoxDrag) {
    Fixture f;
    VOK_Player& p = f.s.player();
    // The left edge: the first idle call moves by a whole tile at once.
    f.cx = 1;
    f.s.v.handle_idle();
    EXPECT_EQ(p.view_x, 7.0f);
    EXPECT_EQ(p.view_y, 6.0f);
    EXPECT_EQ(f.s.v.edge_scrolling, 1);
    // 10 ms on: nothing, and the step's time stays; 21 ms after the step: half a tile.
    f.clock += 10;
    f.s.v.handle_idle();
    EXPECT_EQ(p.view_x, 7.0f);
    f.clock += 11;
    f.s.v.handle_idle();
    EXPECT_EQ(p.view_x, 6.5f);
    EXPECT_EQ(p.view_y, 5.5f);
    // Leaving the edge ends it.
    f.cx = 200;
    f.s.v.handle_idle();
    EXPECT_EQ(f.s.v.edge_scrolling, 0);
    // The top edge: (+d, -d), d twice the step capped at the maximum.
    f.cy = 0;
    f.s.v.handle_idle();
    EXPECT_EQ(p.view_x, 7.5f);
    EXPECT_EQ(p.view_y, 4.5f);
    f.cy = 150;
    f.s.v.handle_idle();
    // A box drag holds the view still.
    f.s.v.drag_kind = 2;
    f.cx = 383;
    f.s.v.handle_idle();
    EXPECT_EQ(p.view_x, 7.5f);
    f.s.v.drag_kind = 0;
    // So does a pause.
    f.host.paused = true;
    f.s.v.handle_idle();
    EXPECT_EQ(p.view_x, 7.5f);
}

TEST(MainView, ArrowKeysScrollAndMoveTheHeldObject) {
    Fixture f;
    VOK_Player& p = f.s.player();
    f.s.v.set_focus(1);
    f.host.keys = {VK_RIGHT};
    EXPECT_EQ(f.s.v.scroll_by_keys(), 1);
    EXPECT_EQ(p.view_x, 9.0f);
    EXPECT_EQ(p.view_y, 8.0f);
    f.host.keys.clear();
    EXPECT_EQ(f.s.v.scroll_by_keys(), 0);
    EXPECT_EQ(f.s.v.key_scrolling, 0);
    // Mode 18 moves the first selected object by the carried step instead.
    VOK_Static_Object* o = f.unit(1, 5.5f, 5.5f);
    p.select_object(o, 0);
    f.s.v.options.mouse_mode = 18;
    f.host.keys = {VK_UP};
    EXPECT_EQ(f.s.v.scroll_by_keys(), 1);
    EXPECT_FLOAT_EQ(o->x, 5.55f);
    EXPECT_FLOAT_EQ(o->y, 5.45f);
    EXPECT_EQ(p.view_x, 9.0f);
    // Not in a network game: the other machines would not see it move.
    f.host.single = false;
    EXPECT_EQ(f.s.v.scroll_by_keys(), 0);
    EXPECT_FLOAT_EQ(o->x, 5.55f);
}

TEST(MainView, ScrollingPausesASlowSinglePlayerGameAndResumesOnlyItsOwnPause) {
    struct Case {
        const char* name;
        float load;
        int scroll_pause;
        bool single, player_paused;
        int pauses, resumes;
    } cases[] = {
        {"slow", 45.0f, 1, true, false, 1, 1},
        {"fast", 30.0f, 1, true, false, 0, 0},
        {"NOSCROLLPAUSE", 45.0f, 0, true, false, 0, 0},
        {"network game", 45.0f, 1, false, false, 0, 0},
        {"paused by the player", 45.0f, 1, true, true, 0, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.host.load = c.load;
        f.host.single = c.single;
        f.host.forced_paused = c.player_paused;
        f.s.v.settings.scroll_pause = c.scroll_pause;
        f.s.v.set_edge_scrolling(1);
        // The key scroll starting and ending meanwhile leaves the pause to the edge scroll.
        f.s.v.set_key_scrolling(1);
        f.s.v.set_key_scrolling(0);
        EXPECT_EQ(f.host.resumes, 0) << c.name;
        f.s.v.set_edge_scrolling(0);
        EXPECT_EQ(f.host.pauses, c.pauses) << c.name;
        EXPECT_EQ(f.host.resumes, c.resumes) << c.name;
        EXPECT_EQ(f.s.v.paused_by_view, 0) << c.name;
    }
}

TEST(MainView, ClicksOnAStackWalkThroughItAndCtrlEditsTheSelection) {
    Fixture f;
    VOK_Static_Object* a = f.unit(1, 7.5f, 6.5f);
    VOK_Static_Object* b = f.unit(1, 7.5f, 6.5f);
    int x = 0, y = 0;
    f.point_of(a, x, y);
    VOK_Player& p = f.s.player();
    f.click(1, x, y);
    ASSERT_EQ(p.selection_count, 1);
    VOK_Static_Object* first = p.selection[0];
    f.click(1, x, y);
    ASSERT_EQ(p.selection_count, 1);
    EXPECT_NE(p.selection[0], first);
    f.click(1, x, y);
    EXPECT_EQ(p.selection[0], first);
    // Ctrl adds the other, then takes it away again.
    VOK_Static_Object* other = first == a ? b : a;
    f.s.v.last_click_x = -1;
    VOK_View_Pick pick;
    ASSERT_EQ(f.s.v.pick_at_point(view::pick_kind_object, 2, x, y, &pick, nullptr, 0), view::picked_object);
    if (pick.object == first) {
        // The rank picks the one drawn on top: the edit starts from the other one selected.
        p.clear_selection();
        p.select_object(other, 0);
    }
    f.click(1, x, y, 1, 0);
    EXPECT_EQ(p.selection_count, 2);
    f.click(1, x, y, 1, 0);
    EXPECT_EQ(p.selection_count, 1);
    // A click on the ground clears the selection.
    f.click(1, 20, 20);
    EXPECT_EQ(p.selection_count, 0);
}

TEST(MainView, PicksNeverAnswerAnAnnexAndGroundOnlyGivesNothingOrGround) {
    Fixture f;
    VOK_Static_Object* main = f.unit(2, 7.5f, 6.5f);
    VOK_Static_Object* annex = f.unit(2, 7.5f, 6.5f);
    annex->annex_parent = main;
    main->set_sprite(nullptr);
    int x = 0, y = 0;
    f.point_of(annex, x, y);
    VOK_View_Pick pick;
    ASSERT_EQ(f.s.v.pick_at_point(view::pick_kind_object, 2, x, y, &pick, nullptr, 0), view::picked_object);
    EXPECT_EQ(pick.object, main);
    EXPECT_EQ(f.s.v.pick_at_point(view::pick_kind_object, 2, 20, 20, &pick, nullptr, 0), view::picked_nothing);
    EXPECT_EQ(f.s.v.pick_at_point(view::pick_kind_object_then_ground, 2, 20, 20, &pick, nullptr, 0),
              view::picked_ground);
    EXPECT_EQ(pick.object, nullptr);
    // Unexplored objects are not picked unless visibility is ignored.
    f.s.cells(0, 0, 15, 13, (1u << 1) | (1u << 17), false);
    EXPECT_EQ(f.s.v.pick_at_point(view::pick_kind_object, 2, x, y, &pick, nullptr, 0), view::picked_nothing);
    EXPECT_EQ(f.s.v.pick_at_point(view::pick_kind_object, 2, x, y, &pick, nullptr, 1), view::picked_object);
}

TEST(MainView, TenMarkersFillTheRingAndAMoveOrderClearsThem) {
    Fixture f;
    ASSERT_TRUE(f.s.world->particles);
    // The small world's one sprite (slot 1) serves as both markers.
    f.s.v.waypoint_marker_sprite = 1;
    f.s.v.move_marker_sprite = 1;
    for (int i = 0; i < 11; ++i)
        f.s.v.show_marker(1, 2.0f + float(i) * 0.5f, 3.0f, 0, 0.0f, 0);
    EXPECT_EQ(f.s.v.next_marker, 1);
    int live = 0;
    for (int i = 0; i < VOK_Main_View::marker_count; ++i)
        if (f.s.v.markers[i]) ++live;
    EXPECT_EQ(live, 10);
    // The eleventh took the oldest slot.
    ASSERT_TRUE(f.s.v.markers[0]);
    EXPECT_FLOAT_EQ(f.s.v.markers[0]->x, 7.0f);
    EXPECT_TRUE(f.s.v.markers[0]->flags & 0x21);
    f.s.v.show_marker(f.s.v.move_marker_sprite, 4.0f, 4.0f, 0, -1.0f, 1);
    live = 0;
    for (int i = 0; i < VOK_Main_View::marker_count; ++i)
        if (f.s.v.markers[i]) ++live;
    EXPECT_EQ(live, 1);
    EXPECT_EQ(f.s.v.next_marker, 1);
    f.s.v.clear_markers();
    EXPECT_EQ(f.s.v.markers[0], nullptr);
}

TEST(MainView, RightButtonOrdersAndCancelsModes) {
    Fixture f;
    // A soldier: the orders are for units of type code 40 and more.
    objects_test::add_combat_types(*f.s.world);
    VOK_Static_Object* u = objects_test::make(*f.s.world, 1, objects_test::soldier_type, 5.5f, 5.5f);
    u->master->selection_level = 4;
    VOK_Command_Processor* c = f.s.world->command_processor.get();
    ASSERT_TRUE(c);
    // The records the right button builds (no handler here sends them on).
    std::vector<std::vector<uint8_t>> sent;
    auto note = [&] {
        if (!c->last_command().empty() && (sent.empty() || sent.back() != c->last_command()))
            sent.push_back(c->last_command());
    };
    f.s.player().select_object(u, 0);
    f.s.v.draw();
    f.click(2, 200, 150);
    note();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], command_type_move);
    // In an editor mode the right button only ends the mode.
    f.s.v.options.mouse_mode = 14;
    f.click(2, 200, 100);
    note();
    EXPECT_EQ(f.s.v.options.mouse_mode, 0);
    EXPECT_EQ(sent.size(), 1u);
    // In mode 21 it clears the selection area too.
    f.s.v.options.mouse_mode = 21;
    f.s.v.set_selection_area(1, 1, 3, 3);
    f.s.v.options.mouse_mode = 21;
    f.click(2, 200, 150);
    EXPECT_EQ(f.s.v.options.mouse_mode, 0);
    EXPECT_TRUE(f.s.v.selection_area.none());
    // Paused: clicks do nothing.
    f.host.paused = true;
    f.click(2, 100, 150);
    note();
    EXPECT_EQ(sent.size(), 1u);
    // Outside the states 4 to 7 nothing either.
    f.host.paused = false;
    f.host.state = 2;
    EXPECT_EQ(f.s.v.right_up_action(200, 150, 0, 0), 0);
}

TEST(MainView, ToolsThatChangeTheWorldActOnlyInTheEditorOrAlone) {
    for (const bool single : {true, false}) {
        Fixture f;
        f.host.single = single;
        VOK_Static_Object* u = f.unit(2, 7.5f, 6.5f);
        u->hit_points = 10.0f;
        int x = 0, y = 0;
        f.point_of(u, x, y);
        f.s.v.options.mouse_mode = 23;
        f.click(1, x, y);
        EXPECT_EQ(u->hit_points == 0.0f, single) << single;
        f.host.state = 7; // the editor may
        if (!single) {
            f.click(1, x, y);
            EXPECT_EQ(u->hit_points, 0.0f);
        }
    }
}

} // namespace main_view_tests
