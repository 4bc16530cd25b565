#include "Engine/objects/static_object.h"

#include "Engine/foundation/random.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/objects/animated_object.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/objects_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

using objects_test::make;
using objects_test::small_world;

namespace {

bool in_list(const VOK_Object_List* l, const VOK_Static_Object* o) {
    for (auto* e : l->entries)
        if (e == o) return true;
    return false;
}

// Every player's list slots point at their own entries (or are -1).
void expect_slots_consistent(VOK_Game_World& w) {
    for (int i = 0; i < w.get_player_count(); ++i) {
        VOK_Player* p = w.get_player(i);
        for (VOK_Object_List* l : {p->objects.get(), p->dormant_objects.get(), p->late_pass_objects.get()})
            for (int32_t k = 0; k < l->count(); ++k) {
                const int32_t s = l->entries[static_cast<size_t>(k)]->get_list_slot();
                EXPECT_TRUE(s == -1 || s == k) << "player " << i << " entry " << k << " slot " << s;
            }
    }
}

} // namespace

TEST(StaticObject, SetUpRestsLivingObjectsAndPlacesThemOnTheirTile) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Player* p = w->get_player(1);
    VOK_Static_Object* rock = make(*w, 1, 0, 3.5f, 4.25f);
    EXPECT_EQ(rock->state, 2);
    EXPECT_EQ(rock->resting, 1);
    EXPECT_TRUE(in_list(p->dormant_objects.get(), rock));
    EXPECT_EQ(w->get_object(rock->id), rock);
    EXPECT_EQ(rock->get_tile(), w->map->tile_at(3, 4));
    EXPECT_EQ(rock->get_color(), p->culture);

    // No hit points: awake, and the first update starts dying.
    VOK_Static_Object* carcass = make(*w, 1, 3, 5.0f, 5.0f);
    EXPECT_EQ(carcass->resting, 0);
    EXPECT_TRUE(in_list(p->objects.get(), carcass));
    EXPECT_EQ(carcass->resource_type, 0);
    EXPECT_EQ(carcass->resource_amount, 50.0f);
    EXPECT_EQ(carcass->update(), 0);
    EXPECT_EQ(carcass->state, 3);

    // Positions clamp to the map; NaN goes to 0.
    rock->set_position(30.0f, -4.0f, 0.0f);
    EXPECT_FLOAT_EQ(rock->x, 30.0f - 0.001f);
    EXPECT_EQ(rock->y, 0.0f);
    EXPECT_EQ(rock->get_tile(), w->map->tile_at(29, 0));
    rock->set_position(std::numeric_limits<float>::quiet_NaN(), 7.5f, 0.0f);
    EXPECT_EQ(rock->x, 0.0f);
    EXPECT_EQ(rock->get_tile(), w->map->tile_at(0, 7));
    EXPECT_EQ(w->map->tile_at(29, 0)->object_count, 0);
}

TEST(StaticObject, CorpseDecaysThenLeavesItsDeadTypeAndGoes) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Player* p = w->get_player(1);
    VOK_Static_Object* carcass = make(*w, 1, 3, 5.0f, 5.0f);
    carcass->update(); // starts dying
    ASSERT_EQ(carcass->state, 3);
    // 50 food at 2 per second: 25 s of game time at 0.5 s per tick.
    for (int tick = 0; tick < 50; ++tick) {
        EXPECT_EQ(carcass->update(), 0);
        EXPECT_EQ(carcass->state, 3) << tick;
    }
    EXPECT_EQ(carcass->resource_amount, 0.0f);
    const int before = p->dormant_objects->count() + p->objects->count();
    EXPECT_EQ(carcass->update(), 0);
    EXPECT_EQ(carcass->state, 7);
    EXPECT_EQ(p->dormant_objects->count() + p->objects->count(), before + 1); // the bones
    EXPECT_EQ(carcass->update(), 0);
    EXPECT_EQ(carcass->state, 8);
    EXPECT_EQ(carcass->update(), 1);

    // kill makes no dead object.
    VOK_Static_Object* other = make(*w, 1, 3, 6.0f, 6.0f);
    const int count = p->dormant_objects->count() + p->objects->count();
    other->kill();
    EXPECT_EQ(other->state, 7);
    EXPECT_EQ(p->dormant_objects->count() + p->objects->count(), count);
}

