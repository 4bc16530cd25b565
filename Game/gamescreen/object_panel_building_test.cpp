// The selected-object panel over the game's buildings: the queue, the work of an unfinished building,
// the units inside and the prepaid stock, their clicks, and the stance and help of what is shown.
#include "Game/gamescreen/object_panel.h"

#include "Engine/behaviour/action.h"
#include "Engine/panels/panel_host.h"
#include "Game/units/building_test_support.h"
#include "Game/units/morak_building.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace object_panel_building_tests {

using namespace building_test;

// Language strings read back as "s<id>" (the locked-gate format as a real format), no fonts.
struct String_Host : VOK_Panel_Host {
    VOK_Font_Info* get_font(int) override { return nullptr; }
    VOK_Wave_Sound* get_interface_sound(int) override { return nullptr; }
    void play_interface_sound(int, int, int) override {}
    void load_string(int id, char* buf, int length) override {
        std::snprintf(buf, static_cast<size_t>(length), id == 20609 ? "%%s (locked)" : "s%d", id);
    }
    HPALETTE get_palette() override { return nullptr; }
    bool is_active() override { return true; }
    bool is_single_player() override { return true; }
    void end_wait() override {}
};

constexpr int16_t prepaid_hall = 68;

struct Building_Panel : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(f.w);
        previous_host = VOK_Panel_Host::installed;
        VOK_Panel_Host::installed = &host;
        for (int n = 1; n <= 2; ++n) {
            f.set(n, 0, 100000.0f); // food
            f.set(n, 1, 100000.0f); // carbon
            VOK_Player* p = f.w->get_player(n);
            p->get_master_type(hall)->interface_kind = 2;
            p->get_master_type(hall)->garrison_capacity = 50;
            p->get_master_type(hall)->name = "Hall";
            p->get_master_type(soldier)->interface_kind = 4;
            p->get_master_type(soldier)->name = "Soldier";
            p->master_types.resize(prepaid_hall + 1);
            p->master_types[prepaid_hall] = building_type(prepaid_hall, 3, 1.5f, 10, 100);
            p->master_types[prepaid_hall]->interface_kind = 2;
        }
        viewer = f.w->get_player(1);
        pnl.width = 500;
        pnl.height = 160;
        pnl.player = viewer;
        pnl.parent = &parent;
    }
    void TearDown() override { VOK_Panel_Host::installed = previous_host; }
    void show(VOK_Static_Object* o) {
        viewer->clear_selection();
        viewer->select_object(o, 0);
        pnl.set_object_id(o->id);
        pnl.build();
    }
    const tpnl_obj_text* text(const char* name) const {
        for (const tpnl_obj_text& t : pnl.texts)
            if (t.name == name) return &t;
        return nullptr;
    }
    VOK_Static_Object* unit_in(VOK_Static_Object* holder, int owner, float x = 3.5f) {
        VOK_Static_Object* u = f.w->get_player(owner)->VOK_Player::make_object(soldier, x, 3.5f, 0.0f);
        if (u) u->enter(holder, 1);
        return u;
    }
    std::vector<int> active_items(int code) const {
        std::vector<int> out;
        for (int i = 0; i < tpnl_obj::item_count; ++i)
            if (pnl.items[i].active && pnl.items[i].code == code) out.push_back(i);
        return out;
    }

    Fixture f;
    String_Host host;
    VOK_Panel_Host* previous_host = nullptr;
    VOK_Player* viewer = nullptr;
    panel parent;
    tpnl_obj pnl;
};

