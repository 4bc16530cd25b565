// The game's commands on buildings and their contents, run through the handler on a small world of
// game players and judged by the world's state after the step: emptying and unloading, the group
// order's queue removal and housing, gather points, the marker, the alarm and the all-clear.
#include "Engine/behaviour/action.h"
#include "Engine/world/command_processor.h"
#include "Game/units/building_test_support.h"
#include "Game/units/morak_transform_actions.h"
#include "Game/world/morak_command_handler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace morak_command_orders_tests {

using building_test::Fixture;
using building_test::building_type;
using building_test::hall;
using building_test::soldier;
using building_test::wall;
using Bytes = std::vector<uint8_t>;

constexpr int16_t civilian = 21;
constexpr int16_t main_building = 109;
constexpr int16_t marker = MORAK_Player::marker_type;

struct Orders {
    Fixture f;
    std::unique_ptr<MORAK_Command_Handler> h;

    explicit Orders(int width = 30) : f(width, 20) {
        if (!f.w) return;
        h = std::make_unique<MORAK_Command_Handler>(nullptr, f.w.get());
        for (int n = 0; n < f.w->get_player_count(); ++n) {
            VOK_Player* p = f.w->get_player(n);
            p->master_types.resize(marker + 1);
            auto c = objects_test::zero_type<MORAK_Master_Combat_Object>(civilian, 70, 25);
            c->object_class = 58;
            c->size_x = c->size_y = 0.2f;
            c->missile_type_id = -1;
            c->default_task = -1;
            p->master_types[civilian] = std::move(c);
            auto m = building_type(main_building, 3, 1.5f, 10, 600);
            m->garrison_capacity = 10;
            p->master_types[main_building] = std::move(m);
            p->master_types[marker] = objects_test::zero_type<VOK_Master_Static_Object>(marker, 10, 1);
            p->master_types[hall]->garrison_capacity = 10;
        }
    }
    MORAK_Combat_Object* unit(int16_t type, float x, float y, int owner = 1) {
        return dynamic_cast<MORAK_Combat_Object*>(f.w->get_player(owner)->VOK_Player::make_object(type, x, y, 0.0f));
    }
    int run(const Bytes& r) { return h->process_command(r.data(), static_cast<int>(r.size()), 1); }
    // Player 1 views the world from (x, y) and nothing has been heard yet.
    VOK_Player* view_from(float x, float y) {
        f.w->viewed_player = 1;
        f.w->view_scale = 100.0f;
        VOK_Player* viewer = f.w->get_player(1);
        viewer->view_x = x, viewer->view_y = y;
        f.w->app.sounds.clear();
        return viewer;
    }
};

Bytes record(size_t size, int id) {
    Bytes r(size, 0);
    r[0] = static_cast<uint8_t>(id);
    return r;
}
void put_i32(Bytes& r, int at, int32_t v) {
    vok_command_put_i32(r.data() + at, v);
}
void put_f(Bytes& r, int at, float v) {
    vok_command_put_f32(r.data() + at, v);
}

Bytes one_object(int id, int32_t object, int flag = 0) {
    Bytes r = record(id == 127 ? 12 : 8, id);
    put_i32(r, 4, object);
    if (id == 127) r[8] = static_cast<uint8_t>(flag);
    return r;
}

Bytes unload(int32_t building, int mode, int32_t value) {
    Bytes r = record(24, 111);
    r[1] = 1;
    put_f(r, 4, 20.5f);
    put_f(r, 8, 10.5f);
    r[12] = static_cast<uint8_t>(mode);
    put_i32(r, 16, value);
    put_i32(r, 20, building);
    return r;
}

Bytes group_order(int sub_type, int position, int32_t unit, int32_t value) {
    Bytes r = record(28, 117);
    r[1] = 1;
    put_i32(r, 4, -1);
    r[8] = static_cast<uint8_t>(sub_type);
    r[9] = static_cast<uint8_t>(position);
    put_i32(r, 20, value);
    put_i32(r, 24, unit);
    return r;
}


