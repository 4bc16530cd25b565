// Capture and carry, strike through, the proximity marker, the field cycle and housing: records,
// the housing bill and pace, the field's life, the marker's gifts, captives kept and released, and
// the strike's retries.
#include "Game/units/morak_small_actions.h"

#include "Engine/data/data_io.h"
#include "Engine/data/master_combat_object.h"
#include "Engine/data/sprite.h"
#include "Engine/map/map.h"
#include "Engine/map/map_tile.h"
#include "Engine/map/visible_map.h"
#include "Engine/objects/object_list.h"
#include "Engine/objects/sprite_instance_list.h"
#include "Game/units/econ_test_support.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_action_list.h"
#include "Game/units/morak_building.h"
#include "Game/units/morak_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace morak_small_actions_tests {

using namespace econ_test;

constexpr int16_t hut_type = 35;    // a game building, 100 hit points, work rate 1
constexpr int16_t raider_type = 36; // a game unit of class 4 that holds one
constexpr int16_t gift_type = 162;

void add_types(Fixture& f) {
    for (int i = 0; i < f.w->get_player_count(); ++i) {
        VOK_Player* p = f.w->get_player(i);
        auto hut = objects_test::zero_type<MORAK_Master_Building_Object>(hut_type, 80, 100);
        hut->object_class = 3;
        hut->size_x = hut->size_y = 0.5f;
        hut->missile_type_id = -1;
        hut->default_task = -1;
        hut->work_rate = 1.0f;
        p->master_types[size_t(hut_type)] = std::move(hut);
        auto raider = objects_test::zero_type<MORAK_Master_Combat_Object>(raider_type, 70, 20);
        raider->object_class = 4;
        raider->size_x = raider->size_y = 0.25f;
        raider->missile_type_id = -1;
        raider->default_task = -1;
        raider->terrain_restriction = 0;
        raider->speed = 1.0f;
        raider->garrison_capacity = 1;
        raider->turn_rate = raider->turn_reference_speed = VOK_Master_Static_Object::largest_float;
        p->master_types[size_t(raider_type)] = std::move(raider);
        p->master_types.resize(200);
        p->master_types[size_t(gift_type)] =
            objects_test::zero_type<VOK_Master_Static_Object>(gift_type, 10, 1);
    }
}

MORAK_Combat_Object* make(Fixture& f, int player, int16_t type, float x, float y) {
    VOK_Player* p = f.w->get_player(player);
    auto* o = static_cast<MORAK_Combat_Object*>(p->get_master_type(type)->make_object(p, x, y, 0.0f));
    o->set_state(2);
    return o;
}