// A queue: its first entry under the status line, the others in the second row, squeezed into the
// panel when they do not fit; two entries or too narrow a panel keep the plain step; each entry is
// code 151 with its place, the first with the class help and the others the queue's, numbered.
TEST_F(Building_Panel, QueueEntriesAndTheirSqueeze) {
    struct Case {
        int width, count;
        int step_num, step_den; // the second row's step as a fraction
    } cases[] = {
        {500, 3, 38, 1},                        // fits
        {300, 12, 38 * 4, 10},                  // k = 5: squeezed into the room of four steps
        {500, 15, 38 * 9, 13}, {120, 2, 38, 1}, // k = 0 and two entries: no squeeze
        {150, 5, 38, 1},                        // k = 1: no room to squeeze, the plain step
    };
    for (const Case& c : cases) {
        MORAK_Building_Object* b = f.finished(hall, 10.5f, 10.5f);
        ASSERT_TRUE(b);
        ASSERT_EQ(b->queue_unit(soldier, c.count), 1);
        pnl.width = c.width;
        show(b);
        EXPECT_EQ(pnl.queue_shown, 1);
        const std::vector<int> entries = active_items(151);
        ASSERT_EQ(static_cast<int>(entries.size()), c.count) << c.width << " " << c.count;
        for (int t = 0; t < c.count; ++t) {
            const tpnl_obj_item& it = pnl.items[t];
            const int want_x = t < 2 ? 100 : 100 + (t - 1) * c.step_num / c.step_den;
            EXPECT_EQ(it.x, want_x) << c.count << " entry " << t;
            EXPECT_EQ(it.y, t == 0 ? 83 : 124) << t;
            EXPECT_EQ(it.value, t);
            EXPECT_EQ(it.help_id, t == 0 ? 42107 : 42104);
            EXPECT_GE(it.x, 100);
        }
        int numbers = 0;
        for (const tpnl_obj_text& t : pnl.texts)
            numbers += t.name == "number";
        EXPECT_EQ(numbers, c.count);
        ASSERT_TRUE(text("work"));
        EXPECT_EQ(text("work")->text, "s20604 - 0%");
        EXPECT_EQ(text("work_name")->text, "Soldier");
        EXPECT_FALSE(text("owner")); // an own building at work shows no owner
        b->clear_queue();
        b->retire();
    }
}

// A queue held by housing or the population cap shows the red notice instead of the progress, and
// a change of what holds it, or of the queue, is a layout change; hit points only a value change.
TEST_F(Building_Panel, WaitingQueueAndItsPoll) {
    MORAK_Building_Object* b = f.finished(hall, 10.5f, 10.5f);
    ASSERT_EQ(b->queue_unit(soldier, 2), 1);
    show(b);
    EXPECT_EQ(pnl.poll_changes(), 0);
    for (int reason : {4, 32}) {
        b->blocked_reason = static_cast<int16_t>(reason);
        EXPECT_EQ(pnl.poll_changes(), 2) << reason;
        pnl.build();
        ASSERT_TRUE(text("waiting")) << reason;
        EXPECT_EQ(text("waiting")->text, reason == 4 ? "s20607" : "s20608");
        EXPECT_EQ(text("waiting")->colour, 0x0000FFu); // pure red
        EXPECT_EQ(text("waiting")->format & DT_WORDBREAK, DT_WORDBREAK);
        EXPECT_FALSE(text("work"));
        EXPECT_EQ(pnl.dial_frame, -1);
    }
    ASSERT_EQ(b->queue_unit(soldier, 1), 1);
    EXPECT_EQ(pnl.poll_changes(), 2);
    b->hit_points -= 5.0f;
    EXPECT_EQ(pnl.poll_changes(), 1);
}

// An own unfinished building shows its construction as work 101 with the percent built and no
// owner; a finished one shows its owner and its rows instead.
TEST_F(Building_Panel, UnfinishedBuildingShowsItsConstruction) {
    MORAK_Building_Object* b = f.make(hall, 10.5f, 10.5f);
    ASSERT_TRUE(b);
    b->add_construction_progress(4.0f);
    show(b);
    EXPECT_EQ(pnl.unfinished, 1);
    ASSERT_TRUE(text("work"));
    EXPECT_EQ(text("work")->text, "s20603 - " + std::to_string(b->get_construction_percent()) + "%");
    EXPECT_EQ(text("work_name")->text, "Hall");
    EXPECT_FALSE(text("owner"));
    // No command sheet: no work item.
    EXPECT_TRUE(active_items(167).empty());

    MORAK_Building_Object* done = f.finished(hall, 20.5f, 10.5f);
    show(done);
    EXPECT_EQ(pnl.unfinished, 0);
    ASSERT_TRUE(text("owner"));
    EXPECT_FALSE(text("work"));
    ASSERT_FALSE(pnl.rows.empty());
    EXPECT_EQ(pnl.rows[0].text, "0/50");
    EXPECT_EQ(pnl.rows[0].help_id, 42028);
}

