// The convert and heal actions: records, the refusals at activation, the roll's thresholds and
// resistance, what a success does, a Python model of the roll on seeded cases, and healers sharing
// a target.
#include "Game/units/morak_convert_action.h"

#include "Engine/foundation/random.h"
#include "Engine/foundation/save_stream.h"
#include "Game/units/econ_test_support.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_action_list.h"
#include "Game/units/morak_objects.h"
#include "Platform/file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace morak_convert_action_tests {

using namespace econ_test;

constexpr int16_t priest_type = 30; // a converter and healer (conversion chance 25)
constexpr int16_t monk_type = 89;   // a converter of the set that may convert buildings
constexpr int16_t victim_type = 31; // a unit of class 19 (the tests change its class)
constexpr int16_t gift_type = 112;  // what each conversion step gives the target's owner

// Gives each player a full set of the types the tests use, since types belong to a player and a
// target is read through its owner's copy. The two converters differ in id alone, so where
// priest_type and monk_type behave differently, the id decides it. The permission attributes all
// start at 1, which lets a test switch off a single one and see its refusal.
void add_types(Fixture& f) {
    for (int i = 0; i < f.w->get_player_count(); ++i) {
        VOK_Player* p = f.w->get_player(i);
        auto converter = [&](int16_t id) {
            auto t = objects_test::zero_type<MORAK_Master_Combat_Object>(id, 70, 30);
            t->object_class = 4;
            t->size_x = t->size_y = 0.25f;
            t->missile_type_id = -1;
            t->default_task = -1;
            t->terrain_restriction = 0;
            t->speed = 1.0f;
            t->turn_rate = t->turn_reference_speed = VOK_Master_Static_Object::largest_float;
            // Entering Work2 loads this value into the action's timer, which the success test
            // checks as 2.0.
            t->reload_time = 2.0f;
            t->line_of_sight = 8.0f;
            // With a half-second tick and a task rate of 1 this heals 2 x 1 x 0.5 = 1 hit point
            // per update, the unit that the heal tests count in.
            t->work_rate = 2.0f;
            t->conversion_chance = 25;
            t->resource_capacity = 100;
            p->master_types[size_t(id)] = std::move(t);
        };
        converter(priest_type);
        converter(monk_type);
        auto v = objects_test::zero_type<MORAK_Master_Combat_Object>(victim_type, 70, 40);
        v->object_class = 19;
        v->size_x = v->size_y = 0.25f;
        v->missile_type_id = -1;
        v->default_task = -1;
        v->terrain_restriction = 0;
        // Only the first entry should reach the owners' books: the second has its third field at
        // 0, and the third entry has it at 1 but a type of -1. A conversion must therefore move
        // 50, not 70 or 149.
        v->costs[0] = {0, 50, 1, 0};
        v->costs[1] = {1, 20, 0, 0};
        v->costs[2] = {-1, 99, 1, 0};
        p->master_types[size_t(victim_type)] = std::move(v);
        p->master_types[size_t(gift_type)] =
            objects_test::zero_type<VOK_Master_Static_Object>(gift_type, 10, 1);
        p->set_attribute(5, 4.0f);  // conversion range
        p->set_attribute(67, 1.0f); // may convert
        p->set_attribute(87, 1.0f); // may convert buildings
        p->set_attribute(27, 1.0f); // may convert classes 50 and 64
        p->set_attribute(28, 1.0f);
    }
}

// Makes a converter ready to work, with exactly the 100 power that activation asks for. A test of
// the power check has to lower it afterwards, as 99 is already refused.
Unit* converter(Fixture& f, int player, float x, float y, int16_t type = priest_type) {
    VOK_Player* p = f.w->get_player(player);
    Unit* u = new Unit(p->get_master_type(type), p, x, y, 0.0f, 1);
    u->set_state(2);
    u->set_resource(MORAK_Action_Convert::power_resource, 100.0f);
    return u;
}

