// The transformation, monument and expedition actions: records and their refusals, the timed
// change, deploying, absorbing, planting, entering and changing, the monument's countdown and the
// pair table.
#include "Game/units/morak_transform_actions.h"

#include "Engine/data/data_io.h"
#include "Engine/objects/object_list.h"
#include "Engine/world/world_settings.h"
#include "Game/units/econ_test_support.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_action_list.h"
#include "Game/units/morak_objects.h"
#include "Game/units/morak_pairs.h"
#include "Game/world/morak_world.h"

#include <gtest/gtest.h>

namespace morak_transform_actions_tests {

using namespace econ_test;

constexpr int16_t cart_type = 44;     // pairs with 36 (the table's pair (44, 36))
constexpr int16_t camp_type = 36;     // the paired type: range 5
constexpr int16_t ruin_type = 37;     // class 28
constexpr int16_t grove_type = 104;   // what a planter plants in
constexpr int16_t sapling_type = 285; // nature's planted object

void add_types(Fixture& f) {
    for (int i = 0; i < f.w->get_player_count(); ++i) {
        VOK_Player* p = f.w->get_player(i);
        p->master_types.resize(300);
        auto unit = [&](int16_t id, int16_t object_class) {
            auto t = objects_test::zero_type<MORAK_Master_Combat_Object>(id, 70, 20);
            t->object_class = object_class;
            t->size_x = t->size_y = 0.25f;
            t->missile_type_id = -1;
            t->default_task = -1;
            t->terrain_restriction = 0;
            t->speed = 1.0f;
            t->turn_rate = t->turn_reference_speed = VOK_Master_Static_Object::largest_float;
            t->work_rate = 1.0f;
            t->garrison_capacity = 5;
            p->master_types[size_t(id)] = std::move(t);
        };
        unit(cart_type, 4);
        unit(camp_type, 4);
        unit(ruin_type, 28);
        unit(grove_type, 3);
        unit(sapling_type, 19);
        auto* cart = static_cast<MORAK_Master_Combat_Object*>(p->get_master_type(cart_type));
        cart->train_time = 20;
        cart->paired_type = camp_type;
        static_cast<MORAK_Master_Combat_Object*>(p->get_master_type(camp_type))->max_range = 5.0f;
    }
}

MORAK_Combat_Object* make(Fixture& f, int player, int16_t type, float x, float y) {
    VOK_Player* p = f.w->get_player(player);
    auto* o = static_cast<MORAK_Combat_Object*>(p->get_master_type(type)->make_object(p, x, y, 0.0f));
    o->set_state(2);
    return o;
}

// Saves the action alone and reads it back: (bytes after the base record, loads, saves alike).
std::vector<uint8_t> record(VOK_Static_Object* u, std::unique_ptr<VOK_Action> a, bool* same) {
    MORAK_Action_List list(u);
    list.push_inactive(std::move(a));
    const std::vector<uint8_t> first = saved(list);
    Byte_Reader r(first.data(), first.size());
    VOK_Memory_In in(r);
    MORAK_Action_List back(u);
    *same = back.load(in) && (back.relink(), saved(back) == first);
    for (size_t n = 0; n + 1 < first.size(); ++n) {
        Byte_Reader cr(first.data(), n);
        VOK_Memory_In cin(cr);
        if (MORAK_Action_List(u).load(cin)) *same = false;
    }
    return first;
}

bool loads(VOK_Static_Object* u, const std::vector<uint8_t>& bytes) {
    Byte_Reader r(bytes.data(), bytes.size());
    VOK_Memory_In in(r);
    return MORAK_Action_List(u).load(in) != 0;
}

TEST(MorakTransform, RecordsAndRefusals) {
    Fixture f;
    ASSERT_TRUE(f.w);
    add_types(f);
    MORAK_Combat_Object* u = make(f, 1, cart_type, 5.5f, 5.5f);
    bool same = false;
    const size_t base = record(u, std::make_unique<MORAK_Action_Absorb>(u, f.task, nullptr), &same).size();
    EXPECT_TRUE(same);
    record(u, std::make_unique<MORAK_Action_Plant>(u, f.task, nullptr), &same);
    EXPECT_TRUE(same);
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t own;
    };
    auto transform = std::make_unique<MORAK_Action_Transform>(u, 7);
    transform->phase = 1;
    transform->timer = 3.5f;
    auto deploy = std::make_unique<MORAK_Action_Deploy>(u, nullptr, 8.5f, 5.5f, 9);
    auto expedition = std::make_unique<MORAK_Action_Expedition>(u, f.task, 1.0f, 2.0f, 0.0f);
    expedition->slot = 19;
    expedition->taken_slot = -1;
    Row rows[] = {
        {"transform", record(u, std::move(transform), &same), 9},
        {"deploy", {}, 13},
        {"enter and change", {}, 4},
        {"expedition", {}, 8},
    };
    EXPECT_TRUE(same) << rows[0].what;
    rows[1].bytes = record(u, std::move(deploy), &same);
    EXPECT_TRUE(same) << rows[1].what;
    rows[2].bytes = record(u, std::make_unique<MORAK_Action_Enter_Change>(u, camp_type), &same);
    EXPECT_TRUE(same) << rows[2].what;
    rows[3].bytes = record(u, std::move(expedition), &same);
    EXPECT_TRUE(same) << rows[3].what;
    for (const Row& r : rows)
        EXPECT_EQ(r.bytes.size(), base + r.own) << r.what;
    // The deploy's range is the paired type's.
    EXPECT_EQ(MORAK_Action_Deploy(u, nullptr, 0.0f, 0.0f, 0).range, 5.0f);
    // Refusals: the field's offset from the end of the list (2 bytes of end mark), its new bytes.
    struct Bad {
        const char* what;
        int row;
        size_t from_end;
        std::vector<uint8_t> bytes;
    };
    const Bad bad[] = {
        {"phase 3", 0, 7, {3}},
        {"time not a number", 0, 6, {0, 0, 0xc0, 0x7f}},
        {"deploy range infinite", 1, 10, {0, 0, 0x80, 0x7f}},
        {"a new type the owner lacks", 2, 6, {0x2c, 0x01, 0, 0}},
        {"a negative new type", 2, 6, {0xff, 0xff, 0xff, 0xff}},
        {"slot 20", 3, 10, {20, 0, 0, 0}},
        {"taken slot -2", 3, 6, {0xfe, 0xff, 0xff, 0xff}},
    };
    for (const Bad& b : bad) {
        std::vector<uint8_t> v = rows[b.row].bytes;
        for (size_t i = 0; i < b.bytes.size(); ++i)
            v[v.size() - b.from_end + i] = b.bytes[i];
        EXPECT_FALSE(loads(u, v)) << b.what;
    }
}

