// The artifact action: who captures an object, animals brought along, and a computer player's idle
// object walking home.
#include "Game/units/morak_artifact_action.h"

#include "Game/units/econ_test_support.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_action_list.h"
#include "Game/units/morak_objects.h"

#include <gtest/gtest.h>

namespace morak_artifact_action_tests {

using namespace econ_test;

constexpr int16_t relic_type = 33;    // class 19 (changed per case), 0.25 radius
constexpr int16_t walker_type = 34;   // a game unit of class 19 (set per case)
constexpr int16_t nursery_type = 119; // stands for master id 319 in the owner's list
constexpr int16_t comm_type = 109;

void add_types(Fixture& f) {
    for (int i = 0; i < f.w->get_player_count(); ++i) {
        VOK_Player* p = f.w->get_player(i);
        for (int16_t id : {relic_type, walker_type}) {
            auto t = objects_test::zero_type<MORAK_Master_Combat_Object>(id, 70, 10);
            t->object_class = id == relic_type ? 19 : 4;
            t->size_x = t->size_y = 0.25f;
            t->missile_type_id = -1;
            t->default_task = -1;
            t->terrain_restriction = 0;
            t->speed = 1.0f;
            p->master_types[size_t(id)] = std::move(t);
        }
    }
}

MORAK_Combat_Object* make(Fixture& f, int player, int16_t type, float x, float y) {
    VOK_Player* p = f.w->get_player(player);
    auto* o = static_cast<MORAK_Combat_Object*>(p->get_master_type(type)->make_object(p, x, y, 0.0f));
    o->set_state(2);
    return o;
}

MORAK_Action_Artifact* watching(Fixture& f, VOK_Static_Object* o) {
    return place(o, std::make_unique<MORAK_Action_Artifact>(o, f.task, -1.0f, -1.0f, -1.0f),
                 VOK_Action::state_work);
}

// Units around an object, (player, x, y, class); the object at (10.5, 10.5).
struct Near {
    int player;
    float x, y;
    int16_t object_class;
    int copies = 1;
};

TEST(MorakArtifact, WhoCaptures) {
    struct Case {
        const char* what;
        int owner;
        int16_t relic_class;
        float bonus_2; // player 2's attribute 97
        std::vector<Near> units;
        int expected_owner;
    };
    const Case cases[] = {
        {"nobody near", 0, 19, 0.0f, {}, 0},
        {"one player near", 0, 19, 0.0f, {{2, 11.5f, 10.5f, 4}}, 2},
        {"the nearer of two", 0, 19, 0.0f, {{1, 13.5f, 10.5f, 4}, {2, 11.5f, 10.5f, 4}}, 2},
        {"equal distances: the lower number", 0, 19, 0.0f, {{2, 11.5f, 10.5f, 4}, {1, 9.5f, 10.5f, 4}}, 1},
        {"the owner near too: stays", 1, 19, 0.0f, {{1, 13.5f, 10.5f, 4}, {2, 11.5f, 10.5f, 4}}, 1},
        {"an animal and a bonus player: taken", 1, 1, 1.0f, {{1, 11.5f, 10.5f, 4}, {2, 12.5f, 10.5f, 4}}, 2},
        {"a relic and a bonus player: stays", 1, 19, 1.0f, {{1, 11.5f, 10.5f, 4}, {2, 12.5f, 10.5f, 4}}, 1},
        // 102 of the owner's units outcount a bonus unit (101): the choice is the owner, no capture.
        {"an animal: the owner outcounts", 1, 1, 1.0f, {{1, 11.5f, 10.5f, 4, 102}, {2, 12.5f, 10.5f, 4}}, 1},
        {"class 19 units do not capture", 0, 19, 0.0f, {{2, 11.5f, 10.5f, 19}}, 0},
        {"out of the box (3 tiles)", 0, 19, 0.0f, {{2, 14.5f, 10.5f, 4}}, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_types(f);
        f.w->get_player(2)->set_attribute(97, c.bonus_2);
        for (int i = 0; i < f.w->get_player_count(); ++i)
            f.w->get_player(i)->get_master_type(relic_type)->object_class = c.relic_class;
        MORAK_Combat_Object* relic = make(f, c.owner, relic_type, 10.5f, 10.5f);
        if (c.relic_class == 1) relic->resource_amount = 10.0f;
        for (const Near& n : c.units)
            for (int k = 0; k < n.copies; ++k) {
                MORAK_Combat_Object* u = make(f, n.player, walker_type, n.x, n.y);
                u->master->object_class = n.object_class;
            }
        MORAK_Action_Artifact* a = watching(f, relic);
        relic->get_action_list()->update();
        EXPECT_EQ(relic->owner->number, c.expected_owner) << c.what;
        // Without a capture the object waits for its next look (a change of owner clears its
        // actions: the default task gives it a new one).
        if (c.expected_owner == c.owner) {
            EXPECT_EQ(a->state, VOK_Action::state_delay) << c.what;
        } else {
            EXPECT_FALSE(relic->get_action_list()->has_actions()) << c.what;
        }
        for (const Near& n : c.units)
            f.w->get_player(n.player)->get_master_type(walker_type)->object_class = 4;
    }
}

// An animal taken with bonus units of its owner around is never taken by anyone.
TEST(MorakArtifact, OwnersBonusKeepsAnimals) {
    Fixture f;
    ASSERT_TRUE(f.w);
    add_types(f);
    for (int i = 0; i < f.w->get_player_count(); ++i)
        f.w->get_player(i)->get_master_type(relic_type)->object_class = 1;
    f.w->get_player(1)->set_attribute(97, 1.0f);
    f.w->get_player(2)->set_attribute(97, 1.0f);
    MORAK_Combat_Object* animal = make(f, 1, relic_type, 10.5f, 10.5f);
    animal->resource_amount = 10.0f;
    make(f, 1, walker_type, 12.5f, 10.5f);
    make(f, 2, walker_type, 11.0f, 10.5f);
    make(f, 2, walker_type, 10.5f, 11.0f);
    watching(f, animal);
    animal->get_action_list()->update();
    EXPECT_EQ(animal->owner->number, 1);
}

// A captured animal brings the ownerless animals within 3 tiles that the new owner sees, and
// those bring their own neighbours; a player's animal and a dead one stay.
TEST(MorakArtifact, AnimalsComeAlong) {
    Fixture f;
    ASSERT_TRUE(f.w);
    add_types(f);
    for (int i = 0; i < f.w->get_player_count(); ++i)
        f.w->get_player(i)->get_master_type(relic_type)->object_class = 1;
    MORAK_Combat_Object* first = make(f, 0, relic_type, 5.5f, 10.5f);
    MORAK_Combat_Object* second = make(f, 0, relic_type, 8.5f, 10.5f);
    MORAK_Combat_Object* third = make(f, 0, relic_type, 11.5f, 12.5f);
    MORAK_Combat_Object* far = make(f, 0, relic_type, 16.5f, 10.5f);
    MORAK_Combat_Object* theirs = make(f, 1, relic_type, 7.5f, 11.5f);
    MORAK_Combat_Object* dead = make(f, 0, relic_type, 6.5f, 9.5f);
    dead->state = 3;
    for (auto* o : {first, second, third, far, theirs, dead})
        o->resource_amount = 10.0f;
    make(f, 2, walker_type, 4.5f, 10.5f);
    watching(f, first);
    first->get_action_list()->update();
    EXPECT_EQ(first->owner->number, 2);
    EXPECT_EQ(second->owner->number, 2);
    EXPECT_EQ(third->owner->number, 2);
    EXPECT_EQ(far->owner->number, 0);
    EXPECT_EQ(theirs->owner->number, 1);
    EXPECT_EQ(dead->owner->number, 0);
}

// A unit that records the orders given to it.
struct Ordered : MORAK_Combat_Object {
    using MORAK_Combat_Object::MORAK_Combat_Object;
    int order_enter(int32_t id, int force) override {
        entered = id;
        (void)force;
        return 1;
    }
    int order_move(VOK_Static_Object* t, float, float, float) override {
        moved_to = t ? t->id : -2;
        return 1;
    }
    int32_t entered = -1, moved_to = -1;
};

// A computer player's idle object: into the nearest nursery with room, else the next nearest (full or
// not); with only a full one it stays; with none, to the nearest comm ctr.
TEST(MorakArtifact, ComputerObjectGoesHome) {
    struct Case {
        const char* what;
        int nurseries; // 0, 1 or 2 (the nearer at 13.5, the other at 18.5)
        bool near_full;
        int16_t comm_at; // x of a comm ctr, 0 none
        int expect;      // 0 none, 1 enters the near nursery, 2 the far one, 3 walks to the comm ctr
    };
    const Case cases[] = {
        {"a nursery with room", 2, false, 0, 1},
        {"the nearest is full: the next", 2, true, 0, 2},
        {"the only one is full: stays", 1, true, 0, 0},
        {"no nursery: the comm ctr", 0, false, 20, 3},
        {"nothing at all", 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_types(f);
        VOK_Player* p = f.w->get_player(1);
        p->computer_player = 1;
        auto nursery = objects_test::zero_type<MORAK_Master_Building_Object>(319, 80, 100);
        nursery->object_class = 3;
        nursery->size_x = nursery->size_y = 1.0f;
        nursery->garrison_capacity = 1;
        nursery->missile_type_id = -1;
        nursery->default_task = -1;
        p->master_types[size_t(nursery_type)] = std::move(nursery);
        std::vector<VOK_Static_Object*> made;
        for (int i = 0; i < c.nurseries; ++i) {
            VOK_Static_Object* n =
                p->get_master_type(nursery_type)->make_object(p, i ? 18.5f : 13.5f, 5.5f, 0.0f);
            n->set_state(2);
            made.push_back(n);
        }
        if (c.near_full) make(f, 1, walker_type, 13.5f, 5.5f)->enter(made[0], 1);
        VOK_Static_Object* comm = nullptr;
        if (c.comm_at) {
            comm = f.thing(1, pen_type, float(c.comm_at) + 0.5f, 5.5f);
            comm->set_state(2);
        }
        auto* o = new Ordered(p->get_master_type(relic_type), p, 10.5f, 5.5f, 0.0f, 1);
        o->set_state(2);
        watching(f, o);
        o->get_action_list()->update();
        const int32_t want_enter = c.expect == 1 ? made[0]->id : c.expect == 2 ? made[1]->id : -1;
        EXPECT_EQ(o->entered, want_enter) << c.what;
        EXPECT_EQ(o->moved_to, c.expect == 3 ? comm->id : -1) << c.what;
    }
}

// The record is the base record; a move order runs as a sub-action and is forgotten when it ends.
TEST(MorakArtifact, RecordAndOrderedMoves) {
    Fixture f;
    ASSERT_TRUE(f.w);
    add_types(f);
    MORAK_Combat_Object* relic = make(f, 1, relic_type, 10.5f, 10.5f);
    MORAK_Action_Artifact* a = watching(f, relic);
    EXPECT_EQ(a->redirect_move(nullptr, 12.5f, 10.5f, 0.0f), 1);
    EXPECT_EQ(a->state, VOK_Action::state_work);
    EXPECT_TRUE(a->get_sub_actions()->has_actions());
    const std::vector<uint8_t> first = saved(*relic->get_action_list());
    Byte_Reader r(first.data(), first.size());
    VOK_Memory_In in(r);
    MORAK_Action_List back(relic);
    ASSERT_TRUE(back.load(in));
    back.relink();
    ASSERT_TRUE(dynamic_cast<MORAK_Action_Artifact*>(back.at(0)));
    EXPECT_EQ(saved(back), first);
    EXPECT_EQ(a->handle_stop(), 1);
    EXPECT_FALSE(a->get_sub_actions()->has_actions());
    EXPECT_EQ(a->get_target_x(), -1.0f);
    EXPECT_EQ(a->state, VOK_Action::state_work);
}

} // namespace morak_artifact_action_tests
