#include "Engine/behaviour/action_work.h"

#include "Engine/behaviour/action_move.h"
#include "Engine/behaviour/behaviour_test_support.h"
#include "Engine/data/data_io.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/save_stream.h"
#include "Engine/objects/combat_object.h"
#include "Engine/world/world_services.h"
#include "Platform/file.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace action_work_tests {

using behaviour_test::Notice;

namespace {

// Types of every player: a bush (class 2), a depot (the worker's drop site), a grove (class 7, two
// tiles wide), a sapling (class 7, half a tile wide), the worker and a field (type 50, renewable).
constexpr int16_t bush_type = 20;
constexpr int16_t depot_type = 21;
constexpr int16_t grove_type = 22;
constexpr int16_t sapling_type = 23;
constexpr int16_t worker_type = 24;
constexpr int16_t field_type = 50;
constexpr int food = 0;

struct Delivery {
    int32_t unit;
    int type, amount;
    bool operator==(const Delivery&) const = default;
};

// A player that keeps prepaid fields and records its deliveries.
struct Stock_Player : VOK_Player {
    using VOK_Player::VOK_Player;
    int get_prepaid_stock() const override { return stock; }
    void take_prepaid_stock() override { --stock; }
    void note_resource_delivered(int32_t unit, int type, int amount) override {
        deliveries.push_back({unit, type, amount});
    }
    int stock = 0;
    std::vector<Delivery> deliveries;
};

struct Services : VOK_World_Services {
    int game_type() const override { return type; }
    int instant_work() const override { return instant; }
    void notify(int event, int player, int v1, int v2, int v3) override {
        events.push_back({event, player, v1, v2, v3});
    }
    int type = 0, instant = 0;
    std::vector<std::array<int, 5>> events;
};

struct Work_World : behaviour_test::Hiding_World {
    Services app;
};

// A combat unit that records what it is told.
struct Worker : VOK_Combat_Object {
    using VOK_Combat_Object::VOK_Combat_Object;
    void notify(int32_t from, int32_t to, int32_t code, int32_t v1, int32_t v2, int32_t v3) override {
        notices.push_back({code, v1, v2});
        VOK_Combat_Object::notify(from, to, code, v1, v2, v3);
    }
    size_t count(int32_t code) const {
        size_t n = 0;
        for (const Notice& x : notices)
            n += x.code == code ? 1 : 0;
        return n;
    }
    std::vector<Notice> notices;
};

// A unit AI whose target search answers what the test sets, recording how it was asked.
struct Next_AI : UnitAIModule {
    using UnitAIModule::UnitAIModule;
    int32_t target_type_for_kind(int kind) const override {
        asked_kind = kind;
        return kind == -1 ? -1 : 3;
    }
    int32_t find_target(int list, int32_t id, int limit, int32_t* out) override {
        asked = {list, id, limit, out ? 1 : 0};
        return answer;
    }
    mutable int asked_kind = -2;
    std::array<int32_t, 4> asked{};
    int32_t answer = -1;
};

struct Fixture {
    VOK_Task_List tasks; // outlives the world's master types
    std::unique_ptr<VOK_Game_World> w;
    VOK_Task* task = nullptr;
    VOK_Task* grove_task = nullptr;