TEST(StaticObject, StateRulesShieldAndHitPoints) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Static_Object* rock = make(*w, 1, 0, 3.0f, 3.0f);
    rock->set_state(0);
    EXPECT_EQ(rock->state, 0);
    rock->set_state(3);
    rock->set_state(2); // never back
    EXPECT_EQ(rock->state, 3);

    VOK_Static_Object* r2 = make(*w, 1, 0, 4.0f, 3.0f);
    r2->shield_points = 4.0f;
    const VOK_Attack_Pair hit{0, 4};
    r2->take_damage(1, &hit, 1.0f, nullptr, nullptr, 0);
    EXPECT_EQ(r2->shield_points, 0.0f);
    EXPECT_EQ(r2->hit_points, 10.0f);
    r2->take_damage(1, &hit, 2.0f, nullptr, nullptr, 0);
    EXPECT_EQ(r2->hit_points, 2.0f);
    EXPECT_FALSE(r2->add_hit_points(-50.0f));
    EXPECT_EQ(r2->hit_points, 1.0f); // never kills
    EXPECT_TRUE(r2->add_hit_points(100.0f));
    EXPECT_EQ(r2->hit_points, 10.0f);
    r2->take_damage(1, &hit, 5.0f, nullptr, nullptr, 0);
    EXPECT_EQ(r2->hit_points, 0.0f);
    EXPECT_EQ(r2->resting, 0); // woken

    // A maximum of 0 gives a ratio of 0, not a division by zero.
    VOK_Static_Object* carcass = make(*w, 1, 3, 5.0f, 5.0f);
    EXPECT_EQ(carcass->hit_point_ratio(), 0.0f);
    // No sprite: turning facets does nothing.
    carcass->rotate_facets(3);
    EXPECT_EQ(carcass->facet, 0);
}

TEST(StaticObject, ContainersHoldTheirContentsOffTheMap) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Static_Object* house = make(*w, 1, 0, 10.5f, 10.5f);
    VOK_Static_Object* a = make(*w, 1, 2, 3.5f, 3.5f);
    VOK_Static_Object* b = make(*w, 1, 2, 4.5f, 3.5f);
    EXPECT_FALSE(house->can_hold(nullptr)); // no garrison capacity
    a->enter(house, 0);
    EXPECT_EQ(a->get_container(), nullptr);
    a->enter(house, 1);
    b->enter(house, 1);
    EXPECT_EQ(a->get_container(), house);
    EXPECT_EQ(a->get_tile(), nullptr);
    EXPECT_EQ(a->x, 10.5f);
    EXPECT_EQ(house->get_contents_count(), 2);
    EXPECT_EQ(w->map->tile_at(3, 3)->object_count, 0);
    EXPECT_EQ(a->set_position(1.0f, 1.0f, 0.0f), 0.0f); // does not move inside
    EXPECT_EQ(a->x, 10.5f);
    // The container's end ends what it holds.
    house->kill();
    a->update();
    EXPECT_EQ(a->state, 7);
    a->leave_container();
    EXPECT_EQ(house->get_contents_count(), 1);
    delete house; // b leaves with it
    EXPECT_EQ(b->get_container(), nullptr);
}

