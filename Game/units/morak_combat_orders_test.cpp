// A unit's game orders and attacks: the economy orders and their refusals, volleys, the blast, the
// elevation multiplier with the facing of class-22 objects, the blast weapons' care for their own
// side and the remembered task.
#include "Engine/behaviour/action.h"
#include "Engine/behaviour/unit_ai_codes.h"
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/float_to_int.h"
#include "Engine/foundation/random.h"
#include "Engine/foundation/sim_math.h"
#include "Engine/map/map.h"
#include "Engine/objects/missile_object.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/world/player.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_action_list.h"
#include "Game/units/morak_gather_action.h"
#include "Game/units/morak_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace morak_combat_orders_tests {

using objects_test::zero_type;

// Type ids of the fixture.
enum : int16_t {
    bush = 20,    // a resource (class 2)
    worker = 21,  // class 4, gathers class 2
    archer = 22,  // class 6, shoots arrows (engine missile)
    arrow = 23,   // the missile
    bomber = 24,  // class 4, a melee blast of radius 1.5
    wall = 25,    // class 22
    hut = 26,     // a building (code 80)
    catapult = 192, // a blast weapon that spares its own side (range 8, radius 1)
};

struct Fixture {
    VOK_Task_List tasks; // outlives the world's types
    std::unique_ptr<objects_test::Test_World> w = std::make_unique<objects_test::Test_World>();

    Fixture() {
        auto t = std::make_unique<VOK_Task>(0);
        t->task_type = 110;
        t->target_class = 2;
        t->target_type_id = -1;
        t->resource_in = 0;
        t->work_rate = 1.0f;
        t->work_range = 0.5f;
        tasks.tasks.push_back(std::move(t));
        world_test::fill_definitions(*w);
        EXPECT_TRUE(w->new_blank_map_game(2, 30, 20, 5, 1));
        for (int i = 0; i < w->get_player_count(); ++i) {
            VOK_Player* p = w->get_player(i);
            p->attributes.assign(200, 0.0f);
            objects_test::give_types(p);
            p->master_types.resize(catapult + 1);
            auto plain = zero_type<VOK_Master_Static_Object>(bush, 10, 10);
            plain->object_class = 2;
            plain->size_x = plain->size_y = 0.5f;
            p->master_types[bush] = std::move(plain);
            auto a = zero_type<VOK_Master_Missile_Object>(arrow, 60, 1);
            a->size_x = a->size_y = 0.1f;
            a->missile_type_id = -1;
            a->attacks = {{3, 1}};
            p->master_types[arrow] = std::move(a);
            auto w22 = zero_type<MORAK_Master_Combat_Object>(wall, 70, 100);
            w22->object_class = 22;
            w22->size_x = w22->size_y = 0.5f;
            w22->missile_type_id = -1;
            p->master_types[wall] = std::move(w22);
            auto h = zero_type<MORAK_Master_Building_Object>(hut, 80, 100);
            h->object_class = 3;
            h->size_x = h->size_y = 0.5f;
            h->missile_type_id = -1;
            h->blast_defence_level = 1;
            p->master_types[hut] = std::move(h);
            unit(p, worker, 4, 0.0f);
            unit(p, archer, 6, 5.0f)->missile_type_id = arrow;
            unit(p, bomber, 4, 0.5f)->blast_radius = 1.5f;
            auto* c = unit(p, catapult, 35, 8.0f);
            c->missile_type_id = arrow;
            c->blast_radius = 1.0f;
        }
        w->tick_seconds = 0.5f;
    }