    Fixture() {
        for (int16_t target_class : {int16_t(2), int16_t(7)}) {
            auto t = std::make_unique<VOK_Task>(int16_t(tasks.tasks.size()));
            t->task_type = 5;
            t->target_class = target_class;
            t->target_type_id = -1;
            t->resource_in = food;
            t->work_rate = 1.0f;
            t->work_range = 0.5f;
            (target_class == 2 ? task : grove_task) = t.get();
            tasks.tasks.push_back(std::move(t));
        }
        // The small world of the object tests, its players replaced by stock-keeping ones.
        auto made = std::make_unique<Work_World>();
        world_test::fill_definitions(*made);
        if (!made->new_blank_map_game(2, 30, 20, 5, 1)) return;
        for (int i = 1; i <= 2; ++i) {
            made->players[size_t(i)] = std::make_unique<Stock_Player>(
                made.get(), made->civilizations[1].get(), i, "Worker", uint8_t(1), true);
            made->players[size_t(i)]->set_color(i - 1);
        }
        made->update_vision_sharing();
        for (int i = 0; i < made->get_player_count(); ++i) {
            VOK_Player* p = made->get_player(i);
            objects_test::give_types(p);
            made->sight.push_back(std::make_unique<VOK_Player_Visible_Map>(made->map.get(), p));
            p->visible_map = made->sight.back().get();
        }
        made->tick_seconds = 0.5f;
        w = std::move(made);
        w->services = &world().app;
        for (int i = 0; i < w->get_player_count(); ++i) {
            VOK_Player* p = w->get_player(i);
            p->master_types.resize(field_type + 1);
            auto plain = [&](int16_t id, int16_t object_class, float size) {
                auto t = objects_test::zero_type<VOK_Master_Static_Object>(id, 10, 10);
                t->object_class = object_class;
                t->size_x = t->size_y = size;
                p->master_types[size_t(id)] = std::move(t);
            };
            plain(bush_type, 2, 0.5f);
            // The depot acts (it is on its owner's main list, as buildings are).
            auto depot = objects_test::zero_type<VOK_Master_Combat_Object>(depot_type, 50, 100);
            depot->object_class = 3;
            depot->size_x = depot->size_y = 1.0f;
            depot->missile_type_id = -1;
            depot->default_task = -1;
            p->master_types[size_t(depot_type)] = std::move(depot);
            plain(grove_type, 7, 1.0f);
            plain(sapling_type, 7, 0.25f);
            plain(field_type, 2, 1.0f);
            auto u = objects_test::zero_type<VOK_Master_Combat_Object>(worker_type, 50, 25);
            u->object_class = 4;
            u->size_x = u->size_y = 0.25f;
            u->speed = 1.0f;
            u->turn_rate = u->turn_reference_speed = VOK_Master_Static_Object::largest_float;
            u->terrain_restriction = 0;
            u->missile_type_id = -1;
            u->work_rate = 2.0f;
            u->resource_capacity = 10;
            u->drop_site_1 = depot_type;
            u->drop_site_2 = -1;
            u->default_task = -1;
            u->task_list = &tasks;
            p->master_types[size_t(worker_type)] = std::move(u);
        }
    }
    Work_World& world() { return static_cast<Work_World&>(*w); }
    Stock_Player& player(int n) { return static_cast<Stock_Player&>(*w->get_player(n)); }
    Worker* worker(int n, float x, float y) {
        VOK_Player* p = w->get_player(n);
        return new Worker(p->get_master_type(worker_type), p, x, y, 0.0f, 1);
    }
    VOK_Static_Object* thing(int n, int16_t type, float x, float y, float amount = 0.0f) {
        VOK_Static_Object* o = objects_test::make(*w, n, type, x, y);
        o->resource_type = food;
        o->resource_amount = amount;
        return o;
    }
    float attribute(int n, int index) {
        float v = 0.0f;
        w->get_player(n)->get_attribute(index, &v);
        return v;
    }
};

// Puts the action on the unit's list in that state, without activating it.
VOK_Action_Work* place(VOK_Static_Object* u, std::unique_ptr<VOK_Action_Work> a, uint8_t state) {
    VOK_Action_Work* raw = a.get();
    raw->state = state;
    u->get_action_list()->push_inactive(std::move(a));
    return raw;
}

std::vector<uint8_t> saved(const VOK_Action_List& list) {
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    list.save(out);
    return bw.data();
}

} // namespace

TEST(ActionWork, FactoriesMakeTheWorkAction) {
    Fixture f;
    ASSERT_TRUE(f.w);
    Worker* u = f.worker(1, 5.5f, 5.5f);
    VOK_Static_Object* bush = f.thing(0, bush_type, 9.5f, 5.5f, 30.0f);
    VOK_Static_Object* field = f.thing(1, field_type, 12.5f, 12.5f, 30.0f);
    VOK_Action_List* list = u->get_action_list();

    auto on_object = list->make_action_for_task(f.task, bush, 1.0f, 2.0f, 3.0f, 1);
    ASSERT_TRUE(on_object);
    auto* a = static_cast<VOK_Action_Work*>(on_object.get());
    EXPECT_EQ(a->get_type(), 5);
    EXPECT_EQ(a->get_target(), bush);
    EXPECT_EQ(a->manual_order, 1);
    EXPECT_EQ(a->target_class, 2);
    EXPECT_EQ(a->spots, 1);
    EXPECT_EQ(a->x, 9.5f);
    EXPECT_EQ(a->renew_x, -1.0f);
    EXPECT_EQ(bush->target_holds, 1);

    auto at_point = list->make_action_for_task(f.task, nullptr, 7.5f, 8.5f, 0.0f, 0);
    ASSERT_TRUE(at_point);
    auto* b = static_cast<VOK_Action_Work*>(at_point.get());
    EXPECT_EQ(b->get_target(), nullptr);
    EXPECT_EQ(b->x, 7.5f);
    EXPECT_EQ(b->y, 8.5f);
    EXPECT_EQ(b->target_class, -1);
    EXPECT_EQ(b->manual_order, 0);

    // A renewable target keeps its place for the renewal; a class 7 target is worked from four spots,
    // each a quarter of a full load's time: 10 / (2 x 1) / 4.
    auto on_field = list->make_action_for_task(f.task, field, 0.0f, 0.0f, 0.0f, 0);
    EXPECT_EQ(static_cast<VOK_Action_Work*>(on_field.get())->renew_x, 12.5f);
    VOK_Static_Object* grove = f.thing(0, grove_type, 15.5f, 5.5f, 30.0f);
    VOK_Action_Work grove_work(u, f.grove_task, grove);
    EXPECT_EQ(grove_work.spots, 4);
    EXPECT_EQ(grove_work.spot_time, 1.25f);

    VOK_Task other(9);
    other.task_type = 99;
    EXPECT_EQ(list->make_action_for_task(&other, bush, 0.0f, 0.0f, 0.0f, 0), nullptr);
    EXPECT_EQ(list->make_action_for_task(nullptr, bush, 0.0f, 0.0f, 0.0f, 0), nullptr);
}