// A rest request waits for the next update; meanwhile the object is still in the updated list, and
// every operation that moves it between lists must look there.
TEST(StaticObject, RestPendingObjectsAreFoundInTheUpdatedList) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Player* p1 = w->get_player(1);
    VOK_Player* p2 = w->get_player(2);
    struct Step {
        const char* name;
        void (*act)(VOK_Static_Object*, VOK_Player*);
    };
    const Step steps[] = {
        {"reassign_id", [](VOK_Static_Object* o, VOK_Player*) { o->reassign_id(); }},
        {"change_owner", [](VOK_Static_Object* o, VOK_Player* to) { o->change_owner(to); }},
        {"delete", [](VOK_Static_Object* o, VOK_Player*) { delete o; }},
    };
    for (const Step& s : steps) {
        VOK_Static_Object* o = make(*w, 1, 0, 8.5f, 8.5f);
        o->set_resting(0);
        ASSERT_TRUE(in_list(p1->objects.get(), o));
        o->set_resting(1);
        EXPECT_EQ(o->rest_pending, 1);
        const int updated = p1->objects->count();
        const int resting = p1->dormant_objects->count();
        s.act(o, p2);
        if (std::string(s.name) == "delete") {
            EXPECT_EQ(p1->objects->count(), updated - 1) << s.name;
            EXPECT_EQ(p1->dormant_objects->count(), resting) << s.name;
            continue;
        }
        VOK_Player* owner = o->owner;
        EXPECT_TRUE(in_list(owner->objects.get(), o)) << s.name;
        EXPECT_FALSE(in_list(owner->dormant_objects.get(), o)) << s.name;
        EXPECT_FALSE(in_list(p1 == owner ? p2->objects.get() : p1->objects.get(), o)) << s.name;
        EXPECT_EQ(w->get_object(o->id), o) << s.name;
        o->update(); // the pending rest moves it now
        EXPECT_TRUE(in_list(owner->dormant_objects.get(), o)) << s.name;
        EXPECT_FALSE(in_list(owner->objects.get(), o)) << s.name;
        expect_slots_consistent(*w);
    }
}

TEST(StaticObject, TemporaryObjectsArePooledAndKeepTheirIds) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Player* p = w->get_player(1);
    for (int type : {1, 5}) {
        VOK_Static_Object* o = make(*w, 1, type, 2.5f, 2.5f);
        const int32_t id = o->id;
        EXPECT_LE(id, -2);
        o->kill();
        o->update(); // 7 -> 8
        ASSERT_EQ(o->update(), 2);
        o->remove_from_game();
        EXPECT_EQ(o->owner, nullptr);
        EXPECT_EQ(o->get_tile(), nullptr);
        EXPECT_EQ(w->get_object(id), nullptr);
        EXPECT_FALSE(in_list(p->objects.get(), o));
        VOK_Static_Object* again = make(*w, 2, type, 6.5f, 7.5f);
        EXPECT_EQ(again, o);
        EXPECT_EQ(again->id, id);
        EXPECT_EQ(again->state, 2);
        EXPECT_EQ(again->owner, w->get_player(2));
        EXPECT_EQ(w->get_object(id), again);
        EXPECT_EQ(again->get_tile(), w->map->tile_at(6, 7));
        if (type == 5) {
            auto* a = static_cast<VOK_Animated_Object*>(again);
            EXPECT_EQ(a->speed, 0.0f);
            EXPECT_EQ(a->resting, 0);
            EXPECT_NE(a->get_sprite_instances(), nullptr); // the emptied list is kept
        }
    }
}

