// Records executed through the processor in a small world: group moves that make and reuse
// formations, compact loose groups, stops, stances, formation types and player settings.
#include "Engine/behaviour/formation_orders_test_support.h"
#include "Engine/behaviour/unit_group.h"
#include "Engine/foundation/random.h"
#include "Engine/world/command_processor.h"
#include "Engine/world/player.h"
#include "Engine/world/world_services.h"

#include <gtest/gtest.h>

#include <vector>

using namespace formation_test;

namespace {

using Bytes = std::vector<uint8_t>;

struct Execution : Formation_World {
    VOK_Command_Processor cp{nullptr, w.get()};
    int run(const Bytes& r, int sender = 1) {
        return cp.process_command(r.data(), static_cast<int>(r.size()), sender);
    }
};

Bytes with_ids(Bytes r, const std::vector<Test_Unit*>& units) {
    for (Test_Unit* u : units) {
        const int32_t id = u->id;
        for (int k = 0; k < 4; ++k)
            r.push_back(static_cast<uint8_t>(static_cast<uint32_t>(id) >> (8 * k)));
    }
    return r;
}

Bytes move(const std::vector<Test_Unit*>& units, float x, float y, int32_t target = -1) {
    Bytes r(20, 0);
    r[0] = command_type_move, r[1] = 1, r[8] = static_cast<uint8_t>(units.size());
    vok_command_put_i32(r.data() + 4, target);
    vok_command_put_f32(r.data() + 12, x);
    vok_command_put_f32(r.data() + 16, y);
    return with_ids(r, units);
}

Bytes plain(uint8_t type, int fixed, const std::vector<Test_Unit*>& units) {
    Bytes r(static_cast<size_t>(fixed), 0);
    r[0] = type, r[1] = static_cast<uint8_t>(units.size());
    return with_ids(r, units);
}

Bytes target_record(uint8_t type, const std::vector<Test_Fighter*>& units, int32_t target, float x, float y) {
    Bytes r(20, 0);
    r[0] = type, r[1] = 1, r[8] = static_cast<uint8_t>(units.size());
    vok_command_put_i32(r.data() + 4, target);
    vok_command_put_f32(r.data() + 12, x);
    vok_command_put_f32(r.data() + 16, y);
    for (Test_Fighter* u : units) {
        const size_t at = r.size();
        r.resize(at + 4);
        vok_command_put_i32(r.data() + at, u->id);
    }
    return r;
}

// The draws the generator made from one state to the other (-1 beyond 10000); the generator is left
// at the second state.
int draws_between(uint32_t from, uint32_t to) {
    VOK_Random::set_state(from);
    int n = 0;
    while (VOK_Random::get_state() != to && n <= 10000) {
        VOK_Random::next();
        ++n;
    }
    VOK_Random::set_state(to);
    return n > 10000 ? -1 : n;
}

// What the world tells the application: events, resigned slots, and who sits at which slot.
struct Recording_Services : VOK_World_Services {
    void notify(int event, int player, int v1, int v2, int v3) override {
        events.push_back({event, player, v1, v2, v3});
    }
    void slot_resigned(int slot) override { resigned.push_back(slot); }
    int slot_player(int slot) const override { return slot == 3 ? 1 : slot; }
    std::vector<std::vector<int>> events;
    std::vector<int> resigned;
};

} // namespace