    MORAK_Master_Combat_Object* unit(VOK_Player* p, int16_t id, int16_t object_class, float range) {
        auto t = zero_type<MORAK_Master_Combat_Object>(id, 70, 50);
        t->object_class = object_class;
        t->size_x = t->size_y = 0.25f;
        t->speed = 1.0f;
        t->missile_type_id = -1;
        t->max_range = range;
        t->attacks = {{4, 10}};
        t->accuracy_percent = 100;
        t->blast_defence_level = 1;
        t->task_list = &tasks;
        t->default_task = -1;
        auto* raw = t.get();
        p->master_types[size_t(id)] = std::move(t);
        return raw;
    }
    MORAK_Master_Combat_Object* type(int player, int16_t id) const {
        return static_cast<MORAK_Master_Combat_Object*>(w->get_player(player)->get_master_type(id));
    }
    MORAK_Combat_Object* make(int player, int16_t id, float x, float y, float z = 0.0f) const {
        VOK_Player* p = w->get_player(player);
        auto* o = static_cast<MORAK_Combat_Object*>(p->get_master_type(id)->make_object(p, x, y, z));
        o->set_state(2);
        return o;
    }
    VOK_Static_Object* thing(int player, int16_t id, float x, float y) const {
        VOK_Static_Object* o = objects_test::make(*w, player, id, x, y);
        o->set_state(2);
        return o;
    }
    int missiles() const {
        int n = 0;
        for (int32_t i = 0; i < 400; ++i)
            if (const VOK_Static_Object* o = w->get_object(i)) n += o->type_code == 60 ? 1 : 0;
        return n;
    }
};

TEST(MorakOrders, GatherStartsKeepsAndRefuses) {
    Fixture f;
    MORAK_Combat_Object* u = f.make(1, worker, 5.5f, 5.5f);
    VOK_Static_Object* b = f.thing(0, bush, 7.5f, 5.5f);
    VOK_Static_Object* b2 = f.thing(0, bush, 9.5f, 5.5f);
    // Refused: no object, the unit itself, a target no task fits.
    EXPECT_EQ(u->do_gather(9999, 0), 0);
    EXPECT_EQ(u->do_gather(u->id, 0), 0);
    EXPECT_FALSE(u->has_action());
    EXPECT_EQ(u->do_gather(b->id, 0), 1);
    VOK_Action* first = u->get_action_list()->current();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->get_type(), MORAK_Action_Gather::action_type);
    EXPECT_EQ(first->get_target(), b);
    // Again without force: the same action stands.
    EXPECT_EQ(u->do_gather(b->id, 0), 1);
    EXPECT_EQ(u->get_action_list()->current(), first);
    // Another target: the running gather takes it.
    EXPECT_EQ(u->do_gather(b2->id, 0), 1);
    EXPECT_EQ(u->get_action_list()->current(), first);
    EXPECT_EQ(u->get_action_list()->count(), 1);
    // A builder's order on a target no task fits leaves the list alone.
    EXPECT_EQ(u->do_build(b->id, 1), 0);
    EXPECT_EQ(u->get_action_list()->current(), first);
}

TEST(MorakOrders, VolleysByClassAndScatter) {
    struct Row {
        int16_t object_class;
        uint8_t volley;
        float count, spread;
        int launches;        // calls of the launch
        int missiles;        // projectiles made over them
        uint8_t shots_after; // volley counter after the last call
    };
    const Row rows[] = {
        // Volley 5, 3.7 projectiles: one per launch, the engine's missile first.
        {6, 5, 3.7f, 0.0f, 1, 1, 1},
        {6, 5, 3.7f, 0.0f, 2, 2, 2},
        {6, 5, 3.7f, 0.0f, 3, 3, 0},
        {6, 5, 3.7f, 0.0f, 4, 4, 1},
        // Classes 32 and 49 send the whole volley at once.
        {32, 5, 3.7f, 0.0f, 1, 3, 0},
        {49, 5, 9.0f, 0.0f, 1, 5, 0},
        // A count beyond the volley or below nothing is clamped; no volley is one missile.
        {6, 0, 3.0f, 0.0f, 2, 2, 0},
        {32, 5, -4.0f, 0.0f, 1, 1, 0},
        {32, 5, 1e30f, 0.0f, 1, 5, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "class " << r.object_class << " volley " << int(r.volley) << " count "
                                        << r.count << " launches " << r.launches);
        Fixture f;
        f.type(1, archer)->object_class = r.object_class;
        f.type(1, archer)->extra_projectile_max = r.volley;
        f.type(1, archer)->extra_spread_x = r.spread;
        MORAK_Combat_Object* a = f.make(1, archer, 5.5f, 5.5f);
        a->projectile_count = r.count;
        MORAK_Combat_Object* t = f.make(2, worker, 9.5f, 5.5f);
        for (int i = 0; i < r.launches; ++i)
            a->attack_object(t, a);
        EXPECT_EQ(f.missiles(), r.missiles);
        EXPECT_EQ(a->volley_shots_fired, r.shots_after);
    }
}