// A pooled object's next life starts from the same fields as a new object's: nothing of the
// previous life (selection, hot groups, annex, zone cache, ids, shield) carries over.
TEST(StaticObject, RecycledObjectStartsItsLifeLikeANewOne) {
    auto w = small_world();
    ASSERT_TRUE(w);
    for (int type : {1, 5}) {
        VOK_Static_Object* o = make(*w, 1, type, 2.5f, 2.5f);
        VOK_Static_Object* building = make(*w, 1, 0, 9.5f, 9.5f);
        o->selection_flags = 9;
        o->group_mask = 0x0204;
        o->annex_parent = building;
        o->zone_map_index = 3;
        o->pending_container = 7;
        o->color = 6;
        o->shield_points = 4.0f;
        o->shield_timer = 2.0f;
        o->damage_percent = 50;
        o->countdown = 3;
        o->ai_pending = 1;
        o->add_to_id_list(12);
        o->kill();
        o->update();
        ASSERT_EQ(o->update(), 2);
        o->remove_from_game();
        VOK_Static_Object* again = make(*w, 2, type, 6.5f, 7.5f);
        ASSERT_EQ(again, o);
        VOK_Static_Object* fresh = make(*w, 2, type, 6.5f, 7.5f);
        ASSERT_NE(fresh, again);
        const struct {
            const char* field;
            double recycled, made;
        } fields[] = {
            {"selection_flags", double(again->selection_flags), double(fresh->selection_flags)},
            {"group_mask", double(again->group_mask), double(fresh->group_mask)},
            {"annex_parent", again->annex_parent ? 1.0 : 0.0, fresh->annex_parent ? 1.0 : 0.0},
            {"zone_map_index", double(again->zone_map_index), double(fresh->zone_map_index)},
            {"pending_container", double(again->pending_container), double(fresh->pending_container)},
            {"color", double(again->color), double(fresh->color)},
            {"shield_points", double(again->shield_points), double(fresh->shield_points)},
            {"shield_timer", double(again->shield_timer), double(fresh->shield_timer)},
            {"damage_percent", double(again->damage_percent), double(fresh->damage_percent)},
            {"countdown", double(again->countdown), double(fresh->countdown)},
            {"ai_pending", double(again->ai_pending), double(fresh->ai_pending)},
            {"group ids", double(again->get_group_ids().size()), double(fresh->get_group_ids().size())},
            {"formation_id", double(again->formation_id), double(fresh->formation_id)},
            {"state", double(again->state), double(fresh->state)},
            {"hit_points", double(again->hit_points), double(fresh->hit_points)},
            {"select_flags", double(again->select_flags), double(fresh->select_flags)},
        };
        for (const auto& f : fields)
            EXPECT_EQ(f.recycled, f.made) << "type " << type << ": " << f.field;
        expect_slots_consistent(*w);
    }
}

TEST(StaticObject, GroupIdsGrowAndMembershipSets) {
    VOK_Static_Object o(nullptr, nullptr, 0, 0, 0, 0);
    for (int i = 0; i < 60; ++i)
        o.add_to_id_list(i);
    EXPECT_EQ(o.get_group_ids().size(), 60u);
    EXPECT_EQ(o.get_group_ids().capacity(), 96u); // 24, 48, 96
    EXPECT_EQ(o.get_group_ids()[59], 59);
    o.clear_id_list();
    EXPECT_TRUE(o.get_group_ids().empty());

    auto t = objects_test::zero_type<VOK_Master_Static_Object>(800, 10, 1);
    VOK_Static_Object typed(t.get(), nullptr, 0, 0, 0, 0);
    struct Case {
        int16_t cls;
        bool military, civilian, lifted;
    };
    for (const Case c :
         {Case{11, true, false, false}, Case{12, false, true, false}, Case{43, true, false, true},
          Case{60, false, false, false}, Case{64, true, false, true}}) {
        t->object_class = c.cls;
        EXPECT_EQ(typed.is_military_class(), c.military) << c.cls;
        EXPECT_EQ(typed.is_civilian_class(), c.civilian) << c.cls;
        EXPECT_EQ(typed.is_lifted_class(), c.lifted) << c.cls;
    }
    EXPECT_TRUE(typed.is_type_set_5());
    EXPECT_FALSE(typed.is_type_set_6());
    EXPECT_EQ(VOK_Static_Object::player_bit(9), 512);
    EXPECT_EQ(VOK_Static_Object::player_bit(10), 0);
}

TEST(AnimatedObject, DiesWithoutADyingSpriteStraightToTheCorpse) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Static_Object* deer = make(*w, 1, 2, 4.5f, 4.5f);
    EXPECT_EQ(deer->type_code, 20);
    EXPECT_EQ(deer->resting, 0);
    EXPECT_TRUE(in_list(w->get_player(1)->objects.get(), deer));
    deer->start_dying();
    deer->update();
    EXPECT_EQ(deer->state, 5);
    // No resource: the next update ends it (no decay stage, no dead type).
    deer->update();
    EXPECT_EQ(deer->state, 7);
}