// A hall holding two civilians and a soldier lets out, by the command and its filter, exactly the
// objects named; the rest stay inside.
TEST(CommandOrders, EmptyingAndUnloadingLetOutWhatTheFilterNames) {
    struct Case {
        const char* what;
        int kind; // 128 eject workers, else the unload mode
        int value;
        bool first_out, soldier_out, second_out;
    } cases[] = {
        {"eject workers: the civilians", 128, 0, true, false, true},
        {"unload everything", 0, 0, true, true, true},
        {"unload the soldier alone", 3, -2, false, true, false},
        {"unload the civilians' class group", 2, 1, true, false, true},
        {"unload all but the soldier", 5, -2, true, false, true},
    };
    for (const Case& c : cases) {
        Orders o;
        ASSERT_TRUE(o.f.w);
        MORAK_Building_Object* b = o.f.finished(hall, 10.5f, 10.5f);
        MORAK_Combat_Object* first = o.unit(civilian, 3.5f, 3.5f);
        MORAK_Combat_Object* soldier_unit = o.unit(soldier, 3.5f, 4.5f);
        MORAK_Combat_Object* second = o.unit(civilian, 4.5f, 3.5f);
        ASSERT_TRUE(b && first && soldier_unit && second);
        for (MORAK_Combat_Object* u : {first, soldier_unit, second}) {
            u->enter(b, 1);
            u->remembered_level = 1;
        }
        ASSERT_EQ(b->get_contents_count(), 3);
        const int value = c.value == -2 ? soldier_unit->id : c.value;
        EXPECT_EQ(o.run(c.kind == 128 ? one_object(128, b->id) : unload(b->id, c.kind, value)), command_ok);
        EXPECT_EQ(first->get_container() == nullptr, c.first_out) << c.what;
        EXPECT_EQ(soldier_unit->get_container() == nullptr, c.soldier_out) << c.what;
        EXPECT_EQ(second->get_container() == nullptr, c.second_out) << c.what;
        // Let out by the unload, or back to its task after the eject: its remembered level is spent.
        if (c.first_out) {
            EXPECT_EQ(first->remembered_level, 0) << c.what;
        }
        if (!c.first_out) {
            EXPECT_EQ(first->remembered_level, 1) << c.what;
        }
    }
}

// The group order's sub-type 4 takes one queued unit off at the record's place and refunds it; sub-type
// 3 starts housing unless the unit is full of resource kind 4.
TEST(CommandOrders, GroupOrdersRemoveAQueuedUnitAndStartHousing) {
    Orders o;
    ASSERT_TRUE(o.f.w);
    MORAK_Building_Object* b = o.f.finished(hall, 10.5f, 10.5f);
    o.f.set(1, 0, 1000.0f);
    ASSERT_NE(b->queue_unit(soldier, 3), 0);
    EXPECT_FLOAT_EQ(o.f.attr(1, 0), 850.0f);
    EXPECT_EQ(o.run(group_order(4, 1, b->id, 0)), command_ok);
    EXPECT_FLOAT_EQ(o.f.attr(1, 0), 900.0f);
    EXPECT_EQ(b->get_queued_type(1), soldier);
    EXPECT_EQ(b->get_queued_type(2), -1);
    // A unit is no building: sub-type 4 leaves it alone.
    MORAK_Combat_Object* u = o.unit(civilian, 3.5f, 3.5f);
    EXPECT_EQ(o.run(group_order(4, 0, u->id, 0)), command_ok);

    struct Case {
        int16_t kind;
        float carried;
        bool housing;
    } cases[] = {{4, 50.0f, false}, {2, 50.0f, true}, {4, 10.0f, true}};
    for (const Case& c : cases) {
        MORAK_Combat_Object* worker = o.unit(civilian, 5.5f, 5.5f);
        worker->resource_type = c.kind;
        worker->resource_amount = c.carried;
        EXPECT_EQ(o.run(group_order(3, 0, worker->id, 7)), command_ok);
        const VOK_Action* a = worker->get_action_list() ? worker->get_action_list()->current() : nullptr;
        EXPECT_EQ(a && a->get_type() == 123, c.housing) << c.kind << " " << c.carried;
    }
}