// The cast is unchecked, so victim_type has to stay a type whose make_object builds a
// MORAK_Combat_Object. State 2 lies below 7, the state from which drop_gone_targets treats a
// target as gone.
MORAK_Combat_Object* victim(Fixture& f, int player, float x, float y) {
    VOK_Player* p = f.w->get_player(player);
    auto* o = static_cast<MORAK_Combat_Object*>(p->get_master_type(victim_type)->make_object(p, x, y, 0.0f));
    o->set_state(2);
    return o;
}

// Changes every player's copy of the type, so the result does not depend on which side owns the
// unit under test.
void set_class(Fixture& f, int16_t type, int16_t object_class) {
    for (int i = 0; i < f.w->get_player_count(); ++i)
        f.w->get_player(i)->get_master_type(type)->object_class = object_class;
}

// Puts the action in a list of its own, so the bytes returned are one record and the list's end
// mark. The list takes the action over, so a test must set the fields it wants saved before
// calling this.
std::vector<uint8_t> save_one(VOK_Static_Object* u, std::unique_ptr<VOK_Action> a) {
    MORAK_Action_List list(u);
    list.push_inactive(std::move(a));
    return saved(list);
}

TEST(MorakConvert, RecordsLoadAndSaveByteForByteAndRefuseBadFields) {
    Fixture f;
    ASSERT_TRUE(f.w);
    add_types(f);
    Unit* u = converter(f, 1, 5.5f, 5.5f);
    MORAK_Combat_Object* t = victim(f, 2, 7.5f, 5.5f);
    // The four fields set below all differ from their defaults (0, 1.0, -1.0 and -1), so a field
    // that loading skipped would show up as its default.
    auto made = std::make_unique<MORAK_Action_Convert>(u, f.task, t);
    made->same_owner = 1;
    made->range = 3.5f;
    made->work_time = 1.25f;
    made->lost_id = 12;
    const std::vector<uint8_t> first = save_one(u, std::move(made));
    // The base record, the 27 bytes, the list's end mark.
    Byte_Reader r(first.data(), first.size());
    VOK_Memory_In in(r);
    MORAK_Action_List back(u);
    ASSERT_TRUE(back.load(in));
    // The target is compared as a pointer further down, so the saved reference has to be turned
    // back into the live object first.
    back.relink();
    auto* got = dynamic_cast<MORAK_Action_Convert*>(back.at(0));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->same_owner, 1);
    EXPECT_EQ(got->range, 3.5f);
    EXPECT_EQ(got->work_time, 1.25f);
    EXPECT_EQ(got->lost_id, 12);
    EXPECT_EQ(got->get_target(), t);
    EXPECT_EQ(saved(back), first);
    // Works back from the end: the total less the 2 bytes of the end mark and the 27 of the
    // convert record gives where that record starts. The size of the base record in front never
    // has to be known here.
    const size_t fields = first.size() - 2 - MORAK_Action_Convert::record_size;
    // One damaged field: at counts from the start of the 27 bytes. The offsets follow from the
    // field sizes: flag 0, range 1, work time 5, reserved bytes 9 and 10, reserved word 11, last x
    // 15, last y 19, lost id 23, which ends at 27. A change to the record's layout has to be
    // carried over to these numbers.
    struct Bad {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    };
    const Bad bad[] = {
        {"same-owner flag 2", 0, {2}},
        {"range not a number", 1, {0x00, 0x00, 0xc0, 0x7f}},
        {"work time infinite", 5, {0x00, 0x00, 0x80, 0x7f}},
        {"reserved byte set", 9, {1}},
        {"reserved word set", 11, {1, 0, 0, 0}},
        {"last x not a number", 15, {0x00, 0x00, 0xc0, 0xff}},
        {"lost id below -1", 23, {0xfe, 0xff, 0xff, 0xff}},
    };
    for (const Bad& b : bad) {
        // Starts from the good record each time, so the field overwritten here is the one thing
        // that can make loading fail.
        std::vector<uint8_t> v = first;
        for (size_t i = 0; i < b.bytes.size(); ++i)
            v[fields + b.at + i] = b.bytes[i];
        Byte_Reader br(v.data(), v.size());
        VOK_Memory_In bin(br);
        EXPECT_FALSE(MORAK_Action_List(u).load(bin)) << b.what;
    }
    // Feeds prefixes of 0 up to size - 2 bytes. The longest holds the complete record and lacks
    // just the two bytes of the end mark, so even a list cut cleanly between records must be
    // refused.
    for (size_t n = 0; n + 1 < first.size(); ++n) {
        Byte_Reader cr(first.data(), n);
        VOK_Memory_In cin(cr);
        EXPECT_FALSE(MORAK_Action_List(u).load(cin)) << n;
    }
    // Heal saves the base record alone.
    const std::vector<uint8_t> heal = save_one(u, std::make_unique<MORAK_Action_Heal>(u, f.task, t));
    Byte_Reader hr(heal.data(), heal.size());
    VOK_Memory_In hin(hr);
    MORAK_Action_List hback(u);
    ASSERT_TRUE(hback.load(hin));
    hback.relink();
    ASSERT_TRUE(dynamic_cast<MORAK_Action_Heal*>(hback.at(0)));
    EXPECT_EQ(saved(hback), heal);
    // Both records share the same base and end mark, so a difference of exactly 27 shows that Heal
    // adds no bytes of its own.
    EXPECT_EQ(heal.size() + MORAK_Action_Convert::record_size, first.size());
}