TEST(MorakOrders, ScatteredVolleyDrawsStepThenTwoPerProjectile) {
    Fixture f;
    f.type(1, archer)->object_class = 32;
    f.type(1, archer)->extra_projectile_max = 4;
    f.type(1, archer)->extra_spread_x = 1.0f;
    f.type(1, archer)->extra_spread_y = 0.5f;
    MORAK_Combat_Object* a = f.make(1, archer, 5.5f, 5.5f);
    a->projectile_count = 4.0f;
    MORAK_Combat_Object* t = f.make(2, worker, 9.5f, 5.5f);
    // What launching one missile draws (its flight's set-up), counted on a shot without a volley.
    auto draws_since = [](uint32_t from, uint32_t to) {
        VOK_Random::set_state(from);
        int n = 0;
        while (VOK_Random::get_state() != to && n < 100) {
            VOK_Random::next();
            ++n;
        }
        return n;
    };
    f.type(1, archer)->extra_projectile_max = 0;
    VOK_Random::set_state(77);
    a->attack_object(t, a);
    const int per_missile = draws_since(77, VOK_Random::get_state());
    f.type(1, archer)->extra_projectile_max = 4;
    // Class 32: no step draw; three extra projectiles draw two values each, then the engine's missile.
    VOK_Random::set_state(77);
    a->attack_object(t, a);
    const uint32_t after = VOK_Random::get_state();
    EXPECT_EQ(f.missiles(), 5);
    EXPECT_EQ(draws_since(77, after), 6 + 4 * per_missile);
}

TEST(MorakOrders, ElevationAndFacingMultiplier) {
    struct Row {
        float unit_z, target_z;
        int facet; // of a class-22 object between them; -1 none
        float expected;
    };
    // Target to the east: angle 0, inside facet 6's range (0 to 1.57), outside facet 3's.
    const Row rows[] = {
        {2.0f, 0.0f, -1, 1.25f}, {0.0f, 0.0f, -1, 1.0f}, {0.0f, 2.0f, -1, 0.75f},
        {0.0f, 0.0f, 6, 1.25f},  {0.0f, 0.0f, 3, 1.0f},  {0.0f, 2.0f, 3, 0.75f},
        {0.0f, 2.0f, 6, 1.25f},  {0.0f, 0.0f, 25, 1.0f}, {0.0f, 0.0f, 200, 1.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.unit_z << " vs " << r.target_z << " facet " << r.facet);
        Fixture f;
        MORAK_Combat_Object* a = f.make(1, archer, 5.5f, 5.5f);
        MORAK_Combat_Object* t = f.make(2, worker, 9.5f, 5.5f);
        a->z = r.unit_z;
        t->z = r.target_z;
        if (r.facet >= 0) f.make(0, wall, 7.5f, 5.5f)->facet = static_cast<uint8_t>(r.facet);
        EXPECT_EQ(a->attack_multiplier(t), r.expected);
    }
}

TEST(MorakOrders, ClassThirtySixPacksUpToMoveAndRefusesOrdersWhilePacking) {
    Fixture f;
    f.type(1, catapult)->object_class = 36;
    MORAK_Combat_Object* u = f.make(1, catapult, 5.5f, 5.5f);
    // A move order becomes a transform that takes the whole action list; the order itself answers 0.
    EXPECT_EQ(u->order_move_to_point(9.5f, 5.5f, 0.0f, 0.0f, 1, 1), 0);
    VOK_Action* head = u->get_action_list()->current();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->get_type(), 124);
    EXPECT_EQ(u->get_action_list()->count(), 1);
    // While it packs up, further orders are refused and the transform stays.
    EXPECT_EQ(u->order_move_to_point(2.5f, 2.5f, 0.0f, 0.0f, 1, 1), 0);
    EXPECT_EQ(u->get_action_list()->current(), head);
}

