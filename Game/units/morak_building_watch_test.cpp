// Buildings on their owner's watch list: which buildings leave copies under fog for the players that
// lose sight of them, when they join and leave the list, and the copies made.
#include "Engine/data/master_moving_object.h"
#include "Engine/map/map.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/fog_copy.h"
#include "Engine/objects/object_list.h"
#include "Game/units/building_test_support.h"
#include "Game/units/morak_building.h"

#include <gtest/gtest.h>

namespace morak_building_watch_tests {

using namespace building_test;

namespace {

constexpr int16_t tower = 33;    // class 34: counts as a unit, never watched
constexpr int16_t unlisted = 34; // flag byte with bit 4: never watched
constexpr int16_t entrance = 35; // flag byte 1 (enterable): watched
constexpr int16_t manor = 36;    // a head building with an annex (class 3)
constexpr int16_t wing = 37;     // manor's annex
constexpr int16_t gate = 38;     // class 8 with an end post
constexpr int16_t post = 39;     // the gate's end post (class 6)

struct Watch_Fixture : Fixture {
    Watch_Fixture() {
        if (!w) return;
        objects_test::add_copy_type(*w);
        for (int i = 0; i < w->get_player_count(); ++i) {
            VOK_Player* p = w->get_player(i);
            p->master_types[tower] = building_type(tower, 34, 0.5f, 0, 50);
            auto u = building_type(unlisted, 3, 0.5f, 0, 50);
            u->placement_byte = 4 | 1;
            p->master_types[unlisted] = std::move(u);
            auto e = building_type(entrance, 3, 0.5f, 0, 50);
            e->placement_byte = 1;
            p->master_types[entrance] = std::move(e);
            auto m = building_type(manor, 3, 1.0f, 0, 100);
            m->annex_type_id[0] = wing;
            m->annex_x[0] = 2.0f;
            p->master_types[manor] = std::move(m);
            p->master_types[wing] = building_type(wing, 3, 0.5f, 0, 50);
            auto g = building_type(gate, 8, 0.5f, 0, 100);
            g->annex_type_id[0] = post;
            g->annex_x[0] = 1.0f;
            p->master_types[gate] = std::move(g);
            p->master_types[post] = building_type(post, 6, 0.5f, 0, 50);
        }
    }
    bool listed(const VOK_Static_Object* b, int player) const {
        const VOK_Player* p = w->get_player(player);
        return p->watch_list && p->watch_list->holds(b);
    }
    uint32_t& cell(int x, int y) const { return w->map->unified_visible_map->row(y)[x]; }
    std::vector<VOK_Doppleganger_Object*> copies_of(int player) const {
        std::vector<VOK_Doppleganger_Object*> v;
        for (VOK_Static_Object* o : w->get_player(player)->late_pass_objects->entries)
            if (o && o->type_code == 25 && o->state < 3)
                v.push_back(static_cast<VOK_Doppleganger_Object*>(o));
        return v;
    }
};

} // namespace

TEST(BuildingWatch, WhichBuildingsTheOwnerWatches) {
    Watch_Fixture f;
    ASSERT_TRUE(f.w);
    struct Case {
        int16_t type;
        bool watched;
        const char* why;
    };
    const Case cases[] = {
        {pillar, true, "a building born complete"},
        {entrance, true, "flag byte 1 only"},
        {tower, false, "class 34"},
        {unlisted, false, "flag byte bit 4"},
        {hall, false, "a placeholder nobody has started"},
        {manor, true, "a head building"},
        {gate, true, "a gate"},
    };
    float x = 2.5f;
    for (const Case& c : cases) {
        MORAK_Building_Object* b = f.make(c.type, x, 3.5f, 1);
        x += 4.0f;
        ASSERT_TRUE(b) << c.why;
        EXPECT_EQ(f.listed(b, 1), c.watched) << c.why;
        EXPECT_FALSE(f.listed(b, 2)) << c.why << ": only on the owner's list";
    }
    // Annexes: the wing of a manor is not watched (the manor is), the end post of a gate is.
    MORAK_Building_Object* m = f.make(manor, 5.5f, 10.5f, 1);
    MORAK_Building_Object* g = f.make(gate, 12.5f, 10.5f, 1);
    ASSERT_TRUE(m && g);
    VOK_Static_Object* w = f.w->get_object(m->get_annex_id(0));
    VOK_Static_Object* p = f.w->get_object(g->get_annex_id(0));
    ASSERT_TRUE(w && p);
    EXPECT_FALSE(f.listed(w, 1));
    EXPECT_TRUE(f.listed(p, 1));
}

TEST(BuildingWatch, AFoundationJoinsWhenStartedAndEveryBuildingLeavesWhenItDiesOrGoes) {
    Watch_Fixture f;
    ASSERT_TRUE(f.w);
    MORAK_Building_Object* b = f.make(hall, 10.5f, 10.5f, 1);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->is_placeholder(), 1);
    EXPECT_FALSE(f.listed(b, 1));
    b->add_construction_progress(1.0f);
    EXPECT_TRUE(f.listed(b, 1)) << "the first work makes it a real foundation";
    b->add_construction_progress(20.0f);
    ASSERT_EQ(b->state, 2);
    EXPECT_TRUE(f.listed(b, 1));
    b->set_state(3);
    EXPECT_FALSE(f.listed(b, 1)) << "a dying building leaves";

