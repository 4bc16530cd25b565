// The game's units: their books in the owners' attributes, damage rules, regeneration, growth,
// containers, the unit AI by class and the saved record.
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_io.h"
#include "Engine/data/sprite.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/map/map.h"
#include "Engine/map/passability_map.h"
#include "Engine/objects/objects_test_support.h"
#include "Engine/objects/sprite_instance_list.h"
#include "Engine/world/player.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_action_list.h"
#include "Game/units/morak_objects.h"
#include "Game/units/morak_unit_ai.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace morak_objects_tests {

using objects_test::zero_type;

// A player whose strategic number 6 the test sets.
struct Advised_Player : VOK_Player {
    using VOK_Player::VOK_Player;
    int sn6 = -1;
    int get_strategic_number(int index) const override { return index == 6 ? sn6 : -1; }
};

struct Unit_World : objects_test::Test_World {
    std::unique_ptr<VOK_Player> make_player(VOK_Civilization* civilization, int number, const char* name,
                                            uint8_t civilization_index) override {
        return std::make_unique<Advised_Player>(this, civilization, number, name, civilization_index, true);
    }
};

// Unit type ids of the fixture, each with the class in its name.
enum : int16_t { worker = 20, soldier = 21, archer = 22, grower = 23, mender = 24, carrier = 25, relic = 26 };

struct Fixture {
    std::unique_ptr<Unit_World> w = std::make_unique<Unit_World>();

    explicit Fixture(int players = 2) {
        world_test::fill_definitions(*w);
        EXPECT_TRUE(w->new_blank_map_game(players, 30, 20, 5, 1));
        for (int i = 0; i < w->get_player_count(); ++i) {
            VOK_Player* p = w->get_player(i);
            p->attributes.assign(200, 0.0f);
            objects_test::give_types(p);
        }
        w->tick_seconds = 0.5f;
        add(worker, 12, 25);
        add(soldier, 11, 40);
        add(archer, 6, 30);
        add(grower, 50, 10);
        add(mender, 11, 20);
        add(carrier, 53, 60);
        add(relic, 3, 10);
        for (int i = 0; i < w->get_player_count(); ++i) {
            auto* s = type(i, soldier);
            s->costs[0] = {0, 60, 1, 0};
            s->costs[1] = {2, 20, 1, 0};
            s->costs[2] = {1, 99, 0, 0}; // not counted
            s->attacks = {{4, 8}};
            s->reload_time = 2.0f;
            s->max_range = 0.0f;
            type(i, worker)->costs[0] = {0, 50, 1, 0};
            type(i, mender)->regenerates = 1;
            type(i, carrier)->garrison_capacity = 10;
            type(i, carrier)->abilities |= 1;
        }
    }

    void add(int16_t id, int16_t object_class, int16_t hp) {
        for (int i = 0; i < w->get_player_count(); ++i) {
            VOK_Player* p = w->get_player(i);
            if (p->master_types.size() <= size_t(id)) p->master_types.resize(size_t(id) + 1);
            auto t = zero_type<MORAK_Master_Combat_Object>(id, 70, hp);
            t->object_class = object_class;
            t->size_x = t->size_y = 0.25f;
            t->speed = 1.0f;
            t->missile_type_id = -1;
            p->master_types[size_t(id)] = std::move(t);
        }
    }
    MORAK_Master_Combat_Object* type(int player, int16_t id) const {
        return static_cast<MORAK_Master_Combat_Object*>(w->get_player(player)->get_master_type(id));
    }
    MORAK_Combat_Object* make(int player, int16_t id, float x = 5.5f, float y = 5.5f) const {
        VOK_Player* p = w->get_player(player);
        return static_cast<MORAK_Combat_Object*>(p->get_master_type(id)->make_object(p, x, y, 0.0f));
    }
    float attr(int player, int index) const { return w->get_player(player)->attributes[size_t(index)]; }
};