// Each refusal at activation: its event and value, Failed for a person's converter, Move for a
// computer player's (but never for want of power).
TEST(MorakConvert, RefusalsAtActivation) {
    // One activation: attribute and not_convertible each spoil one condition, and event 0 marks
    // the rows where the converter must set off for its target.
    struct Case {
        const char* what;
        int16_t converter_type;
        int16_t target_class;
        int attribute; // converter owner's attribute set to 0 (-1 none)
        float power;
        uint8_t not_convertible;
        int event, value; // 0: no refusal
    };
    // The rows that switch off attributes 27 and 87 use monk_type, because priest_type is turned
    // away from those classes with 159 even while the attributes are on. The monk_type row for
    // class 12 with everything allowed shows that the class alone is no ground for refusal.
    const Case cases[] = {
        {"a plain unit: walks up", priest_type, 19, -1, 100.0f, 0, 0, 0},
        {"the player cannot convert", priest_type, 19, 67, 100.0f, 0, 153, 0},
        {"a never-converted class", priest_type, 2, -1, 100.0f, 0, 157, 0},
        {"a wall class", priest_type, 26, -1, 100.0f, 0, 156, 0},
        {"a type marked not convertible", priest_type, 19, -1, 100.0f, 1, 158, 2},
        {"class 50 by a plain converter", priest_type, 50, -1, 100.0f, 0, 159, 0},
        {"class 50 without attribute 27", monk_type, 50, 27, 100.0f, 0, 155, 0},
        {"a building by a plain converter", priest_type, 12, -1, 100.0f, 0, 159, 0},
        {"a building without attribute 87", monk_type, 12, 87, 100.0f, 0, 154, 0},
        {"a building by the able converter", monk_type, 12, -1, 100.0f, 0, 0, 0},
        {"99 power", priest_type, 19, -1, 99.0f, 0, 152, 0},
    };
    for (const Case& c : cases) {
        for (int computer = 0; computer < 2; ++computer) {
            Fixture f;
            ASSERT_TRUE(f.w);
            add_types(f);
            set_class(f, victim_type, c.target_class);
            f.w->get_player(2)->get_master_type(victim_type)->object_class = c.target_class;
            static_cast<MORAK_Master_Combat_Object*>(f.w->get_player(2)->get_master_type(victim_type))
                ->not_convertible = c.not_convertible;
            VOK_Player* p = f.w->get_player(1);
            p->computer_player = uint8_t(computer);
            if (c.attribute >= 0) p->set_attribute(c.attribute, 0.0f);
            Unit* u = converter(f, 1, 5.5f, 5.5f, c.converter_type);
            u->set_resource(MORAK_Action_Convert::power_resource, c.power);
            MORAK_Combat_Object* t = victim(f, 2, 7.5f, 5.5f);
            // Drops whatever making the two units may have reported, so the count below covers the
            // activation alone.
            f.world().app.events.clear();
            auto* a = place(u, std::make_unique<MORAK_Action_Convert>(u, f.task, t), 0);
            a->activate(1);
            if (c.event == 0) {
                EXPECT_EQ(a->state, VOK_Action::state_goto) << c.what;
                EXPECT_TRUE(f.world().app.events.empty()) << c.what;
                continue;
            }
            // Want of power is tested apart from the rest: a computer player's converter moves on
            // after any other refusal, but with 99 power it fails like a person's.
            const uint8_t want =
                computer && c.event != 152 ? VOK_Action::state_move : VOK_Action::state_failed;
            EXPECT_EQ(a->state, want) << c.what << " computer " << computer;
            // Exactly one event is expected, so activation has to stop at the first ground for
            // refusal instead of reporting several.
            ASSERT_EQ(f.world().app.events.size(), 1u) << c.what;
            EXPECT_EQ(f.world().app.events[0], (std::array<int, 5>{c.event, 1, c.value, 0, 0})) << c.what;
        }
    }
}