// 124: train time 20 at work rate 1 changes after 20 seconds; with the instant switch in one tick;
// without the paired type the unit ends unchanged; stopped in the middle it looks as before.
TEST(MorakTransform, TimedChange) {
    struct Case {
        const char* what;
        int instant;
        bool has_pair;
        int ticks; // of 0.5 s until done
    };
    const Case cases[] = {
        {"20 seconds", 0, true, 40}, {"instant", 1, true, 1}, {"no paired type", 0, false, 40}};
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_types(f);
        f.world().app.instant = c.instant;
        if (!c.has_pair) f.w->get_player(1)->master_types[size_t(camp_type)].reset();
        MORAK_Combat_Object* u = make(f, 1, cart_type, 5.5f, 5.5f);
        MORAK_Action_Transform a(u, 0);
        a.activate(1);
        EXPECT_EQ(a.phase, 1);
        int n = 0;
        uint8_t r = 0;
        while (r == 0 && n < 100) {
            r = a.update();
            ++n;
            if (n == 20 && !c.instant) {
                EXPECT_EQ(a.progress(), 50) << c.what;
            }
        }
        EXPECT_EQ(n, c.ticks) << c.what;
        EXPECT_EQ(r, 1) << c.what;
        EXPECT_EQ(a.progress(), 100) << c.what;
        EXPECT_EQ(u->get_master_id(), c.has_pair ? camp_type : cart_type) << c.what;
        EXPECT_EQ(a.phase, c.has_pair ? 2 : 1) << c.what;
    }
    Fixture f;
    ASSERT_TRUE(f.w);
    add_types(f);
    f.w->game_state = 0;
    MORAK_Combat_Object* u = make(f, 1, cart_type, 5.5f, 5.5f);
    auto a = std::make_unique<MORAK_Action_Transform>(u, 0);
    a->activate(1);
    a->update();
    MORAK_Action_Transform* raw = a.get();
    EXPECT_EQ(raw->handle_stop(), 1);
    EXPECT_EQ(raw->update(), 1);
    EXPECT_EQ(u->get_master_id(), cart_type);
}