std::vector<uint8_t> round_trip(VOK_Static_Object* u, std::unique_ptr<VOK_Action> a, bool* same) {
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

TEST(MorakSmallActions, RecordsLoadAndSaveByteForByte) {
    Fixture f;
    ASSERT_TRUE(f.w);
    add_types(f);
    MORAK_Combat_Object* u = make(f, 1, raider_type, 5.5f, 5.5f);
    MORAK_Combat_Object* t = make(f, 2, raider_type, 7.5f, 5.5f);
    bool same = false;
    const std::vector<uint8_t> plain =
        round_trip(u, std::make_unique<MORAK_Action_Capture_Carry>(u, t), &same);
    EXPECT_TRUE(same) << "capture";
    round_trip(u, std::make_unique<MORAK_Action_Strike_Through>(u, t), &same);
    EXPECT_TRUE(same) << "strike";
    round_trip(u, std::make_unique<MORAK_Action_Field_Cycle>(u, f.task), &same);
    EXPECT_TRUE(same) << "field";
    auto marker = std::make_unique<MORAK_Action_Proximity_Marker>(u, f.task, t);
    ASSERT_EQ(marker->seen.size(), 3u);
    marker->seen = {1, 0, 1};
    const std::vector<uint8_t> marked = round_trip(u, std::move(marker), &same);
    EXPECT_TRUE(same) << "marker";
    EXPECT_EQ(marked.size(), plain.size() + 3); // a byte a player
    const std::vector<uint8_t> housed = round_trip(u, std::make_unique<MORAK_Action_Housing>(u, 77), &same);
    EXPECT_TRUE(same) << "housing";
    EXPECT_EQ(housed.size(), plain.size() + 4);
    // A seen flag other than 0 or 1 is refused.
    std::vector<uint8_t> bad = marked;
    bad[bad.size() - 3] = 2;
    Byte_Reader br(bad.data(), bad.size());
    VOK_Memory_In bin(br);
    EXPECT_FALSE(MORAK_Action_List(u).load(bin));
}

// Two housing orders with 80 of attribute 1: the first pays, the second fails; stopping the first
// gives 50 back. A finished one adds 5 to attribute 4 and to the carried stock.
TEST(MorakSmallActions, HousingBillAndReward) {
    Fixture f;
    ASSERT_TRUE(f.w);
    add_types(f);
    f.w->game_state = 0;
    VOK_Player* p = f.w->get_player(1);
    p->set_attribute(1, 80.0f);
    p->set_attribute(62, 1.0f);
    MORAK_Combat_Object* hut = make(f, 1, hut_type, 5.5f, 5.5f);
    MORAK_Combat_Object* other = make(f, 1, hut_type, 8.5f, 5.5f);
    MORAK_Action_Housing first(hut, -1), second(other, -1);
    first.activate(1);
    second.activate(1);
    EXPECT_EQ(first.state, VOK_Action::state_work);
    EXPECT_EQ(second.state, VOK_Action::state_failed);
    EXPECT_EQ(f.attribute(1, 1), 30.0f);
    EXPECT_EQ(second.update(), 3);
    EXPECT_EQ(first.handle_stop(), 1);
    EXPECT_EQ(f.attribute(1, 1), 80.0f);
    EXPECT_EQ(first.update(), 1);
    // A finished house: two 0.5 s ticks at work rate 1.
    MORAK_Action_Housing third(hut, -1);
    third.activate(1);
    EXPECT_EQ(third.progress(), 0);
    EXPECT_EQ(third.update(), 0);
    EXPECT_EQ(third.progress(), 50);
    EXPECT_EQ(third.update(), 1);
    EXPECT_EQ(third.progress(), 100);
    EXPECT_EQ(f.attribute(1, 4), 5.0f);
    EXPECT_EQ(hut->resource_type, 4);
    EXPECT_EQ(hut->resource_amount, 5.0f);
    // Attribute 62 at 0 reports a whole bar, never a division by 0.
    MORAK_Action_Housing fourth(hut, -1);
    fourth.activate(1);
    p->set_attribute(62, 0.0f);
    EXPECT_EQ(fourth.progress(), 100);
    fourth.handle_stop();
}

// The pace by hit points, and the refund of a house destroyed while it works (only while the game
// runs).
TEST(MorakSmallActions, HousingPaceAndDestruction) {
    struct Case {
        const char* what;
        float hit_points;
        float left; // of 10 s after one 0.5 s tick
    };
    const Case cases[] = {
        {"whole", 100.0f, 9.5f}, {"80 percent", 80.0f, 9.6f}, {"40 percent: half", 40.0f, 9.75f}};
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_types(f);
        f.w->game_state = 0;
        f.w->get_player(1)->set_attribute(1, 100.0f);
        f.w->get_player(1)->set_attribute(62, 10.0f);
        MORAK_Combat_Object* hut = make(f, 1, hut_type, 5.5f, 5.5f);
        hut->hit_points = c.hit_points;
        auto a = std::make_unique<MORAK_Action_Housing>(hut, -1);
        a->activate(1);
        a->update();
        EXPECT_FLOAT_EQ(a->timer, c.left) << c.what;
    }
    // The bar's whole time is attribute 62: not above 0, the bar shows 100 and never divides by it.
    for (const float whole : {0.0f, -2.0f}) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_types(f);
        f.w->game_state = 0;
        f.w->get_player(1)->set_attribute(1, 100.0f);
        f.w->get_player(1)->set_attribute(62, whole);
        MORAK_Combat_Object* hut = make(f, 1, hut_type, 5.5f, 5.5f);
        MORAK_Action_Housing a(hut, -1);
        a.activate(1);
        EXPECT_EQ(a.progress(), 100) << whole;
    }
    for (int running = 0; running < 2; ++running) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_types(f);
        f.w->game_state = running ? 0 : 2;
        f.w->get_player(1)->set_attribute(1, 100.0f);
        MORAK_Combat_Object* hut = make(f, 1, hut_type, 5.5f, 5.5f);
        {
            MORAK_Action_Housing a(hut, -1);
            a.activate(1);
        }
        EXPECT_EQ(f.attribute(1, 1), running ? 100.0f : 50.0f);
    }
}