// Buildings that make something show it per minute as a two-place number: master type 104 from its
// two counters and the owner's attribute 191, master type 319 from the workers (class 1) inside.
TEST_F(Building_Panel, ProductionRows) {
    for (int n = 1; n <= 2; ++n) {
        VOK_Player* p = f.w->get_player(n);
        p->master_types.resize(320);
        for (int16_t id : {int16_t(104), int16_t(319)}) {
            auto t = building_type(id, 3, 1.5f, 10, 100);
            t->interface_kind = 2;
            t->work_rate = 0.25f;
            p->master_types[static_cast<size_t>(id)] = std::move(t);
        }
    }
    f.set(1, 191, 0.5f);
    MORAK_Building_Object* mill = f.finished(104, 10.5f, 10.5f);
    mill->class28_count = 2;
    mill->spare_count = 1;
    show(mill);
    ASSERT_FALSE(pnl.rows.empty());
    EXPECT_EQ(pnl.rows[0].text, "2.00"); // (2 + 2 x 1) x 100 x 0.5 = 200
    EXPECT_EQ(pnl.rows[0].help_id, 42002);

    MORAK_Building_Object* farm = f.finished(319, 20.5f, 10.5f);
    show(farm);
    EXPECT_TRUE(pnl.rows.empty()); // nobody inside: no row
    VOK_Static_Object* worker = unit_in(farm, 1);
    worker->master->object_class = 1;
    unit_in(farm, 1);
    show(farm);
    ASSERT_FALSE(pnl.rows.empty());
    EXPECT_EQ(pnl.rows[0].text, "30.00"); // 0.25 x 60 x 2 x 100 = 3000
    EXPECT_EQ(pnl.rows[0].help_id, 42001);
}

// Fields (50) and camps (199): with a current action their food (what the action carries plus what
// they hold, rounded) is a row; without one no row.
TEST_F(Building_Panel, FieldsAndCampsShowTheirFoodWhileWorked) {
    for (int16_t id : {int16_t(50), int16_t(199)}) {
        for (int n = 1; n <= 2; ++n) {
            VOK_Player* p = f.w->get_player(n);
            if (p->master_types.size() <= size_t(id)) p->master_types.resize(size_t(id) + 1);
            auto t = building_type(id, 3, 1.5f, 10, 100);
            t->interface_kind = 2;
            p->master_types[size_t(id)] = std::move(t);
        }
        MORAK_Building_Object* field = f.finished(id, 10.5f + id / 10, 10.5f);
        ASSERT_TRUE(field) << id;
        field->resource_type = 0;
        field->resource_amount = 249.6f;
        show(field);
        for (const tpnl_obj_row& r : pnl.rows)
            EXPECT_NE(r.help_id, 42036) << id << ": no action, no row";
        const size_t plain_rows = pnl.rows.size();
        ASSERT_TRUE(field->get_action_list()) << id;
        ASSERT_TRUE(field->get_action_list()->push(std::make_unique<VOK_Action>(field))) << id;
        show(field);
        ASSERT_EQ(pnl.rows.size(), plain_rows + 1) << id;
        EXPECT_EQ(pnl.rows.back().icon, 2) << id;
        EXPECT_EQ(pnl.rows.back().text, "250") << id;
        EXPECT_EQ(pnl.rows.back().help_id, 42036) << id;
    }
}

// Units inside: the first shown takes the last cell; another player's building shows only the
// viewer's units; more units than cells show the last ones, never past the 40 items.
TEST_F(Building_Panel, ContentsAndTheirCells) {
    MORAK_Building_Object* own = f.finished(hall, 10.5f, 10.5f);
    VOK_Static_Object* a = unit_in(own, 1);
    VOK_Static_Object* b = unit_in(own, 1);
    ASSERT_TRUE(a && b);
    show(own);
    ASSERT_EQ(active_items(-3), (std::vector<int>{0, 1}));
    EXPECT_EQ(pnl.items[1].value, a->id); // the first unit in the last cell
    EXPECT_EQ(pnl.items[0].value, b->id);
    EXPECT_EQ(pnl.items[0].x, 100);
    EXPECT_EQ(pnl.items[1].x, 138);
    EXPECT_EQ(pnl.items[0].help_id, 42133); // one kind
    EXPECT_FALSE(text("owner"));            // the contents view hides the owner

    MORAK_Building_Object* theirs = f.finished(hall, 20.5f, 10.5f, 2);
    VOK_Static_Object* mine = unit_in(theirs, 1);
    unit_in(theirs, 2);
    show(theirs);
    ASSERT_EQ(active_items(-3), (std::vector<int>{0}));
    EXPECT_EQ(pnl.items[0].value, mine->id);
    EXPECT_EQ(pnl.items[0].help_id, 42131); // one unit

    // 45 units in a narrow panel: the first five are passed over and 40 fill three rows.
    MORAK_Building_Object* full = f.finished(hall, 10.5f, 16.5f);
    std::vector<VOK_Static_Object*> units;
    for (int i = 0; i < 45; ++i)
        units.push_back(unit_in(full, 1, 2.5f + i % 20));
    pnl.width = 260;
    show(full);
    const std::vector<int> shown = active_items(-3);
    ASSERT_EQ(shown.size(), 40u);
    EXPECT_EQ(shown.back(), 39);
    for (int i : shown) {
        EXPECT_GE(pnl.items[i].x, 100);
        EXPECT_LE(pnl.items[i].y, 42 + 82);
    }
    EXPECT_EQ(pnl.items[39].value, units[5]->id);
    EXPECT_EQ(pnl.items[0].value, units[44]->id);
}