TEST(CommandExecution, GroupMovesMakeAndReuseFormations) {
    Execution e;
    e.w->tick_seconds = 0.1f;
    std::vector<Test_Unit*> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(e.add(type_body, 5.5f + static_cast<float>(i), 5.5f));
    ASSERT_EQ(e.run(move(five, 20.5f, 12.5f)), command_ok);
    const int32_t f = five[0]->formation_id;
    ASSERT_NE(f, -1);
    VOK_Formation* form = e.w->get_formation(f);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->member_count(), 5);
    EXPECT_EQ(form->order, 1);
    EXPECT_EQ(form->sibling_ids, std::vector<int32_t>{f});
    const int32_t serial = form->command_serial;
    // The same five: the formation is reused, with the next serial.
    ASSERT_EQ(e.run(move(five, 10.5f, 12.5f)), command_ok);
    EXPECT_EQ(five[0]->formation_id, f);
    EXPECT_EQ(form->command_serial, serial + 1);
    // Four of the five: a new formation for them, the fifth stays in the old one.
    ASSERT_EQ(e.run(move({five[0], five[1], five[2], five[3]}, 10.5f, 2.5f)), command_ok);
    EXPECT_NE(five[0]->formation_id, f);
    EXPECT_EQ(five[4]->formation_id, f);
    EXPECT_EQ(form->member_count(), 1);
    // The formation marches: a few ticks move its body towards the point.
    VOK_Formation* moving = e.w->get_formation(five[0]->formation_id);
    const float start = moving->position.z;
    for (int t = 0; t < 20 && moving->update(); ++t) {
        moving->end_tick();
        e.w->world_time += 100;
    }
    EXPECT_LT(moving->position.z, start);
}

// Loose units (a loose class) standing within 8 tiles keep their arrangement round the point; spread
// wider they all go to the point; the map edge holds a shifted point at 1.0.
TEST(CommandExecution, CompactLooseGroupsKeepTheirShape) {
    const struct {
        const char* what;
        float spread, x, y;
        bool kept;
    } cases[] = {{"compact", 1.5f, 15.0f, 10.0f, true}, {"spread", 2.4f, 15.0f, 10.0f, false}};
    for (const auto& c : cases) {
        Execution e;
        std::vector<Test_Unit*> units;
        for (int i = 0; i < 6; ++i)
            units.push_back(
                e.add(type_horde, 2.5f + c.spread * static_cast<float>(i), 3.5f + static_cast<float>(i % 2)));
        ASSERT_EQ(e.run(move(units, c.x, c.y)), command_ok);
        float mean = 0.0f;
        for (Test_Unit* u : units)
            mean += u->x;
        mean /= 6.0f;
        for (Test_Unit* u : units) {
            const UnitAIModule* ai = u->get_unit_ai();
            EXPECT_EQ(ai->get_order(), 710) << c.what;
            EXPECT_EQ(u->formation_id, -1) << c.what;
            const float expected = c.kept ? u->x - mean + c.x : c.x;
            EXPECT_FLOAT_EQ(ai->target_x, expected) << c.what;
        }
    }
    Execution e;
    std::vector<Test_Unit*> edge = {e.add(type_horde, 1.5f, 3.5f), e.add(type_horde, 6.5f, 3.5f)};
    ASSERT_EQ(e.run(move(edge, 0.5f, 3.5f)), command_ok);
    EXPECT_EQ(edge[0]->get_unit_ai()->target_x, 1.0f);
    EXPECT_EQ(edge[1]->get_unit_ai()->target_x, 3.0f);
}

TEST(CommandExecution, StopsAWholeFormationOrItsUnits) {
    Execution e;
    std::vector<Test_Unit*> three;
    for (int i = 0; i < 3; ++i)
        three.push_back(e.add(type_body, 5.5f + static_cast<float>(i), 5.5f));
    ASSERT_EQ(e.run(move(three, 20.5f, 12.5f)), command_ok);
    VOK_Formation* f = e.w->get_formation(three[0]->formation_id);
    ASSERT_TRUE(f);
    // Some of the members: they leave one by one.
    ASSERT_EQ(e.run(plain(command_type_stop, 2, {three[0]})), command_ok);
    EXPECT_EQ(three[0]->formation_id, -1);
    EXPECT_EQ(f->member_count(), 2);
    // All the members: the formation stops and lets them go.
    ASSERT_EQ(e.run(plain(command_type_stop, 2, {three[1], three[2]})), command_ok);
    EXPECT_EQ(f->order, -1);
    EXPECT_EQ(f->member_count(), 0);
    EXPECT_FALSE(f->update());
}