// A field worked past attribute 36 marks kind 8 once; left alone it goes to 102, marks kind 7 when
// its time is out and is removed on the update after; a worker coming back restarts the time.
TEST(MorakSmallActions, FieldCycle) {
    Fixture f;
    ASSERT_TRUE(f.w);
    add_types(f);
    VOK_Player* p = f.w->get_player(1);
    p->set_attribute(36, 1.0f);
    VOK_Static_Object* field = make(f, 1, hut_type, 5.5f, 5.5f);
    VOK_Tile* ground = f.w->map->tile_at(5, 5);
    ASSERT_TRUE(ground);
    ground->terrain = 0;
    MORAK_Action_Field_Cycle a(field, f.task);
    a.activate(1);
    EXPECT_EQ(a.state, MORAK_Action_Field_Cycle::state_worked_timed);
    field->target_holds = 1;
    a.update();
    EXPECT_EQ(ground->terrain, 0);
    a.update();
    EXPECT_EQ(ground->terrain, 8);
    // Marked once: worked on, the ground is not marked again.
    ground->terrain = 0;
    a.update();
    a.update();
    EXPECT_EQ(ground->terrain, 0);
    EXPECT_EQ(field->resource_amount, 1000.0f);
    EXPECT_EQ(a.state, MORAK_Action_Field_Cycle::state_worked);
    field->target_holds = 0;
    a.update();
    EXPECT_EQ(a.state, MORAK_Action_Field_Cycle::state_left_timed);
    a.update();
    EXPECT_EQ(ground->terrain, 7);
    EXPECT_EQ(a.state, MORAK_Action_Field_Cycle::state_left);
    // Someone comes back: the full time again.
    field->target_holds = 1;
    a.update();
    EXPECT_EQ(a.state, MORAK_Action_Field_Cycle::state_worked_timed);
    EXPECT_EQ(a.timer, 1.0f);
    field->target_holds = 0;
    ground->terrain = 0;
    a.update(); // 102, the time restarted at 1.0
    a.update(); // 0.5 left
    EXPECT_EQ(ground->terrain, 0);
    a.update(); // out: kind 7 again, 103
    EXPECT_EQ(ground->terrain, 7);
    a.update(); // removed
    EXPECT_EQ(a.state, VOK_Action::state_done);
    EXPECT_EQ(field->hit_points, 0.0f);
    EXPECT_EQ(a.update(), 1);
}

// The marker gives each other player its object once, buildings and nature's objects counting too.
TEST(MorakSmallActions, MarkerGivesOnce) {
    Fixture f;
    ASSERT_TRUE(f.w);
    add_types(f);
    MORAK_Combat_Object* marker = make(f, 1, hut_type, 10.5f, 10.5f);
    make(f, 2, hut_type, 11.5f, 10.5f);
    make(f, 2, raider_type, 9.5f, 11.5f);
    f.thing(0, bush_type, 10.5f, 11.5f);
    make(f, 2, raider_type, 14.5f, 10.5f); // out of reach
    auto count = [&](int n) {
        int c = 0;
        for (VOK_Object_List* l :
             {f.w->get_player(n)->objects.get(), f.w->get_player(n)->dormant_objects.get()})
            for (VOK_Static_Object* o : l ? l->entries : std::vector<VOK_Static_Object*>{})
                c += o && o->get_master_id() == gift_type ? 1 : 0;
        return c;
    };
    MORAK_Action_Proximity_Marker a(marker, f.task, nullptr);
    a.activate(1);
    a.update();
    EXPECT_EQ(a.state, VOK_Action::state_delay);
    EXPECT_EQ(count(2), 1);
    EXPECT_EQ(count(0), 1);
    EXPECT_EQ(count(1), 0);
    for (int i = 0; i < 7; ++i)
        a.update();
    EXPECT_EQ(count(2), 1);
    EXPECT_EQ(a.seen, (std::vector<uint8_t>{1, 0, 1}));
}