TEST(ActionWork, WorkOrdersKeepRedirectOrReplace) {
    Fixture f;
    ASSERT_TRUE(f.w);
    Worker* u = f.worker(1, 5.5f, 5.5f);
    VOK_Static_Object* bush = f.thing(0, bush_type, 9.5f, 5.5f, 30.0f);
    VOK_Static_Object* other = f.thing(0, bush_type, 9.5f, 9.5f, 30.0f);
    VOK_Static_Object* depot = f.thing(1, depot_type, 2.5f, 2.5f);

    EXPECT_EQ(u->order_work(bush->id, 0), 1);
    VOK_Action* first = u->get_action_list()->current();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->get_type(), 5);
    EXPECT_EQ(first->task, f.task);
    EXPECT_EQ(first->state, VOK_Action::state_goto);
    EXPECT_TRUE(first->has_sub_action_type(1));
    // The same target again is kept; another one is taken by the action itself.
    EXPECT_EQ(u->order_work(bush->id, 0), 1);
    EXPECT_EQ(u->get_action_list()->current(), first);
    EXPECT_EQ(u->order_work(other->id, 0), 1);
    EXPECT_EQ(u->get_action_list()->current(), first);
    EXPECT_EQ(first->get_target(), other);
    EXPECT_EQ(bush->target_holds, 0);
    // A loaded worker sent to its own depot carries its load there.
    u->set_resource(food, 4.0f);
    EXPECT_EQ(u->order_work(depot->id, 1), 1);
    EXPECT_EQ(u->get_action_list()->current(), first);
    EXPECT_EQ(first->state, VOK_Action::state_return);
    EXPECT_EQ(first->get_target2(), depot);
    EXPECT_EQ(first->get_target(), nullptr);
    // A move order takes the worker to the point (state 15).
    EXPECT_EQ(u->order_move_to_point(7.5f, 7.5f, 0.0f, 0.5f, 0, 0), 1);
    EXPECT_EQ(first->state, VOK_Action::state_move_no_search);
    EXPECT_EQ(first->x, 7.5f);
    // Stop: the action waits and keeps its place.
    u->stop();
    EXPECT_EQ(u->get_action_list()->current(), first);
    EXPECT_EQ(first->state, VOK_Action::state_wait);
    // Nothing to work: refused, the list unchanged.
    EXPECT_EQ(u->order_work(9999, 1), 0);
    EXPECT_EQ(u->get_action_list()->current(), first);
}

// Activation: resumed or without a target it searches; at its own depot with a load it delivers; a
// class 7 target another unit works on sends it back to the work position.
TEST(ActionWork, ActivationOutcomes) {
    Fixture f;
    ASSERT_TRUE(f.w);
    VOK_Static_Object* bush = f.thing(0, bush_type, 9.5f, 5.5f, 30.0f);
    VOK_Static_Object* depot = f.thing(1, depot_type, 6.5f, 5.5f);
    VOK_Static_Object* grove = f.thing(0, grove_type, 12.5f, 9.5f, 30.0f);

    Worker* u = f.worker(1, 5.5f, 5.5f);
    u->set_resource(3, 2.0f); // another type: emptied into the task's
    u->get_action_list()->push(std::make_unique<VOK_Action_Work>(u, f.task, bush));
    EXPECT_EQ(u->get_action_list()->current()->state, VOK_Action::state_goto);
    EXPECT_EQ(u->resource_type, food);
    EXPECT_EQ(u->resource_amount, 0.0f);
    u->get_action_list()->current()->activate(0);
    EXPECT_EQ(u->get_action_list()->current()->state, VOK_Action::state_search);
    ASSERT_FALSE(u->notices.empty());
    EXPECT_EQ(u->notices.back(), (Notice{514, 609, 2}));

    Worker* loaded = f.worker(1, 5.5f, 6.5f);
    loaded->set_resource(food, 6.0f);
    loaded->get_action_list()->push(std::make_unique<VOK_Action_Work>(loaded, f.task, depot));
    VOK_Action* a = loaded->get_action_list()->current();
    EXPECT_EQ(a->state, VOK_Action::state_return);
    EXPECT_EQ(a->get_target2(), depot);
    EXPECT_EQ(a->get_target(), nullptr);
    EXPECT_EQ(a->x, -1.0f);

    Worker* first = f.worker(1, 8.5f, 8.5f);
    Worker* second = f.worker(1, 8.5f, 7.5f);
    first->get_action_list()->push(std::make_unique<VOK_Action_Work>(first, f.grove_task, grove));
    EXPECT_EQ(first->get_action_list()->current()->state, VOK_Action::state_goto);
    second->get_action_list()->push(std::make_unique<VOK_Action_Work>(second, f.grove_task, grove));
    VOK_Action* away = second->get_action_list()->current();
    EXPECT_EQ(away->state, VOK_Action::state_move);
    EXPECT_EQ(away->get_target(), nullptr);
    EXPECT_EQ(away->x, grove->x);
    EXPECT_EQ(grove->target_holds, 1);
}