TEST(MorakUnit, BirthAndDeathKeepTheOwnersBooks) {
    Fixture f;
    MORAK_Combat_Object* s = f.make(1, soldier);
    MORAK_Combat_Object* v = f.make(1, worker);
    EXPECT_EQ(f.attr(1, 40), 1.0f);
    EXPECT_EQ(f.attr(1, 37), 1.0f);
    // Counting cost entries only: 60 + 20 for the soldier, 50 for the worker.
    EXPECT_EQ(f.attr(1, 98), 130.0f);
    EXPECT_EQ(f.attr(1, 164), 130.0f);
    s->set_state(3);
    EXPECT_EQ(f.attr(1, 98), 50.0f);
    EXPECT_EQ(f.attr(1, 164), 50.0f);
    // A dying unit leaves the soldier count at once, while its body stays.
    EXPECT_EQ(f.attr(1, 40), 0.0f);
    EXPECT_EQ(f.attr(1, 37), 1.0f);
    // Taken back never below 0.
    f.w->get_player(1)->attributes[98] = 10.0f;
    v->set_state(3);
    EXPECT_EQ(f.attr(1, 98), 0.0f);
    EXPECT_EQ(f.attr(1, 37), 0.0f);
    // A living unit's count goes with it; the dead ones' bodies take nothing more.
    MORAK_Combat_Object* w = f.make(1, worker);
    EXPECT_EQ(f.attr(1, 37), 1.0f);
    delete s;
    delete v;
    EXPECT_EQ(f.attr(1, 40), 0.0f);
    EXPECT_EQ(f.attr(1, 37), 1.0f);
    delete w;
    EXPECT_EQ(f.attr(1, 37), 0.0f);
}

TEST(MorakUnit, KillStatisticsByAttackerAndVictim) {
    Fixture f(5);
    const VOK_Attack_Pair blow[] = {{4, 500}};
    MORAK_Combat_Object* victim = f.make(3, soldier);
    MORAK_Combat_Object* killer = f.make(5, soldier, 6.5f, 5.5f);
    victim->take_damage(1, blow, 1.0f, f.w->get_player(5), killer, 0);
    EXPECT_LT(victim->hit_points, 1.0f);
    struct Row {
        int player, index;
        float value;
    };
    const Row rows[] = {{5, 20, 1},  {5, 71, 1},   {5, 170, 80}, {5, 112, 80}, {3, 154, 1},
                        {3, 140, 1}, {3, 152, 80}, {3, 20, 0},   {5, 154, 0}};
    for (const Row& r : rows)
        EXPECT_EQ(f.attr(r.player, r.index), r.value) << "player " << r.player << " attribute " << r.index;
    // Dead already: no more damage and no second count.
    victim->take_damage(1, blow, 1.0f, f.w->get_player(5), killer, 0);
    EXPECT_EQ(f.attr(5, 20), 1.0f);

    // Without an attacker only the victim's books move; nature's losses count nowhere, but a kill by
    // nature counts for nature.
    MORAK_Combat_Object* lone = f.make(2, soldier);
    lone->take_damage(1, blow, 1.0f, nullptr, nullptr, 0);
    EXPECT_EQ(f.attr(2, 154), 1.0f);
    EXPECT_EQ(f.attr(2, 152), 80.0f);
    MORAK_Combat_Object* wild = f.make(0, soldier);
    wild->take_damage(1, blow, 1.0f, f.w->get_player(1), killer, 0);
    EXPECT_EQ(f.attr(1, 20), 0.0f);
    EXPECT_EQ(f.attr(0, 154), 0.0f);
    MORAK_Combat_Object* prey = f.make(4, soldier);
    prey->take_damage(1, blow, 1.0f, f.w->get_player(0), wild, 0);
    EXPECT_EQ(f.attr(0, 20), 1.0f);
    EXPECT_EQ(f.attr(0, 72), 1.0f);
    EXPECT_EQ(f.attr(4, 154), 1.0f);
    EXPECT_EQ(f.attr(4, 135), 0.0f); // attackers 1 to 8 only
}

TEST(MorakUnit, EveryHitCostsAPointAndTheDyingTakeNothing) {
    Fixture f;
    MORAK_Combat_Object* u = f.make(1, soldier);
    const VOK_Attack_Pair scratch[] = {{4, 1}};
    u->take_damage(1, scratch, 0.3f, f.w->get_player(2), nullptr, 0);
    EXPECT_EQ(u->hit_points, 39.0f);
    u->hit_points = 0.5f;
    u->take_damage(1, scratch, 1.0f, f.w->get_player(2), nullptr, 0);
    EXPECT_EQ(u->hit_points, 0.5f);
}