// Contents come out beside their container where the placement test and the object itself agree.
TEST(StaticObject, EjectedContentsFindFreeSpots) {
    struct Stander : VOK_Static_Object {
        using VOK_Static_Object::VOK_Static_Object;
        int answer = 1;
        int can_stand_at(float, float) override { return answer; }
    };
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Player* p = w->get_player(1);
    p->visible_map->explore_all();
    VOK_Static_Object* house = make(*w, 1, 0, 10.5f, 10.5f);
    const uint8_t placing =
        p->get_master_type(2)->can_place(p, 12.5f, 10.5f, nullptr, 1, 1, 1, 0, 1, 1, nullptr, 0);
    ASSERT_EQ(placing, 0);
    auto* a = new Stander(p->get_master_type(2), p, 3.5f, 3.5f, 0.0f, 1);
    auto* b = new Stander(p->get_master_type(2), p, 4.5f, 3.5f, 0.0f, 1);
    a->enter(house, 1);
    b->enter(house, 1);
    b->answer = 0; // b never finds ground it can stand on: it stays, and a (before it) with it
    EXPECT_EQ(house->eject_contents(-1), 0);
    EXPECT_EQ(house->get_contents_count(), 2);
    b->answer = 1;
    const uint32_t seed = VOK_Random::get_state();
    EXPECT_EQ(house->eject_contents(-1), 2);
    EXPECT_NE(VOK_Random::get_state(), seed);
    EXPECT_EQ(house->get_contents_count(), 0);
    for (VOK_Static_Object* o : {static_cast<VOK_Static_Object*>(a), static_cast<VOK_Static_Object*>(b)}) {
        EXPECT_EQ(o->get_container(), nullptr);
        EXPECT_NE(o->get_tile(), nullptr);
        EXPECT_GT(o->distance_to_point(10.5f, 10.5f), 0.0f);
        EXPECT_LT(o->distance_to_point(10.5f, 10.5f), 6.0f);
    }
}

TEST(StaticObject, ChangeOwnerMovesListsHitPointsAndColour) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Player* nature = w->get_player(0);
    VOK_Player* p1 = w->get_player(1);
    VOK_Player* p2 = w->get_player(2);
    VOK_Static_Object* deer = make(*w, 0, 2, 5.5f, 5.5f);
    deer->hit_points = 5.0f;
    deer->change_owner(p1); // from nature, a type of no civilization: the new owner's colour
    EXPECT_EQ(deer->owner, p1);
    EXPECT_EQ(deer->master, p1->get_master_type(2));
    EXPECT_EQ(deer->get_color(), p1->culture);
    EXPECT_EQ(deer->color, p1->culture);
    EXPECT_FLOAT_EQ(deer->hit_points, 5.0f);
    EXPECT_TRUE(std::find(p1->objects->entries.begin(), p1->objects->entries.end(), deer) !=
                p1->objects->entries.end());
    EXPECT_TRUE(std::find(nature->objects->entries.begin(), nature->objects->entries.end(), deer) ==
                nature->objects->entries.end());
    const int32_t kept = deer->color;
    deer->change_owner(p2); // between players it keeps its colour
    EXPECT_EQ(deer->color, kept);
    // A player without the type is ignored.
    p1->master_types.resize(2);
    deer->change_owner(p1);
    EXPECT_EQ(deer->owner, p2);
    expect_slots_consistent(*w);
}

namespace {
// Records the hooks the higher levels fill in.
struct Hook_Probe : VOK_Static_Object {
    using VOK_Static_Object::VOK_Static_Object;
    std::vector<std::array<int32_t, 6>> notes;
    int stops = 0;
    void notify(int32_t from, int32_t to, int32_t message, int32_t a, int32_t b, int32_t c) override {
        notes.push_back({from, to, message, a, b, c});
    }
    void stop_and_clear_moves() override { ++stops; }
};
} // namespace