// A worker, a bush and a depot on the small map, fixed ticks of 0.5 s: every full load (10, taken at
// 1 a tick) reaches the owner's food, the last 5 after it, and the worker then searches.
TEST(ActionWork, GatherDeliverCycle) {
    Fixture f;
    ASSERT_TRUE(f.w);
    Worker* u = f.worker(1, 6.5f, 5.5f);
    VOK_Static_Object* bush = f.thing(0, bush_type, 11.5f, 5.5f, 25.0f);
    VOK_Static_Object* depot = f.thing(1, depot_type, 3.5f, 5.5f);
    ASSERT_EQ(u->order_work(bush->id, 0), 1);
    const float start = f.attribute(1, food);
    std::vector<float> totals;
    std::vector<uint8_t> states;
    for (int tick = 0; tick < 400 && totals.size() < 3; ++tick) {
        f.w->world_time += 500;
        u->update();
        const VOK_Action* a = u->get_action_list()->current();
        ASSERT_TRUE(a) << "tick " << tick;
        if (states.empty() || states.back() != a->state) states.push_back(a->state);
        const float got = f.attribute(1, food) - start;
        if (totals.empty() ? got > 0.0f : got != totals.back()) totals.push_back(got);
    }
    EXPECT_EQ(totals, (std::vector<float>{10.0f, 20.0f, 25.0f}));
    EXPECT_EQ(f.player(1).deliveries,
              (std::vector<Delivery>{{u->id, food, 10}, {u->id, food, 10}, {u->id, food, 5}}));
    EXPECT_EQ(bush->resource_amount, 0.0f);
    EXPECT_EQ(u->resource_amount, 0.0f);
    EXPECT_EQ(u->resource_type, -1);
    EXPECT_LT(u->distance_to(depot), 1.0f);
    // Goto, Work, Work2, Return and back, three times.
    const std::vector<uint8_t> cycle = {4, 6, 7, 8};
    ASSERT_GE(states.size(), 12u);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(states[i], cycle[i % 4]) << i;
    // Then to the bush once more, which holds nothing: the worker searches, telling its unit AI the
    // class it worked and its depot.
    for (int tick = 0; tick < 100 && u->get_action_list()->current()->state != VOK_Action::state_search;
         ++tick) {
        f.w->world_time += 500;
        u->update();
    }
    EXPECT_EQ(u->get_action_list()->current()->state, VOK_Action::state_search);
    ASSERT_FALSE(u->notices.empty());
    EXPECT_EQ(u->notices.back(), (Notice{514, 609, 2}));
    EXPECT_EQ(u->get_action_list()->current()->get_target(), nullptr);
}

// One tick of taking (0.5 s, unit rate 2, task rate 1: 1.0 a tick) from a target, capacity 10.
TEST(ActionWork, TakeArithmetic) {
    struct Case {
        const char* what;
        float load, amount, multiplier;
        int instant;
        float load_after, amount_after;
        uint8_t state_after;
    };
    const float remainder = 1.0625f - 1.0f;
    const Case cases[] = {
        {"a plain take", 0.0f, 100.0f, 0.0f, 0, 1.0f, 99.0f, 7},
        {"the excess stays in the target", 9.5f, 100.0f, 0.0f, 0, 10.0f, 99.5f, 8},
        {"within 0.1 of the capacity is full", 9.95f, 0.0f, 0.0f, 0, 9.95f, 0.0f, 8},
        {"a load within 0.1 is topped up", 8.95f, 100.0f, 0.0f, 0, 10.0f, 100.0f - 1.0f - (10.0f - 9.95f), 8},
        {"a remainder under 0.1 goes into the load", 0.0f, 1.0625f, 0.0f, 0, 1.0f + (remainder + 0.01f), 0.0f,
         8},
        {"a take is at most the target's amount", 2.0f, 0.5f, 0.0f, 0, 2.5f, 0.0f, 8},
        {"the multiplier scales the gain", 0.0f, 100.0f, 2.0f, 0, 2.0f, 99.0f, 7},
        {"a multiplied excess comes back at its rate", 9.0f, 100.0f, 2.0f, 0, 10.0f, 99.5f, 8},
        {"a multiplier of 0 counts as 1", 0.0f, 100.0f, -1.0f, 0, 1.0f, 99.0f, 7},
        {"instant work takes the whole amount", 0.0f, 4.0f, 0.0f, 1, 4.0f, 0.0f, 8},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        f.world().app.instant = c.instant;
        VOK_Task task = *f.task;
        if (c.multiplier != 0.0f) {
            task.rate_attribute = 5;
            f.w->get_player(1)->set_attribute(5, c.multiplier < 0.0f ? 0.0f : c.multiplier);
        }
        Worker* u = f.worker(1, 5.5f, 5.5f);
        VOK_Static_Object* bush = f.thing(0, bush_type, 6.0f, 5.5f, c.amount);
        f.thing(1, depot_type, 2.5f, 5.5f);
        u->set_resource(food, c.load);
        VOK_Action_Work* a = place(u, std::make_unique<VOK_Action_Work>(u, &task, bush), 7);
        u->get_action_list()->update();
        EXPECT_FLOAT_EQ(u->resource_amount, c.load_after) << c.what;
        EXPECT_FLOAT_EQ(bush->resource_amount, c.amount_after) << c.what;
        EXPECT_EQ(a->state, c.state_after) << c.what;
    }
}