// A unit that records the default order it is given.
struct Captive : MORAK_Combat_Object {
    using MORAK_Combat_Object::MORAK_Combat_Object;
    int order_to(VOK_Static_Object* t, float, float, float, float) override {
        ordered_to = t;
        return 1;
    }
    // With stranded set no spot lies in a zone the captive may stand in.
    int zone_at(int zx, int zy) override { return stranded ? 77 : MORAK_Combat_Object::zone_at(zx, zy); }
    VOK_Static_Object* ordered_to = nullptr;
    bool stranded = false;
};

// A unit carrying a captive, sent to a point, walks there and fails (505) keeping it; activated on a
// new target it first puts the captive down, and the captive walks toward its own comm ctr.
TEST(MorakSmallActions, CaptiveKeptThenReleased) {
    Fixture f;
    ASSERT_TRUE(f.w);
    add_types(f);
    VOK_Player* p1 = f.w->get_player(1);
    auto* u = new Unit(p1->get_master_type(raider_type), p1, 5.5f, 5.5f, 0.0f, 1);
    u->set_state(2);
    VOK_Player* p2 = f.w->get_player(2);
    auto* captive = new Captive(p2->get_master_type(raider_type), p2, 6.5f, 5.5f, 0.0f, 1);
    captive->set_state(2);
    VOK_Static_Object* their_home = f.thing(2, pen_type, 15.5f, 5.5f);
    captive->enter(u, 1);
    ASSERT_EQ(captive->get_container(), u);
    u->set_resource(MORAK_Action_Capture_Carry::captive_resource, 1.0f);
    auto* a = place(u, std::make_unique<MORAK_Action_Capture_Carry>(u, nullptr), 0);
    a->redirect_move(nullptr, 5.5f, 5.5f, 0.0f); // already there
    EXPECT_EQ(a->state, VOK_Action::state_move);
    uint8_t r = 0;
    for (int i = 0; i < 10 && r == 0; ++i)
        r = u->get_action_list()->update();
    EXPECT_EQ(r, 3);
    EXPECT_EQ(captive->get_container(), u);
    EXPECT_EQ(u->resource_type, MORAK_Action_Capture_Carry::captive_resource);
    u->get_action_list()->clear();
    MORAK_Combat_Object* next = make(f, 2, raider_type, 9.5f, 5.5f);
    auto* b = place(u, std::make_unique<MORAK_Action_Capture_Carry>(u, next), 0);
    b->activate(1);
    EXPECT_EQ(b->state, VOK_Action::state_goto);
    EXPECT_EQ(captive->get_container(), nullptr);
    EXPECT_EQ(u->resource_type, -1);
    EXPECT_EQ(captive->ordered_to, their_home);
}

// A unit that keeps its own sprite instances, as animated units do.
struct Animated_Unit : Unit {
    using Unit::Unit;
    bool animate() { return make_own_sprite_instances(); }
};

// The captor takes its captive in and walks home only once the taking-in animation (a looping attack
// sprite of 4 frames of 0.5 s) has played through.
TEST(MorakSmallActions, CaptorWaitsForItsAnimation) {
    VOK_Sprite animation(77); // outlives the world, whose units show it
    animation.frames_per_angle = 4;
    animation.angle_count = 1;
    animation.frame_time = 0.5f;
    animation.flags = 1;
    Fixture f;
    ASSERT_TRUE(f.w);
    add_types(f);
    VOK_Player* p1 = f.w->get_player(1);
    static_cast<VOK_Master_Combat_Object*>(p1->get_master_type(raider_type))->attack_sprite = &animation;
    auto* u = new Animated_Unit(p1->get_master_type(raider_type), p1, 5.5f, 5.5f, 0.0f, 1);
    u->set_state(2);
    ASSERT_TRUE(u->animate());
    MORAK_Combat_Object* captive = make(f, 2, raider_type, 5.8f, 5.5f);
    auto* a = place(u, std::make_unique<MORAK_Action_Capture_Carry>(u, captive), 0);
    a->set_state(VOK_Action::state_work2);
    ASSERT_EQ(u->sprite, &animation);
    u->get_action_list()->update();
    ASSERT_EQ(captive->get_container(), u);
    for (int i = 0; i < 3; ++i) {
        u->get_action_list()->update();
        EXPECT_EQ(a->state, VOK_Action::state_work2) << i;
        u->get_sprite_instances()->update(0.5f, 0.0f);
    }
    u->get_sprite_instances()->update(0.6f, 0.0f);
    u->get_action_list()->update();
    EXPECT_NE(a->state, VOK_Action::state_work2);
    EXPECT_EQ(captive->get_container(), u);
}