// A unit reports the change it works on as its work: the action type and the share done, no item; a
// unit without an action, or with one that reports nothing, answers 0.
TEST(MorakTransform, WorkReport) {
    Fixture f;
    ASSERT_TRUE(f.w);
    add_types(f);
    MORAK_Combat_Object* u = make(f, 1, cart_type, 5.5f, 5.5f);
    int16_t type = 77, item = 77, progress = 77;
    EXPECT_EQ(u->get_work_progress(&type, &item, &progress, nullptr), 0);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(item, -1);
    EXPECT_EQ(progress, 0);
    auto* a = place(u, std::make_unique<MORAK_Action_Transform>(u, 0), 0);
    a->activate(1);
    for (int i = 0; i < 20; ++i)
        u->get_action_list()->update();
    EXPECT_EQ(u->get_work_progress(&type, &item, &progress, nullptr), 1);
    EXPECT_EQ(type, MORAK_Action_Transform::action_type);
    EXPECT_EQ(item, -1);
    EXPECT_EQ(progress, 50);
    u->get_action_list()->clear();
    MORAK_Combat_Object* ruin = make(f, 0, ruin_type, 9.5f, 6.0f);
    place(u, std::make_unique<MORAK_Action_Absorb>(u, f.task, ruin), 0);
    EXPECT_EQ(u->get_work_progress(&type, &item, &progress, nullptr), 0);
    EXPECT_EQ(type, MORAK_Action_Absorb::action_type);
    EXPECT_EQ(progress, 0);
}

// A deploying unit whose walk fails in the open deploys where it stands without a target, and fails
// with a target out of range; a target in range deploys and the action ends.
TEST(MorakTransform, DeployWhereTheWalkEnds) {
    struct Case {
        const char* what;
        float target_x; // 0: no target
        uint8_t state;
    };
    const Case cases[] = {
        {"no target: deploys", 0.0f, VOK_Action::state_work},
        {"target out of range: fails", 25.5f, VOK_Action::state_failed},
        {"target in range: deploys", 9.5f, VOK_Action::state_work},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_types(f);
        MORAK_Combat_Object* u = make(f, 1, cart_type, 5.5f, 5.5f);
        MORAK_Combat_Object* t = c.target_x > 0.0f ? make(f, 2, cart_type, c.target_x, 5.5f) : nullptr;
        auto* a = place(u, std::make_unique<MORAK_Action_Deploy>(u, t, 20.5f, 5.5f, 0), 0);
        a->set_state(VOK_Action::state_move);
        // The walk fails: a sub-action that answers 3.
        struct Failing : VOK_Action {
            using VOK_Action::VOK_Action;
            uint8_t update() override { return 3; }
        };
        a->get_sub_actions()->clear();
        a->push_sub_action(std::make_unique<Failing>(u), 0);
        a->update();
        EXPECT_EQ(a->state, c.state) << c.what;
    }
}