TEST(MorakUnit, ResourcesLostToAnyKillerButClass58) {
    Fixture f;
    f.add(30, 4, 10);  // a nature animal
    f.add(31, 58, 10); // the class that keeps resources
    const VOK_Attack_Pair blow[] = {{4, 50}};
    for (int16_t killer_type : {int16_t(soldier), int16_t(31)}) {
        MORAK_Combat_Object* animal = f.make(0, 30);
        animal->set_resource(0, 120.0f);
        MORAK_Combat_Object* k = f.make(1, killer_type, 6.5f, 5.5f);
        f.type(1, killer_type)->attacks = {{4, 50}};
        animal->take_damage(1, blow, 1.0f, f.w->get_player(1), k, 0);
        EXPECT_EQ(animal->resource_amount, killer_type == 31 ? 120.0f : 0.0f) << killer_type;
    }
}

TEST(MorakUnit, RegenerationAndGrowth) {
    Fixture f;
    MORAK_Combat_Object* m = f.make(1, mender);
    m->set_state(2);
    m->hit_points = 10.0f;
    f.w->tick_seconds = 0.5f;
    for (int i = 0; i < 4; ++i)
        m->update();
    EXPECT_EQ(m->hit_points, 11.0f);
    f.w->tick_seconds = 30.0f;
    m->update();
    EXPECT_EQ(m->hit_points, 20.0f);

    f.w->get_player(1)->attributes[35] = 3.0f;
    MORAK_Combat_Object* g = f.make(1, grower);
    g->set_state(2);
    g->set_resource(34, 90.0f);
    f.w->tick_seconds = 2.0f;
    g->update();
    EXPECT_EQ(g->resource_amount, 96.0f);
    g->update();
    EXPECT_EQ(g->resource_amount, 100.0f);
    EXPECT_EQ(g->resource_type, 34);
}

TEST(MorakUnit, UnitAiByClass) {
    Fixture f;
    using K = MORAK_Unit_AI_Kind;
    for (int c = 0; c < 100; ++c) {
        const K k = morak_unit_ai_kind(c, false);
        const bool none =
            c == 3 || c == 20 || (c >= 22 && c <= 27) || (c >= 29 && c <= 31) || c == 41 || c == 42;
        EXPECT_EQ(k == K::none, none) << "class " << c;
        if (c == 0 || c > 60) {
            EXPECT_EQ(k, K::fallback) << "class " << c;
        }
    }
    for (int c : {6, 7, 8, 18}) {
        EXPECT_EQ(morak_unit_ai_kind(c, false), K::class6);
        EXPECT_EQ(morak_unit_ai_kind(c, true), K::class9);
    }
    EXPECT_EQ(morak_unit_ai_capacity(21), 5);
    EXPECT_EQ(morak_unit_ai_capacity(28), 5);
    EXPECT_EQ(morak_unit_ai_capacity(11), 10);
    // Made through the type: the class's module, and none for a class that gets none.
    EXPECT_NE(dynamic_cast<MORAK_UnitAIModule_Class11*>(f.make(1, soldier)->get_unit_ai()), nullptr);
    EXPECT_NE(dynamic_cast<MORAK_UnitAIModule_Class12*>(f.make(1, worker)->get_unit_ai()), nullptr);
    EXPECT_EQ(f.make(1, relic)->get_unit_ai(), nullptr);
    f.type(1, archer)->extra_projectile_type_id = 5;
    EXPECT_NE(dynamic_cast<MORAK_UnitAIModule_Class9*>(f.make(1, archer)->get_unit_ai()), nullptr);
}

TEST(MorakUnit, ClassChangeMovesTheCountBetweenCiviliansAndSoldiers) {
    Fixture f;
    MORAK_Combat_Object* u = f.make(1, worker);
    EXPECT_EQ(f.attr(1, 37), 1.0f);
    u->change_master(f.type(1, soldier));
    EXPECT_EQ(f.attr(1, 37), 0.0f);
    EXPECT_EQ(f.attr(1, 40), 1.0f);
}