// A gather point is kept only by a building that makes something or holds objects.
TEST(CommandOrders, GatherPointsStayWithBuildingsThatUseThem) {
    Orders o;
    ASSERT_TRUE(o.f.w);
    MORAK_Building_Object* holds = o.f.finished(hall, 10.5f, 10.5f);
    MORAK_Building_Object* neither = o.f.finished(wall, 20.5f, 5.5f);
    Bytes r = record(28, 120);
    r[1] = 2;
    put_i32(r, 4, -1);
    r[8] = r[9] = 0xFF;
    put_f(r, 12, 14.5f);
    put_f(r, 16, 3.5f);
    put_i32(r, 20, holds->id);
    put_i32(r, 24, neither->id);
    EXPECT_EQ(o.run(r), command_ok);
    EXPECT_EQ(holds->gather_point_set, 1);
    EXPECT_FLOAT_EQ(holds->gather_x, 14.5f);
    EXPECT_EQ(neither->gather_point_set, 0);
}

// The first marker is made where the object stands; the next moves it.
TEST(CommandOrders, TheMarkerIsMadeOnceAndThenMoved) {
    Orders o;
    ASSERT_TRUE(o.f.w);
    MORAK_Combat_Object* a = o.unit(civilian, 3.5f, 3.5f);
    MORAK_Combat_Object* b = o.unit(civilian, 12.5f, 7.5f);
    EXPECT_EQ(o.run(one_object(121, a->id)), command_ok);
    VOK_Static_Object* m = o.f.player(1)->find_marker();
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->x, 3.5f);
    EXPECT_EQ(o.run(one_object(121, b->id)), command_ok);
    EXPECT_EQ(o.f.player(1)->find_marker(), m);
    EXPECT_FLOAT_EQ(m->x, 12.5f);
    EXPECT_FLOAT_EQ(m->y, 7.5f);
    int markers = 0;
    for (const auto* list : {o.f.w->get_player(1)->objects.get(), o.f.w->get_player(1)->dormant_objects.get()})
        for (VOK_Static_Object* x : list->entries)
            markers += x && x->master && x->master->id == marker;
    EXPECT_EQ(markers, 1);
}

// The alarm at a main building flags the shelters within 25 tiles and sends the civilians there into
// them; one further away is left alone. The all-clear lowers the flags and lets the sheltered out.
// Each shelter sounds the alarm and the all-clear at its place as the viewing player hears it.
TEST(CommandOrders, TheAlarmSheltersNearbyCiviliansAndTheAllClearLetsThemOut) {
    Orders o(60);
    ASSERT_TRUE(o.f.w);
    MORAK_Building_Object* main = o.f.finished(main_building, 10.5f, 10.5f);
    MORAK_Building_Object* far_shelter = o.f.finished(main_building, 50.5f, 10.5f);
    MORAK_Building_Object* other = o.f.finished(hall, 20.5f, 10.5f);
    MORAK_Combat_Object* near = o.unit(civilian, 14.5f, 10.5f);
    MORAK_Combat_Object* far = o.unit(civilian, 45.5f, 10.5f);
    ASSERT_TRUE(main && far_shelter && other && near && far);
    // A civilian sent to a shelter first remembers where it worked (here: where it stands).
    auto remembered = [](MORAK_Combat_Object* u) { return u->remembered_x; };
    // A building that is no main building rings nothing.
    EXPECT_EQ(o.run(one_object(127, other->id, 1)), command_ok);
    EXPECT_FLOAT_EQ(remembered(near), -1.0f);
    VOK_Player* viewer = o.view_from(12.0f, 10.0f);
    int32_t pan = 0, volume = 0;
    ASSERT_TRUE(main->sound_position(&pan, &volume));
    const auto& sounds = o.f.w->app.sounds;
    EXPECT_EQ(o.run(one_object(127, main->id, 1)), command_ok);
    EXPECT_EQ(main->remembered_level, 1);
    EXPECT_EQ(far_shelter->remembered_level, 0);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0], (std::array<int, 3>{39, pan, volume}));
    EXPECT_FLOAT_EQ(remembered(near), 14.5f);
    EXPECT_FLOAT_EQ(remembered(far), -1.0f);

    near->enter(main, 1);
    near->remembered_level = 1;
    near->remembered_x = 14.5f, near->remembered_y = 10.5f;
    ASSERT_EQ(near->get_container(), main);
    EXPECT_EQ(o.run(one_object(127, main->id, 0)), command_ok);
    EXPECT_EQ(main->remembered_level, 0);
    EXPECT_EQ(near->get_container(), nullptr);
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[1], (std::array<int, 3>{40, pan, volume}));

    // Out of the viewing player's hearing the alarm still rings, silently.
    viewer->view_x = 55.0f;
    EXPECT_EQ(o.run(one_object(127, main->id, 1)), command_ok);
    EXPECT_EQ(main->remembered_level, 1);
    EXPECT_EQ(sounds.size(), 2u);
}