// A new owner is told to the object as message 523; a unit that goes into a container leaves its
// formation and stops; a formation forgets a unit that is deleted; the sight table follows the
// master's line of sight.
TEST(StaticObject, OwnerMessageFormationsAndSightTable) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Player* p1 = w->get_player(1);
    VOK_Player* p2 = w->get_player(2);
    auto* probe = new Hook_Probe(p1->get_master_type(2), p1, 4.5f, 4.5f, 0.0f, 1);
    probe->change_owner(p2);
    ASSERT_EQ(probe->notes.size(), 1u);
    EXPECT_EQ(probe->notes[0], (std::array<int32_t, 6>{probe->id, probe->id, 523, 2, 0, 0}));

    VOK_Formation* f = w->create_formation(1);
    auto* other = new Hook_Probe(p2->get_master_type(2), p2, 6.5f, 4.5f, 0.0f, 1);
    f->members = {probe->id, other->id};
    probe->formation_id = other->formation_id = f->id;
    VOK_Static_Object* house = make(*w, 2, 0, 10.5f, 10.5f);
    probe->enter(house, 1);
    EXPECT_EQ(probe->formation_id, -1);
    EXPECT_EQ(probe->stops, 1);
    EXPECT_EQ(f->members, std::vector<int32_t>{other->id});
    const int32_t other_id = other->id;
    delete other;
    EXPECT_TRUE(f->members.empty()) << other_id;
    // A unit naming a formation it is not a member of keeps the id and does not stop twice.
    probe->leave_container();
    probe->formation_id = f->id;
    probe->enter(house, 1);
    EXPECT_EQ(probe->formation_id, f->id);
    EXPECT_EQ(probe->stops, 2);

    for (float sight : {0.0f, 3.7f}) {
        p2->get_master_type(2)->line_of_sight = sight;
        int rows = -1, expected = -2;
        const VOK_Sight_Row* table =
            VOK_Player_Visible_Map::get_sight_table(static_cast<int>(sight), 0, &expected);
        EXPECT_EQ(probe->get_sight_table(&rows), table) << sight;
        EXPECT_EQ(rows, expected) << sight;
    }
}

// Only an object on a tile sees: one that changes owner inside a container takes no sight from its
// old owner (it gave it up on entering) and gives none to its new one until it is put down.
TEST(StaticObject, OwnerChangeInsideAContainerMovesNoSight) {
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Player* p1 = w->get_player(1);
    VOK_Player* p2 = w->get_player(2);
    p1->get_master_type(2)->line_of_sight = 2.0f;
    p2->get_master_type(2)->line_of_sight = 2.0f;
    VOK_Static_Object* unit = make(*w, 1, 2, 4.5f, 4.5f);
    unit->set_state(2);
    unit->set_position(5.5f, 4.5f, 0.0f);
    ASSERT_EQ(p1->visible_map->cell(5, 4), 1);
    ASSERT_EQ(p2->visible_map->cell(5, 4), 255);
    VOK_Static_Object* house = make(*w, 1, 0, 10.5f, 10.5f);
    unit->enter(house, 1);
    EXPECT_EQ(p1->visible_map->cell(5, 4), 0);
    unit->change_owner(p2);
    EXPECT_EQ(unit->owner, p2);
    EXPECT_EQ(p1->visible_map->cell(5, 4), 0);
    EXPECT_EQ(p2->visible_map->cell(5, 4), 255);
    unit->leave_container();
    unit->set_position(5.5f, 4.5f, 0.0f);
    EXPECT_EQ(p2->visible_map->cell(5, 4), 1);
    EXPECT_EQ(p1->visible_map->cell(5, 4), 0);
    // On a tile the sight moves with the owner.
    unit->change_owner(p1);
    EXPECT_EQ(p1->visible_map->cell(5, 4), 1);
    EXPECT_EQ(p2->visible_map->cell(5, 4), 0);
}