TEST(MorakUnit, ChangeOfOwnerMovesTheCountAndMakesAPrivateMaster) {
    Fixture f;
    MORAK_Combat_Object* u = f.make(1, soldier);
    u->change_owner(f.w->get_player(2));
    EXPECT_EQ(u->owner, f.w->get_player(2));
    EXPECT_EQ(f.attr(1, 40), 0.0f);
    EXPECT_EQ(f.attr(2, 40), 1.0f);
    EXPECT_TRUE(u->has_private_master_copy());
    EXPECT_NE(u->master, f.type(2, soldier));
    EXPECT_EQ(u->master->id, soldier);
    // A player without the type takes nothing.
    f.w->get_player(1)->master_types[size_t(soldier)].reset();
    u->change_owner(f.w->get_player(1));
    EXPECT_EQ(u->owner, f.w->get_player(2));
    EXPECT_EQ(f.attr(2, 40), 1.0f);
}

TEST(MorakUnit, AClass21UnitThatWouldDieGoesToNatureOnATileItCanLeave) {
    Fixture f;
    f.add(27, 21, 10);
    f.type(1, 27)->size_x = f.type(1, 27)->size_y = 0.4f;
    // Terrain 3 is closed to the type's table: the unit's tile (5, 5) stays open but is walled in.
    VOK_Map* map = f.w->map.get();
    for (int ty = 4; ty <= 6; ++ty)
        for (int tx = 4; tx <= 6; ++tx)
            if (tx != 5 || ty != 5) map->tile_at(tx, ty)->terrain = 3;
    struct Row {
        bool tile_map; // the world holds a tile search map for the unit's table
        float x, y;    // where the unit is put
    };
    // Without a tile search map the placement test alone takes the unit's own tile; with one, the
    // first tile of the next ring it can walk off from, row by row.
    for (Row r : {Row{false, 5.5f, 5.5f}, Row{true, 3.5f, 3.5f}}) {
        if (r.tile_map) f.w->get_passability_maps()->add_map(f.type(1, 27));
        MORAK_Combat_Object* u = f.make(1, 27);
        u->set_state(2);
        u->set_state(3);
        EXPECT_EQ(u->state, 2) << r.tile_map;
        EXPECT_EQ(u->owner, f.w->get_player(0)) << r.tile_map;
        EXPECT_EQ(u->hit_points, 1.0f) << r.tile_map;
        EXPECT_EQ(u->x, r.x) << r.tile_map;
        EXPECT_EQ(u->y, r.y) << r.tile_map;
    }
    // Once the game has ended it dies as any unit.
    f.w->game_state = 1;
    MORAK_Combat_Object* u = f.make(1, 27);
    u->set_state(2);
    u->set_state(3);
    EXPECT_EQ(u->state, 3);
    EXPECT_EQ(u->owner, f.w->get_player(1));
}

TEST(MorakUnit, ANewSpriteTakesTheIdleOverlayOffAndKeepsTheFacet) {
    Fixture f;
    VOK_Sprite* overlay = f.w->sprites->get(1);
    ASSERT_NE(overlay, nullptr);
    f.type(1, soldier)->work_overlay_mode = 2;
    f.type(1, soldier)->work_overlay_sprite_id = 1;
    VOK_Sprite walk(40), fight(41);
    walk.angle_count = fight.angle_count = 8;
    walk.frames_per_angle = fight.frames_per_angle = 1;
    MORAK_Combat_Object* u = f.make(1, soldier);
    ASSERT_NE(u->get_sprite_instances(), nullptr);
    u->set_sprite(&walk);
    u->set_angle(0.7853982f); // facet 0 by the angle
    u->facet = 3;
    auto show_overlay = [&] {
        u->add_overlay(overlay, 60);
        u->idle_overlay_shown = 1;
    };
    show_overlay();
    // The same sprite again, or none with no standing sprite to fall back on while it shows none:
    // nothing changes.
    u->set_sprite(&walk);
    EXPECT_TRUE(u->get_sprite_instances()->contains(overlay));
    EXPECT_EQ(u->idle_overlay_shown, 1);
    EXPECT_EQ(u->facet, 3);
    u->set_sprite(&fight);
    EXPECT_EQ(u->sprite, &fight);
    EXPECT_FALSE(u->get_sprite_instances()->contains(overlay));
    EXPECT_EQ(u->idle_overlay_shown, 0);
    EXPECT_EQ(u->facet, 3);
    EXPECT_TRUE(u->get_sprite_instances()->contains(&fight));
    EXPECT_FALSE(u->get_sprite_instances()->contains(&walk));
    u->get_sprite_instances()->clear(); // the local sprites go before the unit
    u->sprite = nullptr;
}