TEST(MorakOrders, BlastHitsBySideRangeAndKind) {
    Fixture f;
    MORAK_Combat_Object* b = f.make(1, bomber, 5.5f, 5.5f);
    MORAK_Combat_Object* aimed = f.make(2, worker, 6.5f, 5.5f);
    MORAK_Combat_Object* foe = f.make(2, worker, 6.5f, 6.5f);
    MORAK_Combat_Object* friend_ = f.make(1, worker, 5.5f, 6.5f);
    MORAK_Combat_Object* far = f.make(2, worker, 9.5f, 5.5f);
    // A melee blast draws once for each object in the blast (the foe) and once for the aimed target
    // (counted where every roll misses, so that no hit draws on its own).
    f.type(1, bomber)->accuracy_percent = -1;
    VOK_Random::set_state(5);
    b->hit(aimed, b, aimed->x, aimed->y, 0.0f, 1.0f);
    const uint32_t after = VOK_Random::get_state();
    VOK_Random::set_state(5);
    VOK_Random::next();
    VOK_Random::next();
    EXPECT_EQ(after, VOK_Random::get_state());
    EXPECT_EQ(foe->hit_points, 50.0f);
    // The aimed target is excluded from the blast and struck once; allies are spared.
    f.type(1, bomber)->accuracy_percent = 100;
    b->hit(aimed, b, aimed->x, aimed->y, 0.0f, 1.0f);
    EXPECT_EQ(aimed->hit_points, 40.0f);
    EXPECT_EQ(foe->hit_points, 40.0f);
    EXPECT_EQ(friend_->hit_points, 50.0f);
    EXPECT_EQ(far->hit_points, 50.0f);

    // A ranged blast spares no one; class 35 hits buildings and the aimed target only.
    MORAK_Combat_Object* c = f.make(1, catapult, 2.5f, 2.5f);
    VOK_Static_Object* hut2 = f.make(2, hut, 7.0f, 6.0f);
    // An annex is never hit.
    VOK_Static_Object* annex = f.make(2, hut, 6.5f, 5.0f);
    annex->annex_parent = f.make(2, hut, 12.5f, 12.5f);
    c->blast_damage(6.5f, 6.0f, 0.0f, c, nullptr, foe);
    EXPECT_EQ(foe->hit_points, 30.0f);
    EXPECT_EQ(friend_->hit_points, 50.0f);
    EXPECT_EQ(aimed->hit_points, 40.0f);
    EXPECT_EQ(hut2->hit_points, 90.0f);
    f.type(1, catapult)->object_class = 4;
    c->blast_damage(6.5f, 6.0f, 0.0f, c, nullptr, foe);
    EXPECT_EQ(foe->hit_points, 20.0f);
    EXPECT_EQ(friend_->hit_points, 40.0f);
    EXPECT_EQ(aimed->hit_points, 30.0f);
    EXPECT_EQ(hut2->hit_points, 80.0f);
    EXPECT_EQ(annex->hit_points, 100.0f);
    // Far points and points that are not numbers do no harm.
    EXPECT_TRUE(c->blast_damage(1e30f, -1e30f, 0.0f, c, nullptr, nullptr));
    EXPECT_FALSE(c->blast_damage(std::nanf(""), 5.0f, 0.0f, c, nullptr, nullptr));
}

TEST(MorakOrders, BlastWeaponHoldsFireByItsOwnSide) {
    Fixture f;
    MORAK_Combat_Object* c = f.make(1, catapult, 2.5f, 2.5f);
    MORAK_Combat_Object* t = f.make(2, worker, 10.5f, 10.5f);
    EXPECT_EQ(c->blast_spares_allies(t), 1);
    EXPECT_EQ(c->blast_spares_allies(nullptr), 1);
    MORAK_Combat_Object* own = f.make(1, worker, 11.5f, 10.5f);
    EXPECT_EQ(c->blast_spares_allies(t), 0);
    // Dead units do not count; other weapons never hold fire.
    own->state = 3;
    EXPECT_EQ(c->blast_spares_allies(t), 1);
    own->state = 2;
    f.type(1, catapult)->id = 193;
    EXPECT_EQ(c->blast_spares_allies(t), 1);
    f.type(1, catapult)->id = catapult;
    // Beyond the blast radius + 0.5 tiles.
    own->set_position(13.5f, 10.5f, 0.0f);
    EXPECT_EQ(c->blast_spares_allies(t), 1);
}