// Delivering at the drop site: the type the task delivers (or the one carried), only within a tile.
TEST(ActionWork, DeliveryArithmetic) {
    struct Case {
        const char* what;
        int16_t resource_out;
        float worker_x;
        int attribute;
        float gained;
        int truncated;
    };
    const Case cases[] = {
        {"the type carried", -1, 4.5f, food, 7.75f, 7},
        {"the task's delivered type", 2, 4.5f, 2, 7.75f, 7},
        {"too far: retried in 3 s", -1, 6.5f, food, 0.0f, -1},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        VOK_Task task = *f.task;
        task.resource_out = c.resource_out;
        Worker* u = f.worker(1, c.worker_x, 5.5f);
        VOK_Static_Object* depot = f.thing(1, depot_type, 3.0f, 5.5f);
        VOK_Static_Object* bush = f.thing(0, bush_type, 9.5f, 5.5f, 30.0f);
        u->set_resource(food, 7.75f);
        auto work = std::make_unique<VOK_Action_Work>(u, &task, bush);
        work->set_target2(depot);
        VOK_Action_Work* a = place(u, std::move(work), 8);
        const float before = f.attribute(1, c.attribute);
        u->get_action_list()->update();
        EXPECT_EQ(f.attribute(1, c.attribute) - before, c.gained) << c.what;
        if (c.truncated >= 0) {
            EXPECT_EQ(f.player(1).deliveries, (std::vector<Delivery>{{u->id, c.attribute, c.truncated}}))
                << c.what;
            EXPECT_EQ(u->resource_amount, 0.0f);
            EXPECT_EQ(u->resource_type, -1);
            // The target is still there: back to it, the depot let go.
            EXPECT_EQ(a->state, VOK_Action::state_goto) << c.what;
            EXPECT_EQ(a->get_target2(), nullptr);
        } else {
            EXPECT_TRUE(f.player(1).deliveries.empty());
            EXPECT_EQ(a->timer, -3.0f) << c.what;
            EXPECT_EQ(a->state, VOK_Action::state_return);
        }
    }
}

// After a delivery whose target is gone the unit AI is asked for the next one of the kind: the unit
// AI's target kind, else its previous one, else the class worked. A found object is taken through the
// action's redirect; without one the worker goes back to the work position.
TEST(ActionWork, NextTargetSearch) {
    Fixture f;
    ASSERT_TRUE(f.w);
    for (int round = 0; round < 3; ++round) {
        Worker* u = f.worker(1, 4.5f, 5.5f);
        VOK_Static_Object* depot = f.thing(1, depot_type, 3.0f, 5.5f);
        VOK_Static_Object* next = f.thing(0, bush_type, 12.5f, 9.5f, 30.0f);
        auto ai = std::make_unique<Next_AI>(u, 10);
        Next_AI* brain = ai.get();
        u->set_unit_ai(std::move(ai));
        if (round == 0) brain->target_kind = 9;
        if (round == 1) brain->previous_target_kind = 8;
        brain->answer = round == 2 ? -1 : next->id;
        u->set_resource(food, 5.0f);
        auto work = std::make_unique<VOK_Action_Work>(u, f.task, 10.5f, 9.5f, 0.0f);
        work->target_class = 2;
        work->set_target2(depot);
        VOK_Action_Work* a = place(u, std::move(work), 8);
        u->get_action_list()->update();
        EXPECT_EQ(brain->asked_kind, round == 0 ? 9 : round == 1 ? 8 : 2) << round;
        EXPECT_EQ(brain->asked, (std::array<int32_t, 4>{3, depot->id, -1, 0})) << round;
        if (round < 2) {
            EXPECT_EQ(a->get_target(), next);
            EXPECT_EQ(a->state, VOK_Action::state_goto);
            EXPECT_EQ(a->x, 12.5f);
            EXPECT_EQ(a->get_target2(), nullptr);
        } else {
            // Nothing found: back to the work position.
            EXPECT_EQ(a->state, VOK_Action::state_move);
            EXPECT_TRUE(a->has_sub_action_type(1));
        }
        u->get_action_list()->clear();
    }
}

// The waits of states 3, 4, 8 and 243 end when the timer reaches 0, also when a fixed tick lands on
// it exactly.
TEST(ActionWork, WaitsEndWhenTheTimerReachesZero) {
    for (const float tick : {0.125f, 0.25f, 0.5f}) {
        struct Case {
            uint8_t state;
            float timer;
            uint8_t renew;
        };
        for (const Case c : {Case{3, -10.0f, 0}, Case{243, -1.0f, 0}, Case{243, -1.0f, 1}, Case{4, -3.0f, 0},
                             Case{8, -3.0f, 0}}) {
            Fixture f;
            ASSERT_TRUE(f.w);
            f.w->tick_seconds = tick;
            Worker* u = f.worker(1, 5.5f, 5.5f);
            VOK_Static_Object* bush = f.thing(0, bush_type, 9.5f, 5.5f, 30.0f);
            f.thing(1, depot_type, 2.5f, 5.5f);
            if (c.state == 8) u->set_resource(food, 5.0f);
            VOK_Action_Work* a = place(u, std::make_unique<VOK_Action_Work>(u, f.task, bush), c.state);
            a->timer = c.timer;
            a->renew = c.renew;
            const int ticks = static_cast<int>(-c.timer / tick);
            const std::string what = "state " + std::to_string(c.state) + " tick " + std::to_string(tick);
            for (int i = 0; i + 1 < ticks; ++i)
                u->get_action_list()->update();
            EXPECT_EQ(a->state, c.state) << what;
            EXPECT_LT(a->timer, 0.0f) << what;
            EXPECT_TRUE(u->notices.empty()) << what;
            u->get_action_list()->update();
            switch (c.state) {
            case 3: // reminds its unit AI and waits 10 s more
                EXPECT_EQ(u->count(514), 1u) << what;
                EXPECT_EQ(a->timer, -10.0f) << what;
                break;
            case 243:
                EXPECT_EQ(a->state, c.renew ? VOK_Action_Work::state_renew : uint8_t{VOK_Action::state_wait})
                    << what;
                break;
            case 4: // one spot: back to the work position
                EXPECT_EQ(a->state, VOK_Action::state_move) << what;
                EXPECT_TRUE(a->has_sub_action_type(1)) << what;
                break;
            case 8: // to the depot again
                EXPECT_EQ(a->state, VOK_Action::state_return) << what;
                EXPECT_EQ(a->timer, 0.0f) << what;
                EXPECT_TRUE(a->has_sub_action_type(1)) << what;
                break;
            }
        }
    }
}