TEST(CommandExecution, StanceFormationTypeAndSettings) {
    Execution e;
    auto scout = objects_test::zero_type<VOK_Master_Combat_Object>(14, 70, 10);
    scout->object_class = 34;
    e.w->get_player(1)->master_types.push_back(std::move(scout));
    Test_Unit* a = e.add(type_body, 5.5f, 5.5f);
    Test_Unit* b = e.add(14, 6.5f, 5.5f);
    Bytes stance = plain(command_type_stance, 3, {a, b});
    stance[2] = 1; // Defend
    ASSERT_EQ(e.run(stance), command_ok);
    EXPECT_EQ(a->get_unit_ai()->stance, 1);
    EXPECT_EQ(b->get_unit_ai()->stance, 3); // class 34 keeps its stance
    // A formation type for two units: they form a Staggered formation.
    Test_Unit* c = e.add(type_ranged, 7.5f, 5.5f);
    Bytes type = plain(command_type_formation_type, 8, {a, c});
    type[2] = 1;
    vok_command_put_i32(type.data() + 4, VOK_Formation::type_staggered);
    ASSERT_EQ(e.run(type), command_ok);
    VOK_Formation* f = e.w->get_formation(a->formation_id);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->chosen_type, VOK_Formation::type_staggered);
    EXPECT_EQ(f->layout->type, VOK_Formation::type_staggered);
    // Type 30 from another player changes nothing; from the owner it sets the type.
    Bytes set(12, 0);
    set[0] = command_type_formation_set, set[1] = 2;
    vok_command_put_i32(set.data() + 4, f->id);
    vok_command_put_i32(set.data() + 8, VOK_Formation::type_box);
    ASSERT_EQ(e.run(set, 2), command_ok);
    EXPECT_EQ(f->chosen_type, VOK_Formation::type_staggered);
    set[1] = 1;
    ASSERT_EQ(e.run(set), command_ok);
    EXPECT_EQ(f->chosen_type, VOK_Formation::type_box);
    // Settings c, d, f, g and e.
    Bytes settings(28, 0);
    settings[0] = command_type_player_settings, settings[1] = 1;
    vok_command_put_i32(settings.data() + 12, 14);
    vok_command_put_i32(settings.data() + 16, 4);
    vok_command_put_f32(settings.data() + 20, 5.5f);
    settings[24] = 1;
    ASSERT_EQ(e.run(settings), command_ok);
    const VOK_Player* p = e.w->get_player(1);
    EXPECT_EQ(p->formation_line_range, 14);
    EXPECT_EQ(p->formation_line_distance, 4);
    EXPECT_EQ(p->group_cluster_radius, 5.5f);
    EXPECT_EQ(p->like_speed_only, 1);
    Bytes setting(8, 0);
    setting[0] = command_type_player_setting, setting[1] = 1;
    ASSERT_EQ(e.run(setting), command_ok);
    EXPECT_EQ(p->group_moves_together, 0);
    // Delete the formation: its units are free.
    Bytes del(8, 0);
    del[0] = command_type_delete_formation, del[1] = 1;
    vok_command_put_i32(del.data() + 4, f->id);
    ASSERT_EQ(e.run(del), command_ok);
    EXPECT_EQ(a->formation_id, -1);
}