// The roll against the thresholds: least time 4 and most time 10 (task rates plus attributes
// 176..179 of both owners), the chance 25, and the resistance of the target.
TEST(MorakConvert, RollThresholdsAndResistance) {
    // work_time is set directly on the action and random_value is passed in, so each row fixes
    // every input of the roll and nothing is drawn.
    struct Case {
        const char* what;
        float work_time;
        int16_t target_class;
        float resist_77;
        int random_value; // r = value x 100 / 32767
        bool success;
    };
    // The division drops the fraction before resistance is applied: 8192 x 100 / 32767 gives 25,
    // which still succeeds against 25 because the comparison includes equality, while 8520 gives
    // 26 and fails. In the same way 1000 gives 3 and 1311 gives 4, which class 47 turns into 24
    // and 32. The first two rows take the extreme draws, r = 0 and r = 100, to show that outside
    // the two times the draw makes no difference.
    const Case cases[] = {
        {"before the least time: never", 3.0f, 4, 0.0f, 0, false},
        {"at the most time: always", 10.0f, 4, 0.0f, 32767, true},
        {"between, r 25 against 25", 5.0f, 4, 0.0f, 8192, true},
        {"between, r 26 against 25", 5.0f, 4, 0.0f, 8520, false},
        {"class 47 multiplies r by 8: 3 becomes 24", 5.0f, 47, 0.0f, 1000, true},
        {"class 47 multiplies r by 8: 4 becomes 32", 5.0f, 47, 0.0f, 1311, false},
        {"attribute 77 adds to the resistance: 3 x 9 = 27", 5.0f, 4, 9.0f, 1000, false},
        {"attribute 77 alone: 3 x 8 = 24", 5.0f, 4, 8.0f, 1000, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_types(f);
        set_class(f, victim_type, c.target_class);
        // A copy keeps the fixture's own task unchanged. It is declared before the action that
        // points to it, so it outlives that action.
        VOK_Task task = *f.task;
        task.work_rate = 3.0f;    // least time
        task.work_value_2 = 8.0f; // most time
        // The converter's owner adds through 176 and 177, the target's owner through 178 and 179:
        // least 3 + 0.5 + 0.5 = 4, most 8 + 1.5 + 0.5 = 10. Using different amounts on the two
        // sides of the most time would expose a mix-up of the owners.
        f.w->get_player(1)->set_attribute(176, 0.5f);
        f.w->get_player(1)->set_attribute(177, 1.5f);
        f.w->get_player(2)->set_attribute(178, 0.5f);
        f.w->get_player(2)->set_attribute(179, 0.5f);
        f.w->get_player(2)->set_attribute(77, c.resist_77);
        Unit* u = converter(f, 1, 5.5f, 5.5f);
        MORAK_Combat_Object* t = victim(f, 2, 7.5f, 5.5f);
        MORAK_Action_Convert a(u, &task, t);
        a.work_time = c.work_time;
        EXPECT_EQ(a.roll_succeeds(t, c.random_value), c.success) << c.what;
    }
}

// A successful roll: the target changes sides (or dies when its owner has attribute 192), both
// owners' books change by the counting costs (50: the other entries do not count), the power is
// spent, event 160 is reported, and the next update ends the action with 4 and then 1.
TEST(MorakConvert, SuccessChangesOwnerOrKills) {
    for (int kill = 0; kill < 2; ++kill) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_types(f);
        VOK_Task task = *f.task;
        // With both times at 0 and none of the attributes 176..179 set here, any work time from 0
        // up has reached the most time, so the result does not hang on the random draw.
        task.work_rate = 0.0f;
        task.work_value_2 = 0.0f; // certain at once
        VOK_Player* us = f.w->get_player(1);
        VOK_Player* them = f.w->get_player(2);
        if (kill) them->set_attribute(192, 1.0f);
        Unit* u = converter(f, 1, 5.5f, 5.5f);
        MORAK_Combat_Object* t = victim(f, 2, 6.5f, 5.5f);
        // Less than the 50 that will be taken off, so the lower limit of 0 comes into play.
        them->set_attribute(98, 30.0f);
        auto* a = place(u, std::make_unique<MORAK_Action_Convert>(u, &task, t), 0);
        // Entering Work2 directly skips the walk. It also starts the reload timer at the type's 2
        // seconds and sets the work time to 0, as the next two checks confirm.
        a->set_state(VOK_Action::state_work2);
        EXPECT_EQ(a->timer, 2.0f);
        EXPECT_EQ(a->work_time, 0.0f);
        // Shorter than one tick, so the single update below runs the timer out and makes the
        // attempt.
        a->timer = 0.25f;
        f.world().app.events.clear();
        u->get_action_list()->update();
        EXPECT_EQ(f.attribute(2, 154), 1.0f);
        EXPECT_EQ(f.attribute(2, 98), 0.0f); // 30 - 50, raised to 0
        EXPECT_EQ(f.attribute(1, 41), 1.0f);
        EXPECT_EQ(f.attribute(1, 170), 50.0f);
        EXPECT_EQ(u->resource_type, MORAK_Action_Convert::power_resource);
        EXPECT_EQ(u->resource_amount, 0.0f);
        // Other events may be reported in the same update, so the expected one is searched for
        // instead of being required at a fixed place.
        bool reported = false;
        for (const auto& e : f.world().app.events)
            reported |= e == std::array<int, 5>{160, 1, 2, t->id, 50};
        EXPECT_TRUE(reported);
        // A killed target stays with its old owner, so the checks on the change of sides do not
        // apply to this round.
        if (kill) {
            EXPECT_EQ(t->owner, them);
            EXPECT_EQ(t->hit_points, 0.0f);
            continue;
        }
        EXPECT_EQ(t->owner, us);
        // The target now belongs to the converter's own player, and this update is the first to
        // notice it, hence 4 instead of 1.
        EXPECT_EQ(u->get_action_list()->update(), 4);
        EXPECT_EQ(a->state, VOK_Action::state_done);
        EXPECT_EQ(u->count(507), 1u);
    }
}