TEST(MorakOrders, RememberedTask) {
    Fixture f;
    MORAK_Combat_Object* u = f.make(1, worker, 5.5f, 5.5f);
    VOK_Static_Object* b = f.thing(0, bush, 7.5f, 5.5f);
    // Nothing remembered: resuming changes nothing.
    u->resume_remembered_task();
    EXPECT_FALSE(u->has_action());
    ASSERT_EQ(u->do_gather(b->id, 0), 1);
    EXPECT_EQ(u->remember_task(1), 1);
    EXPECT_EQ(u->remembered_target_id, b->id);
    EXPECT_EQ(u->remember_task(3), 0);
    EXPECT_EQ(u->remembered_level, 3);
    EXPECT_EQ(u->remember_task(2), 0);
    EXPECT_EQ(u->remembered_level, 3);
    // A move order forgets it.
    u->order_move(nullptr, 8.5f, 8.5f, 0.0f);
    EXPECT_EQ(u->remembered_level, 0);
}

TEST(MorakOrders, StockSlotsAndArmourValues) {
    const int slots[][2] = {{0, 4}, {1, 1}, {2, 0}, {3, 3}, {4, -1}, {-1, -1}};
    for (const auto& s : slots)
        EXPECT_EQ(MORAK_Combat_Object::resource_stock_slot(s[0]), s[1]);
    Fixture f;
    auto* m = f.type(1, worker);
    m->default_armor = 2;
    m->armors = {{4, 5}, {3, 1}, {4, 7}};
    m->displayed_armor = 9;
    m->displayed_armor_class3 = 8;
    MORAK_Combat_Object* u = f.make(1, worker, 5.5f, 5.5f);
    int armour = 0, shown = 0;
    u->get_armor_values(&armour, &shown);
    EXPECT_EQ(armour, 7);
    EXPECT_EQ(shown, 9);
    u->get_armor_values_kind3(&armour, &shown);
    EXPECT_EQ(armour, 1);
    EXPECT_EQ(shown, 8);
    m->armors.clear();
    u->get_armor_values_kind3(&armour, &shown);
    EXPECT_EQ(armour, 2);
}