TEST(CommandExecution, GuardLeavesTheFormationAndBadRecordsChangeNothing) {
    Execution e;
    std::vector<Test_Unit*> two = {e.add(type_body, 5.5f, 5.5f), e.add(type_body, 6.5f, 5.5f)};
    ASSERT_EQ(e.run(move(two, 20.5f, 12.5f)), command_ok);
    ASSERT_NE(two[0]->formation_id, -1);
    // A guard order whose target is gone keeps the units in their formation.
    Bytes guard = plain(command_type_order_701, 8, two);
    vok_command_put_i32(guard.data() + 4, 9999);
    ASSERT_EQ(e.run(guard), command_ok);
    EXPECT_NE(two[0]->formation_id, -1);
    Test_Unit* target = e.add(type_body, 15.5f, 5.5f, 2);
    vok_command_put_i32(guard.data() + 4, target->id);
    ASSERT_EQ(e.run(guard), command_ok);
    EXPECT_EQ(two[0]->formation_id, -1);
    EXPECT_EQ(two[0]->get_unit_ai()->order_origin, 2);
    // Records the decoder refuses execute nothing.
    const uint32_t before = VOK_Random::get_state();
    Bytes bad_type = plain(command_type_formation_type, 8, two);
    vok_command_put_i32(bad_type.data() + 4, 9);
    EXPECT_EQ(e.run(bad_type), command_bad);
    Bytes short_move = move(two, 3.5f, 3.5f);
    short_move.pop_back();
    EXPECT_EQ(e.run(short_move), command_bad);
    EXPECT_EQ(two[0]->formation_id, -1);
    EXPECT_EQ(VOK_Random::get_state(), before);
    // A seat that is not the host does not move another player's units (its record names its own
    // player: one naming player 1 is refused whole).
    Test_Unit* mine = e.add(type_body, 8.5f, 8.5f, 1);
    Bytes from_two = move({mine}, 3.5f, 3.5f);
    from_two[1] = 2;
    ASSERT_EQ(e.run(from_two, 2), command_ok);
    EXPECT_EQ(mine->get_unit_ai()->get_order(), -1);
}

// Patrol waypoints less than a tile apart on both axes are left out; a patrol that keeps none moves no
// formation.
TEST(CommandExecution, PatrolsKeepWaypointsATileApart) {
    auto patrol = [](const std::vector<Test_Unit*>& units,
                     const std::vector<std::pair<float, float>>& points) {
        Bytes r(84, 0);
        r[0] = command_type_patrol, r[1] = static_cast<uint8_t>(units.size()),
        r[2] = static_cast<uint8_t>(points.size());
        for (size_t k = 0; k < points.size(); ++k) {
            vok_command_put_f32(r.data() + 4 + 4 * k, points[k].first);
            vok_command_put_f32(r.data() + 44 + 4 * k, points[k].second);
        }
        return with_ids(r, units);
    };
    Execution e;
    std::vector<Test_Unit*> two = {e.add(type_body, 5.5f, 5.5f), e.add(type_body, 6.5f, 5.5f)};
    ASSERT_EQ(e.run(patrol(two, {{15.5f, 10.5f}, {16.0f, 10.0f}, {16.3f, 10.4f}})), command_ok);
    VOK_Formation* f = e.w->get_formation(two[0]->formation_id);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->order, 1);
    EXPECT_TRUE(f->waypoints.empty());
    EXPECT_EQ(f->target_x, 15.5f);
    EXPECT_EQ(two[0]->get_unit_ai()->idle_threshold, 10000u);
    // Every point within a tile of the formation: nothing to move to.
    Execution still;
    std::vector<Test_Unit*> pair = {still.add(type_body, 5.5f, 5.5f), still.add(type_body, 6.5f, 5.5f)};
    ASSERT_EQ(still.run(patrol(pair, {{6.0f, 5.5f}})), command_ok);
    VOK_Formation* g = still.w->get_formation(pair[0]->formation_id);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->order, -1);
    // A loose unit patrols on its own.
    Execution alone;
    Test_Unit* u = alone.add(type_horde, 3.5f, 3.5f);
    ASSERT_EQ(alone.run(patrol({u}, {{8.5f, 3.5f}, {8.7f, 3.9f}, {12.5f, 7.5f}})), command_ok);
    EXPECT_EQ(u->get_unit_ai()->get_order(), 711);
    EXPECT_EQ(u->get_unit_ai()->target_x, 12.5f);
}