// Released at home where nothing can be put down, the captive stays inside and marked; the release
// is tried again after 3 seconds.
TEST(MorakSmallActions, FailedReleaseAtHomeKeepsTheCaptive) {
    Fixture f;
    ASSERT_TRUE(f.w);
    add_types(f);
    VOK_Player* p1 = f.w->get_player(1);
    VOK_Player* p2 = f.w->get_player(2);
    auto* u = new Unit(p1->get_master_type(raider_type), p1, 2.5f, 2.5f, 0.0f, 1);
    u->set_state(2);
    VOK_Static_Object* home = f.thing(1, pen_type, 3.5f, 2.5f);
    auto* captive = new Captive(p2->get_master_type(raider_type), p2, 4.5f, 4.5f, 0.0f, 1);
    captive->set_state(2);
    captive->enter(u, 1);
    captive->stranded = true;
    u->set_resource(MORAK_Action_Capture_Carry::captive_resource, 1.0f);
    auto* a = place(u, std::make_unique<MORAK_Action_Capture_Carry>(u, home), 0);
    a->activate(1);
    ASSERT_EQ(a->state, VOK_Action::state_return);
    EXPECT_EQ(a->get_target2(), home);
    a->get_sub_actions()->clear(); // arrived
    u->get_action_list()->update();
    ASSERT_EQ(captive->get_container(), u);
    EXPECT_EQ(u->resource_type, MORAK_Action_Capture_Carry::captive_resource);
    EXPECT_EQ(a->timer, 3.0f);
    EXPECT_EQ(a->state, VOK_Action::state_return);
    // Room again: after 3 seconds the walk home starts anew and the release goes through.
    captive->stranded = false;
    for (int i = 0; i < 6; ++i)
        u->get_action_list()->update();
    EXPECT_EQ(a->timer, 0.0f);
    a->get_sub_actions()->clear();
    u->get_action_list()->update();
    EXPECT_EQ(captive->get_container(), nullptr);
    EXPECT_EQ(captive->owner, p1);
    EXPECT_EQ(u->resource_type, -1);
    EXPECT_EQ(a->state, VOK_Action::state_done);
}

// A captive whose player never saw the captor's home is released there all the same: it becomes the
// captor's player's before it is put down, so its spot is looked for on ground that player knows.
TEST(MorakSmallActions, CaptiveReleasedWhereItsPlayerNeverLooked) {
    std::unique_ptr<VOK_Player_Visible_Map> unexplored; // outlives the world, whose player reads it
    Fixture f;
    ASSERT_TRUE(f.w);
    add_types(f);
    VOK_Player* p1 = f.w->get_player(1);
    VOK_Player* p2 = f.w->get_player(2);
    unexplored = std::make_unique<VOK_Player_Visible_Map>(f.w->map.get(), p2);
    p2->visible_map = unexplored.get();
    auto* u = new Unit(p1->get_master_type(raider_type), p1, 14.5f, 5.5f, 0.0f, 1);
    u->set_state(2);
    VOK_Static_Object* home = f.thing(1, pen_type, 15.5f, 5.5f);
    MORAK_Combat_Object* captive = make(f, 2, raider_type, 4.5f, 4.5f);
    captive->enter(u, 1);
    u->set_resource(MORAK_Action_Capture_Carry::captive_resource, 1.0f);
    auto* a = place(u, std::make_unique<MORAK_Action_Capture_Carry>(u, home), 0);
    a->activate(1);
    ASSERT_EQ(a->state, VOK_Action::state_return);
    a->get_sub_actions()->clear(); // arrived
    u->get_action_list()->update();
    EXPECT_EQ(captive->get_container(), nullptr);
    EXPECT_EQ(captive->owner, p1);
    EXPECT_EQ(u->resource_type, -1);
    EXPECT_EQ(a->state, VOK_Action::state_done);
}