// The gate lock turns at each record, and each turn sounds at the gate as the viewing player hears it:
// 43 when it locks, 44 when it opens; out of hearing it turns silently.
TEST(CommandOrders, TheGateLockTurnsAndSoundsAtTheGate) {
    Orders o;
    ASSERT_TRUE(o.f.w);
    MORAK_Building_Object* gate = o.f.finished(hall, 10.5f, 10.5f);
    ASSERT_TRUE(gate);
    VOK_Player* viewer = o.view_from(9.0f, 12.0f);
    int32_t pan = 0, volume = 0;
    ASSERT_TRUE(gate->sound_position(&pan, &volume));
    const auto& sounds = o.f.w->app.sounds;
    const Bytes turn = one_object(114, gate->id);
    EXPECT_EQ(o.run(turn), command_ok);
    EXPECT_EQ(gate->gate_locked, 1);
    EXPECT_EQ(o.run(turn), command_ok);
    EXPECT_EQ(gate->gate_locked, 0);
    EXPECT_EQ(sounds, (std::vector<std::array<int, 3>>{{43, pan, volume}, {44, pan, volume}}));
    viewer->view_x = -40.0f;
    EXPECT_EQ(o.run(turn), command_ok);
    EXPECT_EQ(gate->gate_locked, 1);
    EXPECT_EQ(sounds.size(), 2u);
}

// Records from a seat that may not command the objects change nothing.
TEST(CommandOrders, ForgedRecordsOfAnotherPlayersObjectsDoNothing) {
    Orders o;
    ASSERT_TRUE(o.f.w);
    MORAK_Building_Object* b = o.f.finished(hall, 10.5f, 10.5f, 2);
    MORAK_Combat_Object* u = o.unit(civilian, 3.5f, 3.5f, 2);
    u->enter(b, 1);
    const Bytes eject = one_object(128, b->id);
    EXPECT_EQ(o.h->process_command(eject.data(), static_cast<int>(eject.size()), 3), command_ok);
    EXPECT_EQ(u->get_container(), b);
    const Bytes mark = one_object(121, b->id);
    EXPECT_EQ(o.h->process_command(mark.data(), static_cast<int>(mark.size()), 3), command_ok);
    EXPECT_EQ(o.f.player(2)->find_marker(), nullptr);
}