// Seeded volleys for tools/tests/attack_model.py: with TARNHOLT_VOLLEY_CASES set to a folder, a few
// hundred shooters of random class, volley size, projectile count, scatter, launch offsets and facing
// fire at a target a few times; each launch's generator state, volley counter, attack timer and the
// projectiles it made (start point, aim point, flight range) go to volleys.txt for the float32 model.
// Without the folder the launches are made all the same, and nothing is written.
TEST(MorakOrders, SeededVolleysForTheOutsideModel) {
    const char* folder = std::getenv("TARNHOLT_VOLLEY_CASES");
    uint32_t g = 20261216u;
    auto pick = [&](int n) {
        g = g * 1103515245u + 12345u;
        return static_cast<int>((g >> 16) % static_cast<uint32_t>(n));
    };
    auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(pick(10001)) / 10000.0f; };
    auto draws_between = [](uint32_t from, uint32_t to) {
        VOK_Random::set_state(from);
        int n = 0;
        while (VOK_Random::get_state() != to && n < 1000) {
            VOK_Random::next();
            ++n;
        }
        return n;
    };
    std::string out;
    char buf[512];
    int made = 0;
    for (int i = 0; i < 300; ++i) {
        Fixture f;
        // The target's owner makes no alarm object here: the draws stay the volley's own.
        f.w->get_player(2)->master_types[112].reset();
        MORAK_Master_Combat_Object* m = f.type(1, archer);
        const int16_t classes[] = {6, 32, 49};
        m->object_class = classes[pick(3)];
        m->extra_projectile_max = static_cast<uint8_t>(pick(7));
        m->extra_spread_x = pick(2) ? uniform(0.1f, 2.5f) : 0.0f;
        m->extra_spread_y = pick(2) ? uniform(0.1f, 2.5f) : 0.0f;
        m->extra_projectile_spacing = pick(2) ? uniform(0.5f, 3.0f) : 0.0f;
        m->launch_offset_side = uniform(-0.5f, 0.5f);
        m->launch_offset_forward = uniform(-0.5f, 0.8f);
        m->launch_offset_height = uniform(0.0f, 1.5f);
        m->size_x = uniform(0.1f, 0.6f);
        m->size_y = uniform(0.1f, 0.6f);
        m->max_range = uniform(1.0f, 8.0f);
        f.type(2, worker)->size_z = uniform(0.0f, 2.0f);
        MORAK_Combat_Object* a = f.make(1, archer, uniform(3.0f, 7.0f), uniform(3.0f, 16.0f));
        a->set_facing_angle(uniform(-3.2f, 3.2f));
        a->projectile_count = uniform(-1.5f, 8.0f);
        MORAK_Combat_Object* t = f.make(2, worker, uniform(9.0f, 20.0f), uniform(3.0f, 16.0f));
        // What the engine's own missile and one extra projectile draw, measured on this shooter.
        const uint8_t volley = m->extra_projectile_max;
        m->extra_projectile_max = 0;
        VOK_Random::set_state(91);
        a->attack_object(t, a);
        const int engine_draws = draws_between(91, VOK_Random::get_state());
        VOK_Random::set_state(91);
        a->spawn_projectile(t->x, t->y, t->z, a, 0.0f, 0.0f, 0.0f, t);
        const int spawn_draws = draws_between(91, VOK_Random::get_state());
        m->extra_projectile_max = volley;
        a->volley_shots_fired = 0;
        const double angle = a->get_angle();
        std::snprintf(buf, sizeof buf, "case %d %d %a %a %a %a %a %a %a %a %a %a %a %a %a %a %a %a %a %a %a %a %d %d\n",
                      int(m->object_class), int(m->extra_projectile_max), m->extra_spread_x, m->extra_spread_y,
                      m->extra_projectile_spacing, m->launch_offset_side, m->launch_offset_forward,
                      m->launch_offset_height, m->size_x, m->size_y, m->max_range, a->projectile_count, a->x, a->y,
                      a->z, t->x, t->y, t->z, t->master->size_z, static_cast<float>(vok_sin(angle)),
                      static_cast<float>(vok_cos(angle)), 0.0f, engine_draws, spawn_draws);
        out += buf;
        const int calls = 1 + pick(4);
        for (int c = 0; c < calls; ++c) {
            int32_t last = -1;
            for (int32_t id = 0; id < 400; ++id)
                if (f.w->get_object(id)) last = id;
            const uint32_t seed = static_cast<uint32_t>(pick(1 << 30));
            VOK_Random::set_state(seed);
            a->reload_timer = 0.0f;
            std::snprintf(buf, sizeof buf, "call %u %d\n", seed, int(a->volley_shots_fired));
            out += buf;
            a->attack_object(t, a);
            for (int32_t id = last + 1; id < 400; ++id) {
                const auto* o = dynamic_cast<const VOK_Missile_Object*>(f.w->get_object(id));
                if (!o) continue;
                const VOK_Action_List* l = o->get_action_list();
                const VOK_Action* act = l ? l->current() : nullptr;
                std::snprintf(buf, sizeof buf, "missile %a %a %a %a %a %a %a %d\n", o->x, o->y, o->z, o->flight_distance,
                              act ? act->x : -1.0f, act ? act->y : -1.0f, act ? act->z : -1.0f, int(o->launcher_id == a->id));
                out += buf;
                ++made;
            }
            std::snprintf(buf, sizeof buf, "after %d %u %a\n", int(a->volley_shots_fired), VOK_Random::get_state(),
                          a->reload_timer);
            out += buf;
        }
    }
    EXPECT_GT(made, 300);
    if (folder) std::ofstream(std::string(folder) + "/volleys.txt") << out;
}