// Absorb kills a class-28 object and changes into the partner of its master id; a wrong kind fails
// with 505. Plant puts nature's object into the grove and changes into the reverse partner. Both end
// once changed.
TEST(MorakTransform, AbsorbAndPlant) {
    Fixture f;
    ASSERT_TRUE(f.w);
    add_types(f);
    Unit* u = nullptr;
    {
        VOK_Player* p = f.w->get_player(1);
        u = new Unit(p->get_master_type(cart_type), p, 5.5f, 5.5f, 0.0f, 1);
        u->set_state(2);
    }
    MORAK_Combat_Object* ruin = make(f, 0, ruin_type, 5.5f, 6.0f);
    auto* a = place(u, std::make_unique<MORAK_Action_Absorb>(u, f.task, ruin), 0);
    a->activate(1);
    ASSERT_EQ(a->state, VOK_Action::state_goto);
    a->get_sub_actions()->clear(); // arrived
    u->get_action_list()->update();
    EXPECT_EQ(a->state, VOK_Action::state_work);
    EXPECT_EQ(u->get_action_list()->update(), 1);
    EXPECT_EQ(ruin->state, 7);
    EXPECT_EQ(u->get_master_id(), camp_type);
    bool reported = false;
    for (const auto& e : f.world().app.events)
        reported |= e == std::array<int, 5>{140, 1, u->id, 0, 0};
    EXPECT_TRUE(reported);
    u->get_action_list()->clear();
    // A wrong kind.
    MORAK_Combat_Object* other = make(f, 0, camp_type, 6.5f, 5.5f);
    auto* w = place(u, std::make_unique<MORAK_Action_Absorb>(u, f.task, other), 0);
    w->activate(1);
    EXPECT_EQ(w->state, VOK_Action::state_failed);
    EXPECT_EQ(u->get_action_list()->update(), 3);
    EXPECT_EQ(u->count(505), 1u);
    u->get_action_list()->clear();
    // Planting: camp (36) is the second of the pair (44, 36): it turns back into 44.
    MORAK_Combat_Object* grove = make(f, 2, grove_type, 5.5f, 6.0f);
    auto* p = place(u, std::make_unique<MORAK_Action_Plant>(u, f.task, grove), 0);
    p->activate(1);
    p->get_sub_actions()->clear();
    u->get_action_list()->update();
    EXPECT_EQ(u->get_action_list()->update(), 1);
    EXPECT_EQ(u->get_master_id(), cart_type);
    ASSERT_EQ(grove->get_contents_count(), 1);
    EXPECT_EQ(grove->content_at(0)->get_master_id(), sapling_type);
    EXPECT_EQ(grove->content_at(0)->owner->number, 0);
}

// Enter and change walks into the nearest own comm ctr and becomes the new type; without one it
// waits in state 2.
TEST(MorakTransform, EnterAndChange) {
    for (int with_home = 0; with_home < 2; ++with_home) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_types(f);
        MORAK_Combat_Object* u = make(f, 1, cart_type, 5.5f, 5.5f);
        VOK_Static_Object* home = nullptr;
        if (with_home) {
            f.w->get_player(1)->get_master_type(pen_type)->garrison_capacity = 5;
            home = f.thing(1, pen_type, 6.5f, 5.5f);
            f.thing(1, pen_type, 15.5f, 5.5f);
        }
        auto* a = place(u, std::make_unique<MORAK_Action_Enter_Change>(u, camp_type), 0);
        a->activate(1);
        if (!with_home) {
            EXPECT_EQ(a->state, VOK_Action::state_wait);
            continue;
        }
        EXPECT_EQ(a->get_target(), home);
        a->get_sub_actions()->clear();
        u->get_action_list()->update();
        EXPECT_EQ(u->get_action_list()->update(), 1);
        EXPECT_EQ(u->get_container(), home);
        EXPECT_EQ(u->get_master_id(), camp_type);
        EXPECT_EQ(u->garrison_countdown, 5);
    }
}