// A class 7 target: three spots are only worked for their time, the fourth until the load is full;
// spots are drawn inside the footprint, another tile than the last, the x draw first.
TEST(ActionWork, ClassSevenSpots) {
    Fixture f;
    ASSERT_TRUE(f.w);
    VOK_Sim_Scope in_world(f.w->sim_context());
    Worker* u = f.worker(1, 5.5f, 5.5f);
    VOK_Static_Object* grove = f.thing(0, grove_type, 10.5f, 5.5f, 30.0f);
    VOK_Random::set_state(1234);
    u->get_action_list()->push(std::make_unique<VOK_Action_Work>(u, f.grove_task, grove));
    auto* a = static_cast<VOK_Action_Work*>(u->get_action_list()->current());
    VOK_Random::set_state(1234);
    int ex = 0, ey = 0;
    do {
        ex = 9 + VOK_Random::next() % 2;
        ey = 4 + VOK_Random::next() % 2;
    } while (ex == 0 && ey == 0);
    EXPECT_EQ(a->spot_x, ex);
    EXPECT_EQ(a->spot_y, ey);
    const VOK_Action* move = a->get_sub_actions()->current();
    ASSERT_TRUE(move);
    EXPECT_EQ(move->x, float(ex));
    EXPECT_EQ(move->y, float(ey));

    // At a spot: 1.25 s each (three ticks), no resource taken, then the next spot.
    a->state = VOK_Action::state_work2;
    a->subactions->clear();
    for (int spot = 0; spot < 3; ++spot) {
        for (int i = 0; i < 3; ++i)
            u->get_action_list()->update();
        EXPECT_EQ(a->spots_done, spot + 1);
        EXPECT_EQ(a->state, VOK_Action::state_goto);
        EXPECT_EQ(u->resource_amount, 0.0f);
        a->state = VOK_Action::state_work2;
        a->spot_timer = 0.0f;
        a->subactions->clear();
    }
    u->get_action_list()->update();
    EXPECT_EQ(u->resource_amount, 1.0f) << "the last spot takes";

    // Half a tile wide: one column and row of spots, the draws where they are: two for the first
    // spot, then ten pairs that all repeat it (the tenth counts).
    VOK_Static_Object* sapling = f.thing(0, sapling_type, 14.5f, 8.5f, 30.0f);
    Worker* v = f.worker(1, 12.5f, 8.5f);
    VOK_Random::set_state(99);
    v->get_action_list()->push(std::make_unique<VOK_Action_Work>(v, f.grove_task, sapling));
    auto* b = static_cast<VOK_Action_Work*>(v->get_action_list()->current());
    EXPECT_EQ(b->spot_x, 14);
    EXPECT_EQ(b->spot_y, 8);
    const uint32_t after_first = VOK_Random::get_state();
    VOK_Random::set_state(99);
    VOK_Random::next();
    VOK_Random::next();
    EXPECT_EQ(after_first, VOK_Random::get_state());
    for (int i = 0; i < 20; ++i)
        VOK_Random::next();
    const uint32_t expected = VOK_Random::get_state();
    VOK_Random::set_state(after_first);
    b->set_state(VOK_Action::state_goto);
    EXPECT_EQ(VOK_Random::get_state(), expected);
    EXPECT_EQ(b->spot_x, 14);
    EXPECT_EQ(b->spot_y, 8);
}