// Orders and tasks on a target (types 0, 2, 6): formations take the order as a body, loose units
// their default or task order; the draws each record makes are counted.
TEST(CommandExecution, OrdersAndTasksOnATarget) {
    const struct {
        const char* what;
        uint8_t type;
        int unit_type, task;
        char kind;
        int flag, formation_order, draws;
    } cases[] = {
        {"order, loose", command_type_order, type_horde, 7, 'd', 0, -2, 0},
        {"task, loose", command_type_task, type_horde, 7, 't', 0, -2, 0},
        {"flagged task, loose", command_type_task_flagged, type_horde, 7, 't', 1, -2, 0},
        {"order, formation", command_type_order, type_body, 7, 0, 0, 9, 1},
        {"task, formation", command_type_task_flagged, type_body, 5, 0, 0, 5, 1},
        {"order, formation without task", command_type_order, type_body, -1, 0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        Execution e;
        Test_Fighter* enemy = add_fighter(e, type_body, 20.5f, 6.5f, 2);
        std::vector<Test_Fighter*> units;
        for (int i = 0; i < 3; ++i)
            units.push_back(add_fighter(e, c.unit_type, 5.5f + static_cast<float>(i), 5.5f, 1, c.task));
        const uint32_t before = VOK_Random::get_state();
        ASSERT_EQ(e.run(target_record(c.type, units, enemy->id, 20.5f, 6.5f)), command_ok) << c.what;
        EXPECT_EQ(draws_between(before, VOK_Random::get_state()), c.draws) << c.what;
        if (c.formation_order == -2) {
            for (const Test_Fighter* u : units) {
                ASSERT_EQ(u->given.size(), 1u) << c.what;
                EXPECT_EQ(u->given[0].kind, c.kind) << c.what;
                EXPECT_EQ(u->given[0].target, enemy->id) << c.what;
                EXPECT_EQ(u->given[0].flag, c.flag) << c.what;
                EXPECT_EQ(u->formation_id, -1) << c.what;
            }
            // The order keeps the compact group's shape round the point; the task goes to the point.
            if (c.kind == 'd') {
                EXPECT_FLOAT_EQ(units[0]->given[0].x, 19.5f) << c.what;
            }
            if (c.kind == 't') {
                EXPECT_FLOAT_EQ(units[0]->given[0].x, 20.5f) << c.what;
            }
        } else {
            const VOK_Formation* f = e.w->get_formation(units[0]->formation_id);
            ASSERT_TRUE(f) << c.what;
            EXPECT_EQ(f->member_count(), 3) << c.what;
            EXPECT_EQ(f->order, c.formation_order) << c.what;
        }
    }
    // No unit the sender may command: nothing happens.
    Execution e;
    Test_Fighter* theirs = add_fighter(e, type_horde, 5.5f, 5.5f, 2, 7);
    Bytes from_three = target_record(command_type_order, {theirs}, -1, 9.5f, 9.5f);
    from_three[1] = 0; // nature's byte: any seat may send it
    ASSERT_EQ(e.run(from_three, 3), command_ok);
    EXPECT_TRUE(theirs->given.empty());
}

// The records without units: making objects, attributes, tributes, resignations, object waypoints and
// snapshots; only the made object draws.
TEST(CommandExecution, PlayerRecords) {
    Execution e;
    Recording_Services services;
    e.w->services = &services;
    for (int i = 0; i < e.w->player_count(); ++i)
        e.w->get_player(i)->attributes.assign(8, 0.0f);
    VOK_Player* one = e.w->get_player(1);
    VOK_Player* two = e.w->get_player(2);
    auto attribute = [&](uint8_t player, uint8_t index, float amount) {
        Bytes r(8, 0);
        r[0] = command_type_add_attribute, r[1] = player, r[2] = index;
        vok_command_put_f32(r.data() + 4, amount);
        return r;
    };
    auto tribute = [&](uint8_t giver, uint8_t receiver, uint8_t index, float amount) {
        Bytes r(8, 0);
        r[0] = command_type_tribute, r[1] = giver, r[2] = receiver, r[3] = index;
        vok_command_put_f32(r.data() + 4, amount);
        return r;
    };
    uint32_t before = VOK_Random::get_state();
    // Attributes: a person needs cheats (or the debug mode); a computer player adds freely.
    ASSERT_EQ(e.run(attribute(1, 2, 150.0f)), command_ok);
    EXPECT_EQ(one->attributes[2], 0.0f);
    e.w->cheats_enabled = 1;
    ASSERT_EQ(e.run(attribute(1, 2, 150.0f)), command_ok);
    EXPECT_EQ(one->attributes[2], 150.0f);
    e.w->cheats_enabled = 0;
    two->computer_player = 1;
    ASSERT_EQ(e.run(attribute(2, 2, 99.0f)), command_ok);
    EXPECT_EQ(two->attributes[2], 99.0f);
    // Tributes: 100 from 99 changes nothing and tells nobody; from 150 it moves.
    ASSERT_EQ(e.run(tribute(2, 1, 2, 100.0f)), command_ok);
    EXPECT_EQ(two->attributes[2], 99.0f);
    EXPECT_TRUE(services.events.empty());
    ASSERT_EQ(e.run(tribute(1, 2, 2, 100.5f)), command_ok);
    EXPECT_EQ(one->attributes[2], 49.5f);
    EXPECT_EQ(two->attributes[2], 199.5f);
    ASSERT_EQ(services.events.size(), 1u);
    EXPECT_EQ(services.events[0], (std::vector<int>{7, 1, 2, 2, 100}));
    EXPECT_EQ(draws_between(before, VOK_Random::get_state()), 0);
    // An object of the player's master type index at the point.
    Bytes make(20, 0);
    make[0] = command_type_create_object, make[4] = 2;
    vok_command_put_i16(make.data() + 2, type_body);
    vok_command_put_f32(make.data() + 8, 7.5f);
    vok_command_put_f32(make.data() + 12, 8.5f);
    const int32_t next = e.w->next_object_id;
    const uint32_t before_make = VOK_Random::get_state();
    ASSERT_EQ(e.run(make), command_ok);
    const int make_draws = draws_between(before_make, VOK_Random::get_state());
    const VOK_Static_Object* made = e.w->get_object(next);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->owner, two);
    EXPECT_EQ(made->x, 7.5f);
    // The record draws what making the object draws, nothing more.
    const uint32_t before_direct = VOK_Random::get_state();
    ASSERT_TRUE(two->make_object(type_body, 7.5f, 8.5f, 0.0f, 1));
    EXPECT_EQ(draws_between(before_direct, VOK_Random::get_state()), make_draws);
    // Object waypoints: only for a unit the sending seat may command.
    Test_Unit* walker = e.add(type_body, 3.5f, 3.5f, 2);
    const uint32_t after_make = VOK_Random::get_state();
    Bytes points(24, 0);
    points[0] = command_type_object_waypoints, points[1] = 2, points[8] = 2;
    vok_command_put_i32(points.data() + 4, walker->id);
    const uint8_t triples[6] = {4, 5, 0, 9, 9, 1};
    std::copy(triples, triples + 6, points.begin() + 9);
    ASSERT_EQ(e.run(points, 3), command_ok);
    EXPECT_EQ(walker->get_user_waypoint_count(), 0);
    ASSERT_EQ(e.run(points, 2), command_ok);
    ASSERT_EQ(walker->get_user_waypoint_count(), 2);
    EXPECT_EQ(walker->get_user_waypoint(1)->x, 9.5f); // a whole coordinate names the tile: its centre
    // Resignation: player 1 sits at slots 1 and 3 and resigns once both have.
    Bytes resign = {command_type_resign, 1, 1, 4};
    ASSERT_EQ(e.run(resign), command_ok);
    EXPECT_EQ(one->resigned, 0);
    EXPECT_EQ(services.events.back(), (std::vector<int>{9, 1, 4, 1, 0}));
    resign[2] = 3;
    ASSERT_EQ(e.run(resign), command_ok);
    EXPECT_EQ(one->resigned, 1);
    EXPECT_EQ(services.resigned, (std::vector<int>{1, 3}));
    // A snapshot is only marked for the game layer.
    ASSERT_EQ(e.run({command_type_snapshot, 1}), command_ok);
    EXPECT_EQ(e.cp.snapshot_pending, 1);
    EXPECT_EQ(draws_between(after_make, VOK_Random::get_state()), 0);
    e.w->services = nullptr;
}