// Values read without a check elsewhere: a new type the owner lacks (the enter command), a partner
// the owner lacks, nature without the planted type, a deployed unit without a unit AI to take the
// attack order. Each leaves the unit as it is (or as far as it got) and never crashes.
TEST(MorakTransform, BadValuesChangeNothing) {
    struct Case {
        const char* what;
        int16_t missing_type; // removed from the player below before the case runs (-1 none)
        int missing_player;
        int run;       // 0 enter order, 1 deploy, 2 absorb, 3 plant
        int32_t value; // the enter order's new type
        int16_t type_after;
    };
    const Case cases[] = {
        {"enter order: a negative type", -1, 0, 0, -7, cart_type},
        {"enter order: a type past the table", -1, 0, 0, 40000, cart_type},
        {"enter order: past 16 bits", -1, 0, 0, 70000, cart_type},
        {"enter order: a type the owner lacks", -1, 0, 0, 299, cart_type},
        {"deploy: the partner missing", camp_type, 1, 1, 0, cart_type},
        {"deploy with a target, no unit AI: changes, no order", -1, 0, 1, 0, camp_type},
        {"absorb: the partner missing", camp_type, 1, 2, 0, cart_type},
        {"plant: nature lacks the planted type", sapling_type, 0, 3, 0, camp_type},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_types(f);
        MORAK_Combat_Object* u = make(f, 1, c.run == 3 ? camp_type : cart_type, 5.5f, 5.5f);
        if (c.missing_type >= 0)
            f.w->get_player(c.missing_player)->master_types[size_t(c.missing_type)].reset();
        switch (c.run) {
        case 0:
            EXPECT_EQ(u->order_134(c.value), 0) << c.what;
            EXPECT_FALSE(u->get_action_list()->has_actions()) << c.what;
            break;
        case 1: {
            MORAK_Combat_Object* t = make(f, 2, cart_type, 8.5f, 5.5f);
            auto* a = place(u, std::make_unique<MORAK_Action_Deploy>(u, t, t->x, t->y, 0), 0);
            a->set_state(VOK_Action::state_work);
            uint8_t r = 0;
            for (int n = 0; n < 100 && r == 0; ++n)
                r = u->get_action_list()->update();
            EXPECT_EQ(r, 1) << c.what;
            EXPECT_FALSE(u->get_action_list()->has_actions()) << c.what;
            EXPECT_EQ(t->state, 2) << c.what;
            break;
        }
        case 2:
        case 3: {
            MORAK_Combat_Object* t =
                c.run == 2 ? make(f, 0, ruin_type, 5.5f, 6.0f) : make(f, 2, grove_type, 5.5f, 6.0f);
            VOK_Action* a = nullptr;
            if (c.run == 2)
                a = place(u, std::make_unique<MORAK_Action_Absorb>(u, f.task, t), 0);
            else
                a = place(u, std::make_unique<MORAK_Action_Plant>(u, f.task, t), 0);
            a->activate(1);
            a->get_sub_actions()->clear(); // arrived
            for (int n = 0; n < 3; ++n)
                u->get_action_list()->update();
            if (c.run == 3) {
                EXPECT_EQ(t->get_contents_count(), 0) << c.what;
            }
            break;
        }
        default:
            break;
        }
        EXPECT_EQ(u->get_master_id(), c.type_after) << c.what;
        EXPECT_EQ(u->state, 2) << c.what;
    }
}

TEST(MorakTransform, PairTable) {
    EXPECT_EQ(morak_paired_type(1083), 1000);
    EXPECT_EQ(morak_paired_type_reverse(1000), 1083);
    EXPECT_EQ(morak_paired_type(180), 151);
    EXPECT_EQ(morak_paired_type_reverse(827), 824);
    EXPECT_EQ(morak_paired_type(151), 151); // only first ids go forward
    EXPECT_EQ(morak_paired_type(5), 5);
    EXPECT_EQ(morak_paired_type_reverse(5), 5);
}

// ---- the monument ----

struct Game_Setup : MORAK_Game_Services {
    int get_map_size() const override { return map_size; }
    int get_game_type() const override { return game_type; }
    void show_player_countdown(int slot, int value) override { shown = {slot, value}; }
    int map_size = 3, game_type = 0;
    std::pair<int, int> shown{-1, -1};
};

struct Monument_Events : VOK_World_Services {
    void notify(int event, int player, int v1, int v2, int v3) override {
        events.push_back({event, player, v1, v2, v3});
    }
    int count(int event) const {
        int n = 0;
        for (const auto& e : events)
            n += e[0] == event ? 1 : 0;
        return n;
    }
    std::vector<std::array<int, 5>> events;
};

struct Monument_Game {
    std::unique_ptr<MORAK_World> w = std::make_unique<MORAK_World>();
    Game_Setup setup;
    Monument_Events app;
    VOK_Static_Object* monument = nullptr;