// Clicks on a unit inside let it out in the mode of the modifiers; a unit gone by the click does
// nothing. A prepaid field gives one back.
TEST_F(Building_Panel, ContentsAndPrepaidClicks) {
    MORAK_Building_Object* own = f.finished(hall, 10.5f, 10.5f);
    VOK_Static_Object* a = unit_in(own, 1);
    std::vector<std::array<int, 3>> unloads;
    std::vector<int> refunds;
    pnl.unload_unit = [&](VOK_Static_Object* holder, int mode, int32_t id) {
        unloads.push_back({holder->id, mode, id});
    };
    pnl.refund_prepaid = [&](int n) { refunds.push_back(n); };
    show(own);
    auto click = [&](int item, int ctrl, int shift) {
        pnl.build();
        const tpnl_obj_item& it = pnl.items[item];
        ASSERT_TRUE(it.active);
        ASSERT_EQ(pnl.left_down_action(it.x + 3, it.y + 3, 0, 0), 1);
        pnl.left_up_action(it.x + 3, it.y + 3, ctrl, shift);
    };
    const int modes[4][3] = {{0, 0, 3}, {1, 0, 5}, {0, 1, 4}, {1, 1, 6}};
    for (const auto& m : modes) {
        unloads.clear();
        click(0, m[0], m[1]);
        ASSERT_EQ(unloads.size(), 1u);
        EXPECT_EQ(unloads[0], (std::array<int, 3>{own->id, m[2], a->id}));
    }
    unloads.clear();
    pnl.build();
    pnl.items[0].value = 987654;
    pnl.left_down_action(pnl.items[0].x, pnl.items[0].y, 0, 0);
    pnl.left_up_action(pnl.items[0].x, pnl.items[0].y, 0, 0);
    EXPECT_TRUE(unloads.empty());

    MORAK_Building_Object* fields = f.finished(prepaid_hall, 20.5f, 10.5f);
    f.player(1)->prepaid_stock = 3;
    show(fields);
    ASSERT_EQ(active_items(-4), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(pnl.items[0].help_id, 42123);
    click(2, 0, 0);
    EXPECT_EQ(refunds, (std::vector<int>{1}));
}

// The stance of another player's object: allied in white, else neutral or enemy in red over a black
// shadow; the owner's own object shows none.
TEST_F(Building_Panel, StanceAndRolloverHelp) {
    MORAK_Building_Object* theirs = f.finished(hall, 20.5f, 10.5f, 2);
    viewer->set_diplomacy_stance(2, 3);
    show(theirs);
    ASSERT_TRUE(text("stance"));
    EXPECT_EQ(text("stance")->text, "s9855");
    EXPECT_EQ(text("stance")->colour, 0x0000FFu);
    EXPECT_EQ(text("stance")->shadow, 0);
    viewer->set_diplomacy_stance(2, 0);
    pnl.build();
    EXPECT_EQ(text("stance")->text, "s9853");
    EXPECT_EQ(text("stance")->shadow, -1);
    show(f.finished(hall, 10.5f, 10.5f));
    EXPECT_FALSE(text("stance"));

    // The rollover hook: outside the panel nothing; the portrait's help, long with the setting on.
    pnl.x = 100, pnl.y = 400;
    pnl.clipped = RECT{100, 400, 599, 559};
    int on = 0;
    pnl.long_rollover = [&] { return on; };
    int index = -1, extra = -1, tag = -1, id = -1;
    char buf[8] = "x";
    EXPECT_EQ(pnl.get_rollover_help(pnl.x - 1, pnl.y, &index, &extra, &tag, &id, buf, sizeof buf), 0);
    ASSERT_EQ(pnl.get_rollover_help(pnl.x + 6, pnl.y + 48, &index, &extra, &tag, &id, buf, sizeof buf), 1);
    EXPECT_EQ(id, 42020);
    EXPECT_EQ(tag, 0);
    EXPECT_EQ(buf[0], 0);
    on = 1;
    pnl.get_rollover_help(pnl.x + 6, pnl.y + 48, &index, &extra, &tag, &id, buf, sizeof buf);
    EXPECT_EQ(id, 43020);
    EXPECT_EQ(tag, 1);
}

} // namespace object_panel_building_tests