// Save, load, relink and save again give the same bytes; records that are not finite are refused.
TEST(ActionWork, SaveLoadSaveIsByteIdentical) {
    Fixture f;
    ASSERT_TRUE(f.w);
    Worker* u = f.worker(1, 5.5f, 5.5f);
    VOK_Static_Object* grove = f.thing(0, grove_type, 10.5f, 5.5f, 30.0f);
    VOK_Static_Object* depot = f.thing(1, depot_type, 2.5f, 5.5f);
    u->get_action_list()->push(std::make_unique<VOK_Action_Work>(u, f.grove_task, grove));
    auto* a = static_cast<VOK_Action_Work*>(u->get_action_list()->current());
    a->set_target2(depot);
    a->spots_done = 2;
    a->spot_timer = 0.75f;
    a->renew_x = 7.25f;
    a->renew_y = 3.5f;
    a->timer = -1.5f;
    const std::vector<uint8_t> first = saved(*u->get_action_list());

    Worker* twin = f.worker(1, 5.5f, 5.5f);
    Byte_Reader r(first.data(), first.size());
    VOK_Memory_In in(r);
    ASSERT_TRUE(twin->get_action_list()->load(in));
    twin->get_action_list()->relink();
    auto* b = static_cast<VOK_Action_Work*>(twin->get_action_list()->current());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->get_type(), 5);
    EXPECT_EQ(b->target, grove);
    EXPECT_EQ(b->target2, depot);
    EXPECT_EQ(b->task, f.grove_task);
    EXPECT_EQ(b->spots, 4);
    EXPECT_EQ(b->renew, 0) << "not in state 7 or 8";
    EXPECT_TRUE(b->has_sub_action_type(1));
    EXPECT_EQ(saved(*twin->get_action_list()), first);

    // The renewal flag comes back with states 7 and 8.
    std::vector<uint8_t> in_work2 = first;
    in_work2[2] = 7;
    Byte_Reader r2(in_work2.data(), in_work2.size());
    VOK_Memory_In in2(r2);
    Worker* third = f.worker(1, 5.5f, 5.5f);
    ASSERT_TRUE(third->get_action_list()->load(in2));
    EXPECT_EQ(static_cast<VOK_Action_Work*>(third->get_action_list()->current())->renew, 1);

    // Each float of the work fields, made not finite, is refused; so is every cut of the record.
    const size_t tail = first.size() - 2; // before the list's closing 0
    const size_t own = tail - 24;         // the work fields: i32, 2 u8, 2 f32, 2 u8, 2 f32
    for (const size_t at : {own + 6, own + 10, own + 16, own + 20}) {
        std::vector<uint8_t> bad = first;
        const float nan = std::nanf("");
        std::memcpy(&bad[at], &nan, 4);
        Byte_Reader rb(bad.data(), bad.size());
        VOK_Memory_In ib(rb);
        Worker* w = f.worker(1, 5.5f, 5.5f);
        EXPECT_FALSE(w->get_action_list()->load(ib)) << at;
    }
    for (size_t n = 0; n < first.size(); ++n) {
        Byte_Reader rc(first.data(), n);
        VOK_Memory_In ic(rc);
        Worker* w = f.worker(1, 5.5f, 5.5f);
        EXPECT_FALSE(w->get_action_list()->load(ic)) << n;
    }
}