TEST(MorakUnit, ContainerCapacityFollowsStrategicNumberSix) {
    Fixture f;
    f.add(32, 1, 100); // a class-1 holder
    for (int i = 0; i < f.w->get_player_count(); ++i)
        f.type(i, 32)->garrison_capacity = 10;
    MORAK_Combat_Object* h = f.make(1, 32);
    auto* p = static_cast<Advised_Player*>(f.w->get_player(1));
    struct Row {
        int sn, fits;
    };
    for (Row r : {Row{-1, 10}, Row{50, 5}, Row{0, 0}, Row{100, 10}, Row{101, 10}}) {
        p->sn6 = r.sn;
        int fits = 0;
        for (h->contents_load = 0; h->can_hold(nullptr); ++h->contents_load)
            ++fits;
        EXPECT_EQ(fits, r.fits) << "strategic number " << r.sn;
    }
    h->contents_load = 0;
}

TEST(MorakUnit, ContentsCountTheirLoadAndLendProjectiles) {
    Fixture f;
    f.type(1, carrier)->reload_time = 2.0f;
    f.type(1, carrier)->max_range = 5.0f;
    f.type(1, carrier)->attacks = {{3, 4}};
    f.type(1, carrier)->extra_projectile_base = 1.0f;
    f.type(1, archer)->reload_time = 2.0f;
    f.type(1, archer)->max_range = 5.0f;
    f.type(1, archer)->attacks = {{3, 2}};
    MORAK_Combat_Object* boat = f.make(1, carrier);
    EXPECT_EQ(boat->projectile_count, 1.0f);
    MORAK_Combat_Object* a = f.make(1, archer);
    MORAK_Combat_Object* b = f.make(1, archer);
    a->enter(boat, 1);
    b->enter(boat, 1);
    // Each archer lends (2 / 2) / (4 / 2) of a projectile.
    EXPECT_EQ(boat->projectile_count, 2.0f);
    EXPECT_EQ(boat->get_contents_count(), 2);
    // A loaded holder counts its own load inside another.
    MORAK_Combat_Object* big = f.make(1, carrier, 8.5f, 8.5f);
    boat->enter(big, 1);
    EXPECT_EQ(big->contents_load, 2);
    EXPECT_EQ(big->get_contents_count(), 3);
    boat->leave_container();
    EXPECT_EQ(big->contents_load, 0);
    a->leave_container();
    EXPECT_EQ(boat->projectile_count, 1.5f);
    b->leave_container();
    EXPECT_EQ(boat->projectile_count, 1.0f);
    // The contents keep the order of their ids whatever the order they went in and left: a saved game
    // keeps no order of its own for them, and the unloading follows it.
    MORAK_Combat_Object* c = f.make(1, archer);
    c->enter(boat, 1);
    b->enter(boat, 1);
    a->enter(boat, 1);
    ASSERT_EQ(boat->get_contents_count(), 3);
    EXPECT_EQ(boat->content_at(0), a);
    EXPECT_EQ(boat->content_at(1), b);
    EXPECT_EQ(boat->content_at(2), c);
    b->leave_container();
    EXPECT_EQ(boat->content_at(0), a);
    EXPECT_EQ(boat->content_at(1), c);
}

// The saved record: engine record, then 61 bytes without a private master or unit AI.
std::vector<uint8_t> record_of(const VOK_Static_Object& o) {
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    o.save(out);
    return bw.data();
}

