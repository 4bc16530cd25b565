#include "Game/gamescreen/object_panel.h"

#include "Engine/map/map.h"
#include "Engine/objects/objects_test_support.h"

#include <gtest/gtest.h>

namespace object_panel_tests {

using objects_test::make;

// A parent that keeps the panel's notices (code, value, extra).
struct Recording_Parent : panel {
    std::vector<std::array<long, 3>> notices;
    int action(panel*, int code, long value, long extra) override {
        notices.push_back({code, value, extra});
        return 1;
    }
};

struct Object_Panel : ::testing::Test {
    void SetUp() override {
        world = objects_test::small_world();
        ASSERT_TRUE(world);
        objects_test::add_combat_types(*world);
        viewer = world->get_player(1);
        for (int i = 0; i < world->get_player_count(); ++i) {
            auto* m = world->get_player(i)->get_master_type(objects_test::soldier_type);
            m->name = "Pikeman";
            m->interface_kind = 4;
            static_cast<VOK_Master_Combat_Object*>(m)->displayed_attack = 4;
        }
        pnl.parent = &parent;
        pnl.width = 300;
        pnl.height = 150;
        pnl.player = viewer;
    }
    void select(std::initializer_list<VOK_Static_Object*> objects) {
        viewer->clear_selection();
        for (VOK_Static_Object* o : objects)
            viewer->select_object(o, 0);
        pnl.set_object_id(viewer->selection_count ? viewer->selection[0]->id : -1);
    }
    std::unique_ptr<VOK_Game_World> world;
    VOK_Player* viewer = nullptr;
    Recording_Parent parent;
    tpnl_obj pnl;
};

TEST(Object_Panel_Format, EveryFormat) {
    struct Case {
        int format, a, b, c, d;
        const char* text;
    } cases[] = {
        {0, 7, 0, 0, 0, "7"},      {1, 3, 5, 0, 0, "3+2"},     {1, 5, 5, 0, 0, "5"},
        {1, 6, 2, 0, 0, "6"},      {2, 1, 10, 0, 0, "1/10"},   {3, 42, 0, 0, 0, "42%"},
        {4, 1, 3, 2, 2, "1+2/2"},  {5, 2, 4, 3, 0, "2+2 (3)"}, {5, 2, 4, 0, 0, "2+2"},
        {5, 4, 4, 3, 0, "4 (3)"},  {5, 4, 4, 0, 0, "4"},       {6, 1234, 0, 0, 0, "12.34"},
        {6, -5, 0, 0, 0, "-0.05"}, {7, 1, 2, 3, 4, ""},        {-1, 1, 2, 3, 4, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tpnl_obj_format(c.format, c.a, c.b, c.c, c.d), c.text) << "format " << c.format;
}

// A language format is used only when it takes exactly one argument of the expected kind.
TEST(Object_Panel_Format, LanguageFormatsTakeOneArgument) {
    struct Case {
        const char* format;
        char conversion;
        bool takes;
    } cases[] = {
        {"%s (locked)", 's', true},  {"Time: %d", 'd', true}, {"%-5d%%", 'd', true}, {"%3.1s", 's', true},
        {"no argument", 'd', false}, {"%d %d", 'd', false},   {"%s", 'd', false},    {"%n", 's', false},
        {"%ld", 'd', false},         {"50%", 'd', false},     {"", 's', false},      {"%%d", 'd', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tpnl_format_takes_one(c.format, c.conversion), c.takes) << c.format;
}

// One own soldier in detail: name, owner, hit points with their bar, attack and armour rows; an
// enemy's shows its owner too; an id that is gone shows nothing.
TEST_F(Object_Panel, DetailOfOneObject) {
    VOK_Static_Object* s = make(*world, 1, objects_test::soldier_type, 5.5f, 5.5f);
    ASSERT_TRUE(s);
    s->hit_points = 50.0f;
    select({s});
    const std::string r = pnl.report();
    EXPECT_NE(r.find("object " + std::to_string(s->id) + "\n"), std::string::npos) << r;
    EXPECT_NE(r.find("name Pikeman\n"), std::string::npos) << r;
    EXPECT_NE(r.find("hp 50/100\n"), std::string::npos) << r;
    // The bar: 40 x 4 at anchor 3 of the narrow panel, half filled.
    EXPECT_NE(r.find("bar hp 5 89 40 4 fill 20\n"), std::string::npos) << r;
    EXPECT_NE(r.find("row 0 icon 7 help 42024 text 4+2\n"), std::string::npos) << r;
    EXPECT_NE(r.find("row 1 icon 8 help 42025"), std::string::npos) << r;
    EXPECT_EQ(pnl.detail_shown, 1);
    EXPECT_EQ(r.find("item "), std::string::npos) << r;

    // Over-full hit points keep the bar inside its box.
    s->hit_points = 250.0f;
    EXPECT_NE(pnl.report().find("bar hp 5 89 40 4 fill 40\n"), std::string::npos);

    pnl.set_object_id(987654);
    EXPECT_EQ(pnl.report(), "object -1\n");
}

// Value changes redraw only; layout changes also tell the parent (code 1).
TEST_F(Object_Panel, PollTellsValueFromLayoutChanges) {
    VOK_Static_Object* s = make(*world, 1, objects_test::soldier_type, 5.5f, 5.5f);
    VOK_Static_Object* t = make(*world, 1, objects_test::soldier_type, 6.5f, 5.5f);
    s->resource_type = 1;
    s->resource_amount = 200.0f;
    select({s});
    EXPECT_EQ(pnl.poll_changes(), 0);
    s->hit_points -= 10.0f;
    EXPECT_EQ(pnl.poll_changes(), 1);
    s->resource_amount = 150.0f;
    EXPECT_EQ(pnl.poll_changes(), 1);
    static_cast<VOK_Master_Combat_Object*>(s->master)->displayed_attack = 6; // an upgrade shows
    EXPECT_EQ(pnl.poll_changes(), 1);
    EXPECT_TRUE(parent.notices.empty());
    s->resource_amount = 0.0f;
    EXPECT_EQ(pnl.poll_changes(), 2);
    viewer->select_object(t, 0);
    EXPECT_EQ(pnl.poll_changes(), 2);
    EXPECT_EQ(pnl.poll_changes(), 0);
    s->change_owner(world->get_player(2));
    EXPECT_EQ(pnl.poll_changes(), 2);
    ASSERT_EQ(parent.notices.size(), 3u);
    EXPECT_EQ(parent.notices[0][0], 1);
}

// Several objects: a grid of member items; clicks select one, drop one (ctrl), keep its kind (shift)
// or drop its kind (ctrl and shift); a release away from the item and a member that is gone do nothing.
TEST_F(Object_Panel, GroupGridAndClicks) {
    VOK_Static_Object* a = make(*world, 1, objects_test::soldier_type, 5.5f, 5.5f);
    VOK_Static_Object* b = make(*world, 1, objects_test::bomber_type, 6.5f, 5.5f);
    VOK_Static_Object* c = make(*world, 1, objects_test::soldier_type, 7.5f, 5.5f);
    auto click = [&](int item, int ctrl, int shift, int dx = 0) {
        pnl.build();
        const tpnl_obj_item& it = pnl.items[item];
        ASSERT_TRUE(it.active);
        EXPECT_EQ(pnl.left_down_action(it.x + 1, it.y + 1, 0, 0), 1);
        pnl.left_up_action(it.x + 1 + dx, it.y + 1, ctrl, shift);
    };
    auto selected = [&] {
        std::vector<int32_t> ids;
        for (int i = 0; i < viewer->selection_count; ++i)
            ids.push_back(viewer->selection[i]->id);
        return ids;
    };
    select({a, b, c});
    const std::string r = pnl.report();
    // The last member is item 0, at the third column; mixed kinds give help 42122.
    EXPECT_NE(r.find("item 0 90 37 40 40 code -2 value " + std::to_string(c->id) + " help 42122"),
              std::string::npos)
        << r;
    EXPECT_NE(r.find("item 1 49 37 40 40 code -2 value " + std::to_string(b->id)), std::string::npos) << r;
    EXPECT_EQ(pnl.find_item(0, 0), -1);

    click(1, 0, 0, 500);
    EXPECT_EQ(selected(), (std::vector<int32_t>{a->id, b->id, c->id}));
    click(1, 1, 0);
    EXPECT_EQ(selected(), (std::vector<int32_t>{a->id, c->id}));
    select({a, b, c});
    click(0, 0, 1);
    EXPECT_EQ(selected(), (std::vector<int32_t>{a->id, c->id}));
    select({a, b, c});
    click(0, 1, 1);
    EXPECT_EQ(selected(), (std::vector<int32_t>{b->id}));
    select({a, b, c});
    click(2, 0, 0);
    EXPECT_EQ(selected(), (std::vector<int32_t>{a->id}));
    // A member item whose object is gone by the click.
    select({a, b});
    pnl.build();
    pnl.items[1].value = 987654;
    EXPECT_EQ(pnl.left_down_action(pnl.items[1].x, pnl.items[1].y, 0, 0), 1);
    pnl.left_up_action(pnl.items[1].x, pnl.items[1].y, 0, 0);
    EXPECT_EQ(selected(), (std::vector<int32_t>{a->id, b->id}));
    EXPECT_TRUE(parent.notices.empty());
}

// Selections that three rows of whole columns do not hold squeeze into three rows; a panel too
// narrow for one icon stacks them rather than dividing by zero.
TEST_F(Object_Panel, GroupGridSqueezesIntoThreeRows) {
    struct Case {
        int width, count;
        int per_row, last_x; // columns in a row, x of the last column
    } cases[] = {
        {8 + 5 * 41, 30, 10, 8 + 164},   // step 41 x 4 / 9
        {8 + 5 * 41, 15, 5, 8 + 4 * 41}, // fits: plain step
        {300, 40, 14, 8 + 246},          // 7 columns, 13 + 1 squeezed, step 41 x 6 / 13
        {20, 2, 1, 8},                   // no whole icon: one per row
        {20, 40, 14, 8},                 // no whole icon, squeezed: stacked
    };
    for (const Case& c : cases) {
        pnl.width = c.width;
        viewer->clear_selection();
        for (int i = 0; i < c.count; ++i)
            viewer->select_object(make(*world, 1, objects_test::soldier_type, 2.5f + i % 20, 3.5f + i / 20),
                                  0);
        ASSERT_EQ(viewer->selection_count, c.count);
        pnl.set_object_id(viewer->selection[0]->id);
        pnl.build();
        int max_y = 0, max_x = 0, in_first_row = 0, active = 0;
        for (const tpnl_obj_item& it : pnl.items) {
            if (!it.active) continue;
            ++active;
            max_y = std::max(max_y, it.y), max_x = std::max(max_x, it.x);
            in_first_row += it.y == 37;
        }
        EXPECT_EQ(active, c.count) << c.width << " " << c.count;
        EXPECT_LE(max_y, 37 + 2 * 41) << c.width << " " << c.count;
        EXPECT_EQ(in_first_row, std::min(c.per_row, c.count)) << c.width << " " << c.count;
        EXPECT_EQ(max_x, c.last_x) << c.width << " " << c.count;
        // The last member stands first among the items.
        EXPECT_EQ(pnl.items[0].value, viewer->selection[c.count - 1]->id);
    }
}

uint32_t fake_now_ms = 0;
uint32_t fake_now() {
    return fake_now_ms;
}

// The idle poll runs once per interval: it follows a new selection (a layout change) and otherwise
// reports value changes found in between.
TEST_F(Object_Panel, IdlePollFollowsTheSelectionOncePerInterval) {
    VOK_Static_Object* s = make(*world, 1, objects_test::soldier_type, 5.5f, 5.5f);
    VOK_Static_Object* t = make(*world, 1, objects_test::soldier_type, 6.5f, 5.5f);
    pnl.now = fake_now;
    fake_now_ms = 1000;
    select({s});
    EXPECT_EQ(pnl.handle_idle(), 0);
    viewer->clear_selection();
    viewer->select_object(t, 0);
    fake_now_ms = 1400;
    EXPECT_EQ(pnl.handle_idle(), 0); // the interval has not passed
    EXPECT_EQ(pnl.object_id, s->id);
    fake_now_ms = 1500;
    EXPECT_EQ(pnl.handle_idle(), 1);
    EXPECT_EQ(pnl.object_id, t->id);
    ASSERT_EQ(parent.notices.size(), 1u);
    t->hit_points -= 1.0f;
    fake_now_ms = 2000;
    EXPECT_EQ(pnl.handle_idle(), 1);
    fake_now_ms = 2500;
    EXPECT_EQ(pnl.handle_idle(), 0);
    EXPECT_EQ(parent.notices.size(), 1u);
}

// Several objects in a single-player game poll less often while updates are costly; one object, or
// an unknown cost (a network game), keeps 500 ms.
TEST_F(Object_Panel, PollIntervalFollowsTheUpdateCost) {
    VOK_Static_Object* s = make(*world, 1, objects_test::soldier_type, 5.5f, 5.5f);
    VOK_Static_Object* t = make(*world, 1, objects_test::soldier_type, 6.5f, 5.5f);
    pnl.now = fake_now;
    int cost = 0;
    pnl.update_cost = [&] { return cost; };
    struct Case {
        int cost, selected, interval;
    } cases[] = {{40, 2, 500}, {41, 2, 1500}, {80, 2, 1500}, {81, 2, 2000}, {500, 1, 500}, {-1, 2, 500}};
    for (const Case& c : cases) {
        if (c.selected == 2)
            select({s, t});
        else
            select({s});
        cost = c.cost;
        fake_now_ms += 5000;
        pnl.handle_idle();
        EXPECT_EQ(pnl.poll_interval, static_cast<uint32_t>(c.interval)) << c.cost << " " << c.selected;
    }
}

// An enemy the viewer does not see under fog leaves the selection at the next poll; with the fog
// off, or for the viewer's own object, it stays.
TEST_F(Object_Panel, HiddenEnemyLeavesTheSelection) {
    VOK_Static_Object* own = make(*world, 1, objects_test::soldier_type, 5.5f, 5.5f);
    VOK_Static_Object* enemy = make(*world, 2, objects_test::soldier_type, 25.5f, 15.5f);
    pnl.now = fake_now;
    struct Case {
        VOK_Static_Object* object;
        int fog;
        bool stays;
    } cases[] = {{enemy, 1, false}, {enemy, 0, true}, {own, 1, true}};
    for (const Case& c : cases) {
        world->map->set_fog_of_war(c.fog);
        select({c.object});
        fake_now_ms += 1000;
        pnl.handle_idle();
        EXPECT_EQ(viewer->selection_count, c.stays ? 1 : 0) << c.fog;
    }
}

// Help ids by region, with rollover text off and on; rows and items without help stay without.
TEST_F(Object_Panel, HelpIdsByRegion) {
    VOK_Static_Object* s = make(*world, 1, objects_test::soldier_type, 5.5f, 5.5f);
    select({s});
    pnl.build();
    ASSERT_EQ(pnl.rows.size(), 3u);   // attack, armour, range
    pnl.rows.push_back({5, "3", -1}); // a resource row without help
    struct Case {
        int x, y, off, on;
    } cases[] = {
        {5, 47, 42020, 43020},    {45, 87, 42020, 43020},  {44, 89, 42021, 43021}, {48, 84, 42021, 43021},
        {5, 99, 42206, 43206},    {8, 5, 42207, 43207},    {71, 23, 42210, 43210}, {10, 107, 42024, 43024},
        {110, 128, 42025, 43025}, {10, 150, 42026, 43026}, {10, 170, 0, 0},        {299, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pnl.find_help_id(c.x, c.y, 0, nullptr), c.off) << c.x << "," << c.y;
        EXPECT_EQ(pnl.find_help_id(c.x, c.y, 1, nullptr), c.on) << c.x << "," << c.y;
    }
}

} // namespace object_panel_tests