// Training at the building its type names queues one unit and pays for it; elsewhere, or for a
// disabled type, nothing is queued. Adjusting the queue adds and removes units of the type.
TEST(CommandOrders, TrainAndQueueAdjustmentAtTheTrainingBuilding) {
    Orders o;
    ASSERT_TRUE(o.f.w);
    MORAK_Building_Object* b = o.f.finished(hall, 10.5f, 10.5f);
    MORAK_Building_Object* other = o.f.finished(main_building, 20.5f, 10.5f);
    auto* type = dynamic_cast<MORAK_Master_Combat_Object*>(o.f.player(1)->get_master_type(soldier));
    ASSERT_TRUE(b && other && type);
    type->train_location_id = hall;
    o.f.set(1, 0, 1000.0f);
    auto train = [&](int32_t building) {
        Bytes r = record(16, 100);
        put_i32(r, 4, building);
        r[8] = 1;
        vok_command_put_i16(r.data() + 10, soldier);
        put_i32(r, 12, -1);
        return r;
    };
    EXPECT_EQ(o.run(train(other->id)), command_ok);
    EXPECT_EQ(other->get_queued_type(0), -1);
    type->enabled = 0;
    EXPECT_EQ(o.run(train(b->id)), command_ok);
    EXPECT_EQ(b->get_queued_type(0), -1);
    type->enabled = 1;
    EXPECT_EQ(o.run(train(b->id)), command_ok);
    EXPECT_EQ(b->get_queued_type(0), soldier);
    EXPECT_FLOAT_EQ(o.f.attr(1, 0), 950.0f);
    auto adjust = [&](int count) {
        Bytes r = record(12, 119);
        put_i32(r, 4, b->id);
        vok_command_put_i16(r.data() + 8, soldier);
        vok_command_put_i16(r.data() + 10, static_cast<int16_t>(count));
        return r;
    };
    EXPECT_EQ(o.run(adjust(2)), command_ok);
    EXPECT_EQ(b->get_queued_type(2), soldier);
    EXPECT_FLOAT_EQ(o.f.attr(1, 0), 850.0f);
    EXPECT_EQ(o.run(adjust(-2)), command_ok);
    EXPECT_EQ(b->get_queued_type(1), -1);
    EXPECT_FLOAT_EQ(o.f.attr(1, 0), 950.0f);
}

// The expedition slot goes to the unit's expedition action; a unit without one that cannot make one
// is left as it was.
TEST(CommandOrders, TheExpeditionSlotGoesToTheExpeditionAction) {
    Orders o;
    ASSERT_TRUE(o.f.w);
    MORAK_Combat_Object* bare = o.unit(civilian, 3.5f, 3.5f);
    MORAK_Combat_Object* explorer = o.unit(civilian, 5.5f, 3.5f);
    ASSERT_TRUE(bare && explorer);
    explorer->push_action(std::make_unique<MORAK_Action_Expedition>(explorer, nullptr, -1.0f, -1.0f, 0.0f));
    auto slot = [&](int32_t unit, int32_t value) {
        Bytes r = record(12, 124);
        put_i32(r, 4, unit);
        put_i32(r, 8, value);
        return r;
    };
    EXPECT_EQ(o.run(slot(explorer->id, 7)), command_ok);
    const auto* a = dynamic_cast<const MORAK_Action_Expedition*>(explorer->get_action_list()->current());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->slot, 7);
    EXPECT_EQ(o.run(slot(bare->id, 7)), command_ok);
    EXPECT_EQ(bare->get_action_list()->current(), nullptr);
    EXPECT_EQ(o.run(slot(explorer->id, 20)), command_bad); // beyond the player's slots
    EXPECT_EQ(a->slot, 7);
}

// A carrier that is no building lets out, by mode 3, only the object named, and only when it holds it.
TEST(CommandOrders, ACarrierLetsOutOnlyTheObjectItHolds) {
    Orders o;
    ASSERT_TRUE(o.f.w);
    o.f.player(1)->get_master_type(soldier)->garrison_capacity = 2;
    MORAK_Combat_Object* carrier = o.unit(soldier, 10.5f, 10.5f);
    MORAK_Combat_Object* rider = o.unit(civilian, 10.5f, 11.5f);
    MORAK_Combat_Object* walker = o.unit(civilian, 4.5f, 4.5f);
    ASSERT_TRUE(carrier && rider && walker);
    rider->enter(carrier, 1);
    ASSERT_EQ(rider->get_container(), carrier);
    EXPECT_EQ(o.run(unload(carrier->id, 3, walker->id)), command_ok);
    EXPECT_EQ(rider->get_container(), carrier);
    EXPECT_FLOAT_EQ(walker->x, 4.5f);
    EXPECT_EQ(o.run(unload(carrier->id, 3, rider->id)), command_ok);
    EXPECT_EQ(rider->get_container(), nullptr);
    EXPECT_LT(std::abs(rider->x - carrier->x), 3.0f);
    EXPECT_LT(std::abs(rider->y - carrier->y), 3.0f);
}

} // namespace morak_command_orders_tests