TEST(MorakUnit, SavedRecordRoundTripsAndRefusesBadInput) {
    Fixture f;
    MORAK_Combat_Object* plain = f.make(1, relic);
    plain->remembered_x = 3.25f;
    plain->regeneration_time = 1.5f;
    plain->freeze_count = 2;
    const std::vector<uint8_t> rec = record_of(*plain);
    MORAK_Combat_Object* with_ai = f.make(1, soldier);
    with_ai->make_private_master();
    const std::vector<uint8_t> rec_ai = record_of(*with_ai);
    MORAK_Combat_Object* copied = f.make(1, relic);
    copied->make_private_master();
    const std::vector<uint8_t> rec_pm = record_of(*copied);

    // Read back in a second world of the same types (the first holds the ids).
    Fixture g;
    auto load = [&](const std::vector<uint8_t>& bytes, std::unique_ptr<MORAK_Combat_Object>* out) {
        // The list reads the type code before the record.
        if (bytes.empty() || bytes[0] != 70) return false;
        Byte_Reader r(bytes.data() + 1, bytes.size() - 1);
        VOK_Memory_In in(r);
        auto o = std::make_unique<MORAK_Combat_Object>(g.w.get());
        const int ok = o->load(in, g.w.get());
        const bool clean = ok && !in.failed() && in.remaining() == 0;
        if (out && !clean) ADD_FAILURE() << ok << " " << in.message() << " left " << in.remaining();
        o->owner = nullptr; // never entered the lists
        if (out) *out = std::move(o);
        return clean;
    };
    std::unique_ptr<MORAK_Combat_Object> back;
    ASSERT_TRUE(load(rec, &back));
    EXPECT_EQ(back->remembered_x, 3.25f);
    EXPECT_EQ(back->regeneration_time, 1.5f);
    EXPECT_EQ(back->freeze_count, 2);
    EXPECT_EQ(back->get_unit_ai(), nullptr);
    back->owner = g.w->get_player(1);
    EXPECT_EQ(record_of(*back), rec);
    back->owner = nullptr;
    std::unique_ptr<MORAK_Combat_Object> back_ai;
    ASSERT_TRUE(load(rec_ai, &back_ai));
    ASSERT_NE(back_ai->get_unit_ai(), nullptr);
    EXPECT_TRUE(back_ai->has_private_master_copy());
    back_ai->owner = g.w->get_player(1);
    EXPECT_EQ(record_of(*back_ai), rec_ai);
    back_ai->owner = nullptr;

    // Offsets from the end of the plain record (61 bytes of the game part).
    const size_t part = rec.size() - MORAK_Combat_Object::min_record_size;
    const size_t ai_flag_at = part + 3 + 12 + 2 + 4 + 4 + 1;
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint8_t nan_bytes[4];
    std::memcpy(nan_bytes, &nan, 4);
    const Case cases[] = {
        {"idle overlay flag 2", part + 1, {2}},
        {"private master flag 2", part + 2, {2}},
        {"unit AI flag 2", ai_flag_at, {2, 0, 0, 0}},
        {"a unit AI record for a class that takes none", ai_flag_at, {1, 0, 0, 0}},
        {"remembered x not finite",
         rec.size() - 26,
         {nan_bytes[0], nan_bytes[1], nan_bytes[2], nan_bytes[3]}},
        {"regeneration time not finite",
         rec.size() - 6,
         {nan_bytes[0], nan_bytes[1], nan_bytes[2], nan_bytes[3]}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = rec;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + long(c.at));
        EXPECT_FALSE(load(bad, nullptr)) << c.what;
    }
    // A private master of another code, of another id than the unit's or of one the owner lacks.
    ASSERT_TRUE(load(rec_pm, nullptr));
    const size_t master_at = part + 3;
    ASSERT_EQ(rec_pm[master_at], 70);
    for (auto [at, value] : {std::pair<size_t, uint8_t>{0, 60}, {0, 10}, {3, carrier}, {3, 199}}) {
        std::vector<uint8_t> bad = rec_pm;
        bad[master_at + at] = value;
        EXPECT_FALSE(load(bad, nullptr)) << at << " " << int(value);
    }
    for (size_t cut = 1; cut < rec.size(); ++cut)
        EXPECT_FALSE(load(std::vector<uint8_t>(rec.begin(), rec.begin() + long(cut)), nullptr)) << cut;
}

} // namespace morak_objects_tests