// Heal: three healers on one target each heal at twice the single rate; attribute 89 multiplies.
TEST(MorakHeal, HealersShareATarget) {
    struct Case {
        const char* what;
        int healers;
        float a89;
        float each; // per 0.5 s tick: unit rate 2 x task rate 1 x 0.5 s = 1
    };
    // With three healers each works at (3 - 1) x 0.5 + 1 = 2 times the single rate, so the target
    // gains 3 x 2 = 6 in one tick and goes from 10 to 16. Attribute 89 at 0 leaves the amount
    // unchanged instead of cancelling it, as the first two rows show.
    const Case cases[] = {
        {"one healer", 1, 0.0f, 1.0f},
        {"three healers: twice each", 3, 0.0f, 2.0f},
        {"attribute 89 of 1.5", 1, 1.5f, 1.5f},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_types(f);
        f.w->get_player(1)->set_attribute(89, c.a89);
        MORAK_Combat_Object* t = victim(f, 1, 8.5f, 5.5f);
        t->hit_points = 10.0f;
        std::vector<Unit*> healers;
        // All healers enter Work2 before any of them is updated. Were each updated as soon as it
        // was placed, the first would work at the rate for one healer and the total would fall
        // short.
        for (int i = 0; i < c.healers; ++i) {
            healers.push_back(converter(f, 1, 7.5f, 4.5f + float(i)));
            place(healers.back(), std::make_unique<MORAK_Action_Heal>(healers.back(), f.task, t), 0)
                ->set_state(VOK_Action::state_work2);
        }
        EXPECT_EQ(t->healers_working, c.healers) << c.what;
        for (Unit* h : healers)
            h->get_action_list()->update();
        EXPECT_FLOAT_EQ(t->hit_points, 10.0f + c.each * float(c.healers)) << c.what;
        // Clearing the lists ends the heal actions, and each must take itself off the target's
        // count. A healer left in the count would speed up later ones for good.
        for (Unit* h : healers)
            h->get_action_list()->clear();
        EXPECT_EQ(t->healers_working, 0) << c.what;
    }
}