    explicit Monument_Game(int map_size, int game_type = 0, int victory_mode = 0) {
        world_test::fill_definitions(*w);
        VOK_World_Settings settings;
        settings.map_width = settings.map_height = 16;
        settings.player_count = 2;
        if (!w->new_blank_map_game(settings, 3)) return;
        setup.map_size = map_size;
        setup.game_type = game_type;
        w->set_game_services(&setup);
        w->services = &app;
        w->victory_mode = victory_mode;
        w->game_state = 0;
        w->tick_seconds = 0.5f;
        VOK_Player* p = w->get_player(1);
        if (p->master_types.size() <= 276) p->master_types.resize(277);
        auto t = objects_test::zero_type<MORAK_Master_Building_Object>(276, 80, 100);
        t->object_class = 3;
        t->size_x = t->size_y = 1.0f;
        t->missile_type_id = -1;
        t->default_task = -1;
        p->master_types[276] = std::move(t);
        monument = p->get_master_type(276)->make_object(p, 5.5f, 5.5f, 0.0f);
        monument->set_state(2);
    }
    ~Monument_Game() {
        if (w) w->game_state = 2;
    }
};

// A size-3 map starts at 3000 and runs at twice the world's time: over after 1500 seconds, with
// warnings 130 and 131 once each, the owner winning. Attribute 196 is added once.
TEST(MorakMonument, CountdownToVictory) {
    EXPECT_EQ(MORAK_Action_Monument::start_countdown(3, 0), 3000.0f);
    EXPECT_EQ(MORAK_Action_Monument::start_countdown(0, 0), 2000.0f);
    EXPECT_EQ(MORAK_Action_Monument::start_countdown(5, 7), 4500.0f);
    EXPECT_EQ(MORAK_Action_Monument::start_countdown(9, 0), 3000.0f);
    EXPECT_EQ(MORAK_Action_Monument::start_countdown(4, 6), 1.0f);
    Monument_Game g(3);
    ASSERT_TRUE(g.monument);
    MORAK_Action_Monument a(g.monument);
    EXPECT_EQ(a.timer, 3000.0f);
    a.activate(1);
    EXPECT_EQ(a.state, VOK_Action::state_wait);
    a.update(); // not a foundation: 6
    a.update(); // alive: 7
    EXPECT_EQ(a.state, VOK_Action::state_work2);
    int ticks = 0;
    while (a.timer > 0.0f && ticks < 5000) {
        a.update();
        ++ticks;
    }
    EXPECT_EQ(ticks, 3000); // 0.5 s each: 1500 seconds
    EXPECT_EQ(g.app.count(130), 1);
    EXPECT_EQ(g.app.count(131), 1);
    EXPECT_EQ(g.w->get_player(1)->game_status, 1);
    EXPECT_EQ(g.w->get_player(2)->game_status, 2);
    EXPECT_EQ(g.w->end_reason, 100);
    EXPECT_EQ(g.setup.shown, std::make_pair(1, 0));
    // Attribute 196 that appears during the countdown is added once.
    Monument_Game h(3);
    MORAK_Action_Monument b(h.monument);
    b.activate(1);
    b.update();
    b.update();
    h.w->get_player(1)->set_attribute(196, 100.0f);
    b.update();
    EXPECT_EQ(b.timer, 3099.0f);
    EXPECT_EQ(b.bonus_applied, 1);
    b.update();
    EXPECT_EQ(b.timer, 3098.0f);
}

// In conquest (victory mode 1) a finished monument shows nothing and never ends the game; its
// record keeps its fields at 0.
TEST(MorakMonument, InertOutsideTheStandardMode) {
    Monument_Game g(3, 0, 1);
    ASSERT_TRUE(g.monument);
    MORAK_Action_Monument a(g.monument);
    EXPECT_EQ(a.timer, 0.0f);
    EXPECT_EQ(a.countdown, 0.0f);
    a.activate(1);
    EXPECT_EQ(a.state, VOK_Action::state_done);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a.update(), 0);
    EXPECT_EQ(g.setup.shown.first, -1);
    EXPECT_EQ(g.w->get_player(1)->game_status, 0);
}

// Destroying the monument in game type 7 makes every player that is not the owner's ally win.
TEST(MorakMonument, DestroyedInDefendTheMonument) {
    Monument_Game g(3, 7);
    ASSERT_TRUE(g.monument);
    {
        MORAK_Action_Monument a(g.monument);
        EXPECT_EQ(a.timer, 3500.0f);
        a.activate(1);
        a.update();
        a.update();
    }
    EXPECT_EQ(g.app.count(110), 1);
    EXPECT_EQ(g.w->get_player(1)->game_status, 2);
    EXPECT_EQ(g.w->get_player(2)->game_status, 1);
}

} // namespace morak_transform_actions_tests