// Seeded blasts for tools/tests/attack_model.py: with TARNHOLT_VOLLEY_CASES set to a folder, a few
// hundred blasts of random radius, blast level, accuracy, range and class among objects of random
// owner, kind and defence level; blasts.txt holds each blast and every object of the map in the tiles'
// own order with its hit points before and after, for the model to choose which are hit and in which
// order they draw. Without the folder the blasts are made all the same, and nothing is written.
TEST(MorakOrders, SeededBlastsForTheOutsideModel) {
    const char* folder = std::getenv("TARNHOLT_VOLLEY_CASES");
    uint32_t g = 1216u;
    auto pick = [&](int n) {
        g = g * 1103515245u + 12345u;
        return static_cast<int>((g >> 16) % static_cast<uint32_t>(n));
    };
    auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(pick(10001)) / 10000.0f; };
    std::string out;
    char buf[512];
    int hits = 0;
    for (int i = 0; i < 300; ++i) {
        Fixture f;
        for (int p = 0; p < f.w->get_player_count(); ++p) {
            f.type(p, worker)->blast_defence_level = static_cast<uint8_t>(pick(3));
            f.w->get_player(p)->get_master_type(hut)->blast_defence_level = static_cast<uint8_t>(pick(3));
        }
        MORAK_Master_Combat_Object* m = f.type(1, bomber);
        m->blast_radius = uniform(0.3f, 3.0f);
        m->blast_level = static_cast<uint8_t>(pick(3));
        m->accuracy_percent = static_cast<int16_t>(pick(101));
        m->max_range = pick(2) ? 0.5f : 3.0f;
        m->object_class = pick(3) == 0 ? 35 : 4;
        const float cx = uniform(2.0f, 28.0f), cy = uniform(2.0f, 18.0f);
        MORAK_Combat_Object* u = f.make(1, bomber, uniform(0.5f, 29.5f), uniform(0.5f, 19.5f));
        std::vector<VOK_Static_Object*> made;
        const int n = 5 + pick(21);
        for (int k = 0; k < n; ++k) {
            const int owner = pick(3);
            const float x = std::clamp(cx + uniform(-3.5f, 3.5f), 0.5f, 29.5f);
            const float y = std::clamp(cy + uniform(-3.5f, 3.5f), 0.5f, 19.5f);
            made.push_back(pick(3) == 0 ? f.thing(owner, hut, x, y) : f.make(owner, worker, x, y));
        }
        VOK_Static_Object* excluded = pick(3) == 0 ? made[size_t(pick(n))] : nullptr;
        VOK_Static_Object* aimed = pick(2) == 0 ? made[size_t(pick(n))] : nullptr;
        // Every object of the map in the tiles' order, with its hit points before the blast.
        std::vector<VOK_Static_Object*> order;
        const VOK_Map* map = f.w->map.get();
        for (int ty = 0; ty < map->height; ++ty)
            for (int tx = 0; tx < map->width; ++tx) {
                const VOK_Tile* t = map->tile_at(tx, ty);
                for (int k = 0; t && t->objects && k < t->object_count; ++k)
                    if (t->objects[k]) order.push_back(t->objects[k]);
            }
        std::vector<float> before;
        for (const VOK_Static_Object* o : order)
            before.push_back(o->hit_points);
        const uint32_t seed = static_cast<uint32_t>(pick(1 << 30));
        VOK_Random::set_state(seed);
        u->blast_damage(cx, cy, 0.0f, u, excluded, aimed);
        std::snprintf(buf, sizeof buf, "blast %a %a %a %d %d %a %d %u %u %d %d %d %d %d %d\n", cx, cy, m->blast_radius,
                      int(m->blast_level), int(m->accuracy_percent), m->max_range, int(m->object_class), seed,
                      VOK_Random::get_state(), u->id, excluded ? excluded->id : -1, aimed ? aimed->id : -1,
                      map->width, map->height, int(m->attacks.front().amount));
        out += buf;
        for (size_t k = 0; k < order.size(); ++k) {
            const VOK_Static_Object* o = order[k];
            std::snprintf(buf, sizeof buf, "object %d %d %d %a %a %a %a %d %d %d %a %a\n", o->id, vok_trunc(o->x),
                          vok_trunc(o->y), o->x, o->y, o->master->size_x, o->master->size_y,
                          int(o->master->blast_defence_level), o->owner ? o->owner->number : -1, int(o->type_code),
                          before[k], o->hit_points);
            out += buf;
            hits += o->hit_points != before[k] ? 1 : 0;
        }
    }
    EXPECT_GT(hits, 300);
    if (folder) std::ofstream(std::string(folder) + "/blasts.txt") << out;
}

} // namespace morak_combat_orders_tests