// A captor carrying a kaldrite (nature's class-28 object) that dies, or that another player takes, puts
// it down beside itself on the map: the carry ends, and the kaldrite is neither lost inside the body nor
// handed to the captor's new owner.
TEST(MorakSmallActions, CaptorKilledOrCapturedPutsItsKaldriteDown) {
    for (const char* fate : {"killed", "captured"}) {
        SCOPED_TRACE(fate);
        Fixture f;
        ASSERT_TRUE(f.w);
        add_types(f);
        VOK_Player* nature = f.w->get_player(0);
        nature->get_master_type(raider_type)->object_class = 28;
        MORAK_Combat_Object* captor = make(f, 1, raider_type, 8.5f, 8.5f);
        MORAK_Combat_Object* kaldrite = make(f, 0, raider_type, 9.0f, 8.5f);
        auto* a = place(captor, std::make_unique<MORAK_Action_Capture_Carry>(captor, kaldrite), 0);
        a->set_state(VOK_Action::state_work2);
        captor->get_action_list()->update();
        ASSERT_EQ(kaldrite->get_container(), captor);
        ASSERT_EQ(kaldrite->get_tile(), nullptr);
        ASSERT_EQ(captor->resource_type, MORAK_Combat_Object::captive_kind);
        if (std::string(fate) == "killed")
            captor->set_state(3);
        else
            captor->change_owner(f.w->get_player(2));
        EXPECT_EQ(kaldrite->get_container(), nullptr);
        EXPECT_NE(kaldrite->get_tile(), nullptr);
        EXPECT_EQ(captor->get_contents_count(), 0);
        EXPECT_EQ(captor->resource_type, -1);
        EXPECT_EQ(kaldrite->owner, nature);
        EXPECT_LT(std::fabs(kaldrite->x - captor->x) + std::fabs(kaldrite->y - captor->y), 2.0f);
        EXPECT_EQ(kaldrite->state, 2);
    }
}

// A strike whose walk ended early waits 0.5 s and walks again, in ticks of 125, 250 and 500 ms.
TEST(MorakSmallActions, StrikeRetriesAfterHalfASecond) {
    for (float tick : {0.125f, 0.25f, 0.5f}) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_types(f);
        f.w->tick_seconds = tick;
        MORAK_Combat_Object* u = make(f, 1, raider_type, 5.5f, 5.5f);
        MORAK_Combat_Object* t = make(f, 2, raider_type, 12.5f, 5.5f);
        auto* a = place(u, std::make_unique<MORAK_Action_Strike_Through>(u, t), 0);
        a->activate(1);
        ASSERT_EQ(a->state, VOK_Action::state_goto);
        a->timer = -0.5f;
        a->get_sub_actions()->clear();
        const int ticks = static_cast<int>(0.5f / tick);
        for (int i = 0; i < ticks; ++i)
            a->update();
        EXPECT_EQ(a->timer, 0.0f) << tick;
        EXPECT_EQ(a->state, VOK_Action::state_goto) << tick;
        EXPECT_TRUE(a->get_sub_actions()->has_actions()) << tick;
    }
}

// A strike sprite index the world's sprite table does not hold (negative, past the end) leaves the
// walking sprite: the closing-in walk is made all the same.
TEST(MorakSmallActions, StrikeSpriteOutsideTheTable) {
    for (int32_t index : {-1, -40, 1 << 20, 32767}) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_types(f);
        static_cast<MORAK_Master_Combat_Object*>(f.w->get_player(1)->get_master_type(raider_type))
            ->strike_sprite_index = index;
        MORAK_Combat_Object* u = make(f, 1, raider_type, 5.5f, 5.5f);
        MORAK_Combat_Object* t = make(f, 2, raider_type, 7.5f, 5.5f);
        auto* a = place(u, std::make_unique<MORAK_Action_Strike_Through>(u, t), 0);
        a->activate(1);
        a->set_state(MORAK_Action_Strike_Through::state_close_in);
        EXPECT_EQ(a->state, MORAK_Action_Strike_Through::state_close_in) << index;
        EXPECT_TRUE(a->get_sub_actions()->has_actions()) << index;
        a->update();
        EXPECT_EQ(u->state, 2) << index;
    }
}

} // namespace morak_small_actions_tests