// A heal ends its step when the target walks beyond reach (Search), ends with 4 when the target
// becomes an enemy's, and a full target sends the healer to Search.
TEST(MorakHeal, EndsOfAHeal) {
    // change picks what happens to the target once healing has begun; result is what the list's
    // update returns and state is where the action ends up.
    struct Case {
        const char* what;
        int change; // 0 walks away, 1 enemy owner, 2 full, 3 steps aside within reach
        uint8_t result;
        uint8_t state;
    };
    const Case cases[] = {
        {"walked away", 0, 0, VOK_Action::state_search},
        {"now an enemy's", 1, 4, VOK_Action::state_done},
        {"healed to full", 2, 0, VOK_Action::state_search},
        {"stepped aside within reach", 3, 0, VOK_Action::state_work2},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.w);
        add_types(f);
        f.w->get_player(1)->set_attribute(90, 1.0f);
        MORAK_Combat_Object* t = victim(f, 1, 6.5f, 5.5f);
        // One tick heals 1 hit point, so 39.5 passes the type's full 40 within a single update,
        // while 10 leaves the target far from full in the other cases.
        t->hit_points = c.change == 2 ? 39.5f : 10.0f;
        Unit* h = converter(f, 1, 5.5f, 5.5f);
        auto* a = place(h, std::make_unique<MORAK_Action_Heal>(h, f.task, t), 0);
        // Healing starts while the target is still a valid one, so the changes below reach an
        // action already at work and not one being activated.
        a->set_state(VOK_Action::state_work2);
        // Puts the target 4 away from the healer at 5.5. The last case moves it half a unit
        // sideways instead, to a distance of about 1.12, which still counts as within reach.
        if (c.change == 0) t->set_position(9.5f, 5.5f, 0.0f);
        if (c.change == 1) t->change_owner(f.w->get_player(2));
        if (c.change == 3) t->set_position(6.5f, 6.0f, 0.0f);
        EXPECT_EQ(h->get_action_list()->update(), c.result) << c.what;
        EXPECT_EQ(a->state, c.state) << c.what;
        if (c.change == 3) {
            // The action has to take over the target's new place while it goes on working, not
            // keep the one it started with.
            EXPECT_EQ(a->get_target_y(), 6.0f);
            EXPECT_GT(t->hit_points, 10.0f);
        }
        h->get_action_list()->clear();
    }
}

// Runs a small import through the shell and takes exit status 0 as success. A machine without
// python3 therefore skips the comparison instead of failing it.
bool have_python() {
    return std::system("python3 -c 'import struct' 2>/dev/null") == 0;
}