namespace morak_objects_tests {

// With TARNHOLT_UNIT_RECORDS set to a folder, saved units for tools/tests/unit_record_checks.py:
// NAME.bin the record as the list writes it (type code first) and NAME.at the offset of the game part
// (the engine record's length) with the values the game part holds. The unit type is id 14, a class-11
// soldier, as the fuzz world has it.
TEST(MorakUnit, RecordsForTheOutsideReader) {
    // Without the folder the records are made and checked for their size only.
    const char* folder = std::getenv("TARNHOLT_UNIT_RECORDS");
    Fixture f;
    f.add(14, 11, 40);
    auto write = [&](const char* name, const MORAK_Combat_Object& u) {
        Byte_Writer engine;
        VOK_Memory_Out eo(engine);
        u.VOK_Combat_Object::save(eo);
        const std::vector<uint8_t> rec = record_of(u);
        EXPECT_GE(rec.size(), engine.size() + MORAK_Combat_Object::min_record_size) << name;
        if (!folder) return;
        const std::string base = std::string(folder) + "/" + name;
        FILE* b = std::fopen((base + ".bin").c_str(), "wb");
        ASSERT_TRUE(b);
        std::fwrite(rec.data(), 1, rec.size(), b);
        std::fclose(b);
        FILE* t = std::fopen((base + ".at").c_str(), "w");
        ASSERT_TRUE(t);
        std::fprintf(t, "%zu %d %d %d %.9g %.9g %d %.9g %d %d\n", engine.size(), u.owner_attr65_ms,
                     u.freeze_count, u.remembered_target_id, double(u.remembered_x), double(u.remembered_y),
                     u.remembered_activity, double(u.regeneration_time), u.builders_working,
                     u.get_unit_ai() ? 1 : 0);
        std::fclose(t);
    };
    f.w->get_player(1)->attributes[65] = 1.2345f;
    MORAK_Combat_Object* plain = f.make(1, relic);
    plain->remembered_target_id = 77;
    plain->remembered_x = 3.25f;
    plain->remembered_y = 4.5f;
    plain->remembered_activity = 613;
    plain->regeneration_time = 1.5f;
    plain->freeze_count = 2;
    plain->builders_working = 3;
    write("plain", *plain);
    MORAK_Combat_Object* ai = f.make(1, 14, 6.5f, 5.5f);
    ai->regeneration_time = 0.25f;
    write("ai", *ai);
    MORAK_Combat_Object* copy = f.make(1, 14, 7.5f, 5.5f);
    ASSERT_EQ(copy->make_private_master(), 1);
    write("private", *copy);
    MORAK_Combat_Object* holder = f.make(1, carrier, 8.5f, 5.5f);
    MORAK_Combat_Object* rider = f.make(1, 14, 9.5f, 5.5f);
    rider->enter(holder, 1);
    write("holder", *holder);
    // A game unit's action list with game actions on a target and a point, for the action list's
    // fuzz seeds.
    if (folder) {
        VOK_Action_List* list = ai->get_action_list();
        ASSERT_TRUE(list);
        list->append(std::make_unique<MORAK_Action>(ai, 110, nullptr, plain, -1.0f, -1.0f, -1.0f));
        list->append(std::make_unique<MORAK_Action>(ai, 121, nullptr, nullptr, 2.5f, 3.5f, 0.0f));
        list->append(std::make_unique<MORAK_Action>(ai, 149, nullptr, holder, -1.0f, -1.0f, -1.0f));
        Byte_Writer bw;
        VOK_Memory_Out out(bw);
        list->save(out);
        FILE* l = std::fopen((std::string(folder) + "/list.bin").c_str(), "wb");
        ASSERT_TRUE(l);
        std::fwrite(bw.data().data(), 1, bw.size(), l);
        std::fclose(l);
    }
}

} // namespace morak_objects_tests