// Attributes, timers and shields a data file or a saved game can carry: each update ends, and the
// shield stays within 0 and the maximum while charging. A step below half an ulp of the timer once
// never moved it.
TEST(StaticObject, ExtremeShieldsFinishTheirUpdate) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        bool covered; // charging; else draining
        float interval, multiplier, drain; // attributes 25, 10, 26
        float timer, shield;
    };
    const Case cases[] = {
        {"charge interval and multiplier 1e-9", true, 1e-9f, 1e-9f, 0.0f, 0.0f, 0.0f},
        {"charge interval 1e-9, full step", true, 1e-9f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"charge interval 1e-30, timer 1e10", true, 1e-30f, 1e-9f, 0.0f, 1e10f, 0.0f},
        {"charge interval NaN", true, nan, 1.0f, 0.0f, 0.0f, 0.0f},
        {"charge interval infinite", true, inf, 1.0f, 0.0f, 5.0f, 0.0f},
        {"charge multiplier infinite", true, 0.5f, inf, 0.0f, 1.0f, 0.0f},
        {"drain 1, timer 1e10, shield 1e30", false, 0.0f, 0.0f, 1.0f, 1e10f, 1e30f},
        {"drain 1e-9, timer 1e10, shield 1e6", false, 0.0f, 0.0f, 1e-9f, 1e10f, 1e6f},
        {"drain infinite", false, 0.0f, 0.0f, inf, 3.0f, 4.0f},
        {"drain NaN", false, 0.0f, 0.0f, nan, 3.0f, 4.0f},
    };
    for (const Case& c : cases) {
        auto w = small_world();
        ASSERT_TRUE(w);
        VOK_Player* p = w->get_player(1);
        p->set_attribute(25, c.interval);
        p->set_attribute(10, c.multiplier);
        p->set_attribute(26, c.drain);
        VOK_Static_Object* rock = make(*w, 1, 0, 3.5f, 3.5f);
        if (c.covered) p->get_master_type(0)->abilities |= 0x40;
        rock->shield_timer = c.timer;
        rock->shield_points = c.shield;
        EXPECT_EQ(rock->update(), 0) << c.what;
        EXPECT_TRUE(std::isfinite(rock->shield_timer)) << c.what;
        EXPECT_GE(rock->shield_points, 0.0f) << c.what;
        if (c.covered) {
            EXPECT_LE(rock->shield_points, 10.0f) << c.what;
        }
    }
    // An ordinary charge keeps its designed steps: 2 points per whole interval, the rest kept.
    auto w = small_world();
    ASSERT_TRUE(w);
    VOK_Player* p = w->get_player(1);
    p->set_attribute(25, 0.2f);
    p->get_master_type(0)->abilities |= 0x40;
    VOK_Static_Object* rock = make(*w, 1, 0, 3.5f, 3.5f);
    rock->update(); // 0.5 s: two steps
    EXPECT_EQ(rock->shield_points, 4.0f);
    EXPECT_EQ(rock->shield_timer, 0.5f - 0.2f - 0.2f);
}

// On a slope an object stands at the tile's elevation plus the slope's height at its spot, and its
// pictures are placed from the raised corner's level. Tile (3, 4) at elevation 2, spot (0.25, 0.5):
// shape 5 has h = 1 - fx = 0.75 and l = 0, shape 6 has h = 1 - fy = 0.5 and l = 1.
TEST(StaticObject, ObjectsOnSlopesStandOnTheGround) {
    struct Case {
        int shape;
        bool lifted;
        float ground, z;
        int16_t screen_y, ground_y;
    };
    const Case cases[] = {
        {5, false, 2.75f, 2.75f, -24, -24},
        {5, true, 2.75f, 3.75f, -40, -24},
        {6, false, 2.5f, 2.5f, -4, -4},
        {6, true, 2.5f, 3.5f, -20, -4},
    };
    for (const Case& c : cases) {
        auto w = small_world();
        ASSERT_TRUE(w);
        w->map->half_tile_width = 32;
        w->map->half_tile_height = 16;
        VOK_Tile* t = w->map->tile_at(3, 4);
        t->elevation = 2;
        t->slope_shape = static_cast<uint8_t>(c.shape);
        VOK_Player* p = w->get_player(1);
        auto lifted = objects_test::zero_type<VOK_Master_Static_Object>(6, 10, 10);
        lifted->object_class = 43;
        lifted->obstruction_layer = 1;
        p->master_types.push_back(std::move(lifted));
        VOK_Static_Object* o = make(*w, 1, c.lifted ? 6 : 0, 1.5f, 1.5f);
        const std::string what = "shape " + std::to_string(c.shape) + (c.lifted ? " lifted" : " ground");
        EXPECT_EQ(o->set_position(3.25f, 4.5f, 0.0f), c.ground) << what;
        EXPECT_EQ(o->z, c.z) << what;
        EXPECT_EQ(o->screen_offset_x, 24) << what;
        EXPECT_EQ(o->ground_offset_x, 24) << what;
        EXPECT_EQ(o->screen_offset_y, c.screen_y) << what;
        EXPECT_EQ(o->ground_offset_y, c.ground_y) << what;
    }
}