// A small generator for the cases (the simulation's generator is seeded per case).
struct Cases {
    // A fixed start gives the same 300 cases on every run, so a case number printed by the model
    // can be found again. Adding, removing or reordering a draw changes all the cases after it.
    uint32_t s = 777;
    // Takes 16 middle bits of the state and divides by 65535, so both lo and hi can come up. The
    // unsigned multiplication wraps at 32 bits, which the generator relies on.
    float uniform(float lo, float hi) {
        s = s * 1103515245u + 12345u;
        return lo + (hi - lo) * static_cast<float>((s >> 8) & 0xFFFF) / 65535.0f;
    }
    // Uses the upper 16 bits of the state, so the result lies in 0 to n - 1 and never exceeds
    // 65535, however large n is.
    int pick(int n) {
        s = s * 1103515245u + 12345u;
        return static_cast<int>((s >> 16) % static_cast<uint32_t>(n));
    }
};

// Hundreds of seeded Work2 steps that roll: the engine's outcome (the target changed sides) against
// a single-precision Python model of the draw and the roll.
TEST(MorakConvert, PythonModelOfTheRoll) {
    if (!have_python()) GTEST_SKIP() << "no python3";
    Fixture f;
    ASSERT_TRUE(f.w);
    add_types(f);
    VOK_Player* us = f.w->get_player(1);
    VOK_Player* them = f.w->get_player(2);
    VOK_Task task = *f.task;
    Cases gen;
    std::ostringstream lines;
    char buf[512];
    // Chosen to reach each branch of the roll: 47 carries extra resistance, 9 and 18 take times
    // and chance from attributes 180..182, and 4 and 12 use the task's times and the type's
    // chance.
    const int16_t classes[] = {4, 47, 9, 18, 12};
    int successes = 0;
    for (int i = 0; i < 300; ++i) {
        const int16_t cls = classes[gen.pick(5)];
        set_class(f, victim_type, cls);
        auto* vm = static_cast<MORAK_Master_Combat_Object*>(them->get_master_type(victim_type));
        // Either mark alone gives a resistance of 3, and having both does not give 6; the model
        // below tests them with a single condition.
        vm->abilities = gen.pick(4) == 0 ? 4u : 0u;
        vm->interface_kind = static_cast<uint8_t>(gen.pick(4) == 0 ? 10 : 0);
        auto* cm = static_cast<MORAK_Master_Combat_Object*>(us->get_master_type(monk_type));
        // Runs from -10 to 109, so it includes chances that no draw can meet and chances that any
        // draw meets while there is no resistance.
        cm->conversion_chance = static_cast<int16_t>(gen.pick(120) - 10);
        task.work_rate = gen.uniform(0.0f, 6.0f);
        task.work_value_2 = gen.uniform(2.0f, 14.0f);
        // Can be negative. A sum of 0 or less leaves r as it was drawn instead of shrinking it or
        // changing its sign.
        const float a77 = gen.pick(3) == 0 ? gen.uniform(-1.0f, 4.0f) : 0.0f;
        them->set_attribute(77, a77);
        float a[7];
        // The first five belong to the converter's owner and the last two to the target's. Entry 4
        // is attribute 182, used as a chance, so it gets a whole number from 0 to 109. The line
        // printed for the model keeps this order.
        const int idx[7] = {176, 177, 180, 181, 182, 178, 179};
        for (int k = 0; k < 7; ++k) {
            a[k] = k == 4 ? float(gen.pick(110)) : gen.uniform(-1.0f, 3.0f);
            (k < 5 ? us : them)->set_attribute(idx[k], a[k]);
        }
        // Reaches past both ranges of task times, so the cases fall before the least time, between
        // the two times and after the most time.
        const float work = gen.uniform(0.0f, 16.0f);
        const float dt = gen.pick(2) ? 0.5f : gen.uniform(0.05f, 0.6f);
        f.w->tick_seconds = dt;
        const uint32_t seed = static_cast<uint32_t>(gen.pick(1 << 30));
        Unit* u = converter(f, 1, 5.5f, 5.5f, monk_type);
        MORAK_Combat_Object* t = victim(f, 2, 6.5f, 5.5f);
        auto* act = place(u, std::make_unique<MORAK_Action_Convert>(u, &task, t), 0);
        act->set_state(VOK_Action::state_work2);
        // Both values are set after set_state, which would otherwise overwrite them. The shortest
        // tick is 0.05, so a timer of 0.01 runs out in the one update made and each case rolls
        // once.
        act->work_time = work;
        act->timer = 0.01f;
        // Seeded right before the update, because the model computes only the first number after
        // the seed. A random draw placed ahead of the roll would shift the engine's value and show
        // up as mismatches.
        VOK_Random::set_state(seed);
        u->get_action_list()->update();
        const int won = t->owner == us ? 1 : 0;
        successes += won;
        // The %a format writes floats in exact hexadecimal, so the model starts from the very
        // values the engine used. The script splits the line by position: five integers, twelve
        // floats, then the outcome.
        std::snprintf(buf, sizeof buf, "%u %d %u %u %d %a %a %a %a %a %a %a %a %a %a %a %a %d\n", seed, cls,
                      vm->abilities, vm->interface_kind, cm->conversion_chance, task.work_rate,
                      task.work_value_2, a77, a[0], a[1], a[2], a[3], a[4], a[5], a[6], work, dt, won);
        lines << buf;
        // The action refers to both units, so it goes first, before either of them is deleted.
        u->get_action_list()->clear();
        delete t;
        delete u;
    }
    // Agreement would mean little if nearly every case ended the same way, so both outcomes must
    // be well represented.
    EXPECT_GT(successes, 20);
    EXPECT_LT(successes, 280);
    const std::string input = ::testing::TempDir() + "convert_rolls.txt";
    {
        // The inner block closes the file, and so flushes it, before the script reads it.
        std::ofstream s(input);
        s << lines.str();
    }
    const std::string script_path = ::testing::TempDir() + "convert_rolls.py";
    {
        std::ofstream s(script_path);
        // The model repeats the draw and the roll. Its f() rounds to single precision after each
        // step, since Python's doubles could land on the other side of a threshold. Seed 100, for
        // example, gives the state 23932311, whose bits from 16 up are 365, so r = 36500 // 32767
        // = 1. The chance becomes -1000 before the least time and 1000 from the most time on, and
        // the attempt succeeds when r does not exceed it.
        s << R"PY(
import struct, sys
def f(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]
h = float.fromhex
bad = 0
for n, line in enumerate(open(sys.argv[1])):
    w = line.split()
    seed, cls, abil, kind, chance = int(w[0]), int(w[1]), int(w[2]), int(w[3]), int(w[4])
    least_t, most_t, a77, a176, a177, a180, a181, a182, b178, b179, work, dt = map(h, w[5:17])
    want = int(w[17])
    work = f(work + dt)
    state = (seed * 214013 + 2531011) & 0xFFFFFFFF
    r = ((state >> 16) & 0x7FFF) * 100 // 32767
    res = 3.0 if (abil & 4) or kind in (2, 10, 11) else 0.0
    if cls == 47: res = f(res + 8.0)
    if a77 != 0: res = f(res + a77)
    if res > 0: r = int(f(float(r) * res))
    if cls in (9, 10, 18):
        t, o, m = a180, a181, int(a182)
    else:
        t, o, m = least_t, most_t, chance
    if work < f(f(t + a176) + b178): m = -1000
    elif work >= f(f(o + a177) + b179): m = 1000
    got = 1 if r <= m else 0
    if got != want:
        bad += 1
        print("case %d: model %d engine %d" % (n, got, want))
print("mismatches %d" % bad)
)PY";
    }
    const std::string out = ::testing::TempDir() + "convert_rolls.out";
    const std::string cmd = "python3 '" + script_path + "' '" + input + "' > '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream got(out);
    std::stringstream text;
    text << got.rdbuf();
    // Requires the whole output to match, so a printed case fails the test and its line appears in
    // the message. A script that crashes is caught by the exit status above.
    EXPECT_EQ(text.str(), "mismatches 0\n");
}

} // namespace morak_convert_action_tests