    // A started foundation that is destroyed leaves too; a killed building; a captured one moves to
    // its new owner's list.
    MORAK_Building_Object* started = f.make(hall, 20.5f, 10.5f, 1);
    ASSERT_TRUE(started);
    started->add_construction_progress(1.0f);
    ASSERT_TRUE(f.listed(started, 1));
    started->set_state(3);
    EXPECT_FALSE(f.listed(started, 1));
    MORAK_Building_Object* killed = f.make(pillar, 3.5f, 3.5f, 1);
    ASSERT_TRUE(killed && f.listed(killed, 1));
    killed->kill();
    EXPECT_FALSE(f.listed(killed, 1));
    MORAK_Building_Object* taken = f.make(pillar, 5.5f, 3.5f, 1);
    ASSERT_TRUE(taken);
    taken->change_owner(f.w->get_player(2));
    ASSERT_EQ(taken->owner, f.w->get_player(2));
    EXPECT_FALSE(f.listed(taken, 1));
    EXPECT_TRUE(f.listed(taken, 2));
    // Gone from the world: the list holds nothing of it and its next pass reads nothing.
    const int before = f.w->get_player(2)->watch_list->count();
    taken->remove_from_game();
    EXPECT_EQ(f.w->get_player(2)->watch_list->count(), before - 1);
    f.w->get_player(2)->watch_list->update();
}

TEST(BuildingWatch, APlayerThatLosesSightOfAnEnemyBuildingKeepsACopy) {
    Watch_Fixture f;
    ASSERT_TRUE(f.w);
    // Player 2's finished hall and unstarted foundation, seen by both players.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            f.cell(x, y) = 0x6u | 0x60000u;
    MORAK_Building_Object* hall_b = f.finished(hall, 10.5f, 10.5f, 2);
    MORAK_Building_Object* foundation = f.make(hall, 20.5f, 10.5f, 2);
    ASSERT_TRUE(hall_b && foundation);
    hall_b->seen_mask = foundation->seen_mask = 0x6u;
    f.w->get_player(2)->get_watch_list()->update();
    EXPECT_TRUE(f.copies_of(1).empty()) << "player 1 still sees both";
    // Player 1 loses sight of everything: a copy of the hall with its look, none of the foundation
    // (nobody learns of an unstarted foundation), none for the owner.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            f.cell(x, y) &= ~0x2u;
    hall_b->seen_mask = foundation->seen_mask = 0x4u;
    f.w->get_player(2)->get_watch_list()->update();
    const auto copies = f.copies_of(1);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(f.copies_of(2).empty());
    EXPECT_EQ(copies[0]->get_source(), hall_b);
    EXPECT_EQ(copies[0]->source_owner_number, 2);
    EXPECT_EQ(copies[0]->x, hall_b->x);
    EXPECT_EQ(copies[0]->y, hall_b->y);
    EXPECT_EQ(copies[0]->sprite, hall_b->sprite);
    // Player 1 sees the place again: the copy goes.
    f.w->get_player(1)->visible_mask = 0x2u;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            f.cell(x, y) |= 0x2u;
    copies[0]->update();
    EXPECT_GE(copies[0]->state, 3);
}

} // namespace morak_building_watch_tests