// Python reads a saved work record from the save stream with raw zlib and struct.
TEST(ActionWork, PythonReadsTheSavedRecord) {
    if (std::system("python3 -c 'import zlib, struct' 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
    Fixture f;
    ASSERT_TRUE(f.w);
    Worker* u = f.worker(1, 5.5f, 5.5f);
    VOK_Static_Object* grove = f.thing(0, grove_type, 10.5f, 5.5f, 30.0f);
    VOK_Static_Object* depot = f.thing(1, depot_type, 2.5f, 5.5f);
    u->get_action_list()->push(std::make_unique<VOK_Action_Work>(u, f.grove_task, grove));
    auto* a = static_cast<VOK_Action_Work*>(u->get_action_list()->current());
    a->set_target2(depot);
    a->spots_done = 1;
    a->spot_timer = 0.5f;
    a->renew_x = 7.25f;
    a->renew_y = 3.5f;
    const std::string folder = ::testing::TempDir();
    const std::string record = folder + "work_record.sav", text = folder + "work_record.txt",
                      checker = folder + "work_record_check.py";
    const int fd = VOK_Save_Stream::create(record.c_str(), plat_o_wronly | plat_o_creat | plat_o_trunc, 0644);
    ASSERT_GE(fd, 0);
    VOK_Save_Stream::write_error = 0;
    {
        VOK_Stream_Out out(fd);
        u->get_action_list()->save(out);
    }
    ASSERT_EQ(VOK_Save_Stream::close(fd), 0);
    char line[512];
    std::snprintf(line, sizeof line, "5 %d %d %d %d %.6g %.6g %d %d %d %d %.6g %.6g %d %d %.6g %.6g\n",
                  a->state, grove->id, depot->id, 1, a->x, a->y, a->target_class, a->spots, a->spots_done, 0,
                  a->spot_time, a->spot_timer, a->spot_x, a->spot_y, a->renew_x, a->renew_y);
    const VOK_Action* move = a->get_sub_actions()->current();
    char sub[256];
    std::snprintf(sub, sizeof sub, "1 %d %.6g %.6g %.6g\n", move->state, move->x, move->y,
                  static_cast<const VOK_Action_Move*>(move)->range);
    const std::string expected = std::string(line) + sub;
    const char* script = R"PY(
import struct, sys, zlib
d = zlib.decompress(open(sys.argv[1], "rb").read(), -15)
pos = 0
def take(fmt):
    global pos
    v = struct.unpack_from("<" + fmt, d, pos)
    pos += struct.calcsize("<" + fmt)
    return v if len(v) > 1 else v[0]
out = []
def action_list(depth):
    while True:
        kind = take("h")
        if kind == 0:
            return
        state, t1, t2, tid, t2id, x, y, z, timer, follow, task, sub = take("BiiiiffffBhB")
        subs = len(out)
        action_list(depth + 1)
        sprite = take("h")
        if kind == 5:
            cls, spots, done, spot_time, spot_timer, sx, sy, rx, ry = take("iBBffBBff")
            out.insert(subs, "5 %d %d %d %d %.6g %.6g %d %d %d %d %.6g %.6g %d %d %.6g %.6g" % (
                state, t1, t2, task, x, y, cls, spots, done, sub, spot_time, spot_timer, sx, sy, rx, ry))
        elif kind == 1:
            rng = take("f")
            out.insert(subs, "1 %d %.6g %.6g %.6g" % (state, x, y, rng))
        else:
            raise SystemExit("unexpected action type %d" % kind)
action_list(0)
assert pos == len(d), (pos, len(d))
open(sys.argv[2], "w").write("".join(l + "\n" for l in out))
)PY";
    {
        std::ofstream s(checker);
        s << script;
    }
    ASSERT_EQ(std::system(("python3 '" + checker + "' '" + record + "' '" + text + "'").c_str()), 0);
    std::ifstream got_file(text);
    std::stringstream got;
    got << got_file.rdbuf();
    EXPECT_EQ(got.str(), expected);
}

// The action hands its unit to another action from inside its own update: an unfinished building of
// the owner offered after a delivery, and a renewed field. The list keeps the old action until its
// update has returned (the address sanitizer checks that nothing uses it after).
TEST(ActionWork, ReplacedFromInsideItsOwnUpdate) {
    Fixture f;
    ASSERT_TRUE(f.w);
    {
        Worker* u = f.worker(1, 4.5f, 5.5f);
        VOK_Static_Object* depot = f.thing(1, depot_type, 3.0f, 5.5f);
        VOK_Static_Object* site = f.thing(1, bush_type, 12.5f, 9.5f, 10.0f);
        site->type_code = 80;
        site->state = 0;
        auto ai = std::make_unique<Next_AI>(u, 10);
        ai->answer = site->id;
        u->set_unit_ai(std::move(ai));
        u->set_resource(food, 5.0f);
        auto work = std::make_unique<VOK_Action_Work>(u, f.task, 10.5f, 9.5f, 0.0f);
        work->target_class = 2;
        work->set_target2(depot);
        VOK_Action_Work* old = place(u, std::move(work), 8);
        EXPECT_EQ(u->get_action_list()->update(), 0);
        VOK_Action* now = u->get_action_list()->current();
        ASSERT_TRUE(now);
        EXPECT_NE(now, old);
        EXPECT_EQ(u->get_action_list()->count(), 1);
        EXPECT_EQ(now->get_target(), site);
        EXPECT_EQ(depot->target_holds, 0) << "the old action let its depot go";
        // The same offer through a work order, outside any update: the action is gone at once.
        u->get_action_list()->clear();
        u->get_action_list()->push(std::make_unique<VOK_Action_Work>(u, f.grove_task, 10.5f, 9.5f, 0.0f));
        EXPECT_EQ(u->order_work(site->id, 0), 1);
        ASSERT_TRUE(u->get_action_list()->current());
        EXPECT_EQ(u->get_action_list()->count(), 1);
        EXPECT_EQ(u->get_action_list()->current()->task, f.task) << "a new action for the site's task";
        EXPECT_EQ(u->get_action_list()->current()->get_target(), site);
    }
    {
        // Worked under the class 7 task, the action gives way to a new one for the field's task.
        Worker* u = f.worker(1, 12.5f, 10.0f);
        f.player(1).stock = 1;
        auto work = std::make_unique<VOK_Action_Work>(u, f.grove_task, 12.5f, 12.5f, 0.0f);
        work->renew_x = 12.5f;
        work->renew_y = 12.5f;
        VOK_Action_Work* old = place(u, std::move(work), VOK_Action_Work::state_renew);
        EXPECT_EQ(u->get_action_list()->update(), 0);
        EXPECT_EQ(f.player(1).stock, 0);
        VOK_Action* now = u->get_action_list()->current();
        ASSERT_TRUE(now);
        EXPECT_NE(now, old);
        VOK_Static_Object* field = now->get_target();
        ASSERT_TRUE(field);
        EXPECT_EQ(field->get_master_id(), field_type);
        EXPECT_EQ(field->x, 12.5f);
        EXPECT_EQ(now->task, f.task);
        EXPECT_TRUE(f.world().app.events.empty());
    }
    {
        // Nothing prepaid: the game is told (event 127) and the worker waits.
        Worker* u = f.worker(1, 20.5f, 10.0f);
        auto work = std::make_unique<VOK_Action_Work>(u, f.task, 20.5f, 12.5f, 0.0f);
        work->renew_x = 20.5f;
        work->renew_y = 12.5f;
        VOK_Action_Work* a = place(u, std::move(work), VOK_Action_Work::state_renew);
        EXPECT_EQ(u->get_action_list()->update(), 0);
        EXPECT_EQ(a->state, VOK_Action::state_wait);
        EXPECT_EQ(f.world().app.events, (std::vector<std::array<int, 5>>{{127, 1, u->id, 0, 0}}));
    }
}

} // namespace action_work_tests
