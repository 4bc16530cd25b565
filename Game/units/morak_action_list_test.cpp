// The game's action list: both factories by type and the walk over every action of a building's list.
#include "Engine/behaviour/action_enter.h"
#include "Engine/behaviour/action_unload.h"
#include "Engine/data/data_io.h"
#include "Engine/data/task_list.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/objects/objects_test_support.h"
#include "Game/units/morak_action_list.h"
#include "Game/units/morak_small_actions.h"
#include "Game/units/morak_transform_actions.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

namespace morak_action_list_tests {

const int16_t game_types[] = {101, 102, 103, 104, 105, 106, 107, 108, 110, 111, 120,
                              121, 123, 124, 125, 131, 132, 133, 134, 135, 136, 149};

struct Fixture {
    std::unique_ptr<VOK_Game_World> w = objects_test::small_world();
    VOK_Static_Object* unit = nullptr;
    Fixture() {
        objects_test::add_combat_types(*w);
        unit = objects_test::make(*w, 1, objects_test::soldier_type, 5.5f, 5.5f);
        unit->set_state(2);
    }
};

// The classes of the types that their owners make directly, never for a task.
std::unique_ptr<VOK_Action> made_by_owner(VOK_Static_Object* u, int16_t t) {
    switch (t) {
    case MORAK_Action_Strike_Through::action_type:
        return std::make_unique<MORAK_Action_Strike_Through>(u, nullptr);
    case MORAK_Action_Transform::action_type:
        return std::make_unique<MORAK_Action_Transform>(u, 0);
    case MORAK_Action_Enter_Change::action_type:
        return std::make_unique<MORAK_Action_Enter_Change>(u, objects_test::soldier_type);
    default:
        return nullptr;
    }
}

TEST(MorakActionList, SavedActionsOfEveryTypeComeBackAsTheirClass) {
    Fixture f;
    VOK_Task task(0); // outlives the actions that point at it
    MORAK_Action_List list(f.unit);
    for (int16_t t : game_types) {
        // A research or a unit in training names one of its owner's researches or types: their
        // own tests cover their records.
        if (t == 103 || t == 102) continue;
        // The types with classes of their own come from the task factory; the others stand in.
        task.task_type = t;
        std::unique_ptr<VOK_Action> a = list.make_action_for_task(&task, nullptr, 1.0f, 2.0f, 0.0f, 0);
        if (!a) a = made_by_owner(f.unit, t);
        if (!a || dynamic_cast<MORAK_Action*>(a.get()))
            a = std::make_unique<MORAK_Action>(f.unit, t, nullptr, nullptr, 1.0f, 2.0f, 0.0f);
        ASSERT_TRUE(list.append(std::move(a)));
    }
    list.append(std::make_unique<VOK_Action_Unload>(f.unit, nullptr, 3.0f, 4.0f, 0.0f));
    list.append(std::make_unique<VOK_Action_Enter>(f.unit, nullptr, nullptr));
    Byte_Writer bw;
    VOK_Memory_Out out(bw);
    list.save(out);
    Byte_Reader r(bw.data().data(), bw.size());
    VOK_Memory_In in(r);
    MORAK_Action_List back(f.unit);
    ASSERT_TRUE(back.load(in));
    ASSERT_EQ(back.count(), list.count());
    for (int i = 0; i < list.count(); ++i) {
        EXPECT_EQ(back.at(i)->get_type(), list.at(i)->get_type());
        EXPECT_EQ(typeid(*back.at(i)), typeid(*list.at(i))) << list.at(i)->get_type();
    }
    // Types no list makes fail the load; the engine's list cannot read the game's.
    for (int16_t t : {int16_t(109), int16_t(150), int16_t(2)}) {
        Byte_Writer bad;
        bad.i16(t);
        Byte_Reader br(bad.data().data(), bad.size());
        VOK_Memory_In bin(br);
        EXPECT_FALSE(MORAK_Action_List(f.unit).make_action_by_type(bin, t)) << t;
    }
    Byte_Reader r2(bw.data().data(), bw.size());
    VOK_Memory_In in2(r2);
    EXPECT_FALSE(VOK_Action_List(f.unit).load(in2));
}

TEST(MorakActionList, TasksMakeTheirActionsOrGoToTheEngine) {
    Fixture f;
    MORAK_Action_List list(f.unit);
    VOK_Static_Object* target = objects_test::make(*f.w, 2, 0, 7.5f, 7.5f);
    VOK_Task task(0);
    for (int16_t t : game_types) {
        task.task_type = t;
        const bool owners_make = t == 102 || t == 103 || t == 124 || t == 133 || t == 134;
        std::unique_ptr<VOK_Action> a = list.make_action_for_task(&task, target, 1.0f, 2.0f, 0.0f, 0);
        EXPECT_EQ(a == nullptr, owners_make) << t;
        if (!a) continue;
        EXPECT_EQ(a->get_type(), t);
        // With a target: all but the monument, housing, field cycle and expedition keep it, and a
        // builder takes only its own player's foundations.
        const bool keeps = !(t == 120 || t == 121 || t == 123 || t == 131 || t == 101);
        EXPECT_EQ(a->get_target() == target, keeps) << t;
    }
    task.task_type = 3;
    EXPECT_NE(dynamic_cast<VOK_Action_Enter*>(list.make_action_for_task(&task, target, 0, 0, 0, 0).get()),
              nullptr);
    task.task_type = 12;
    EXPECT_NE(dynamic_cast<VOK_Action_Unload*>(list.make_action_for_task(&task, nullptr, 1, 1, 0, 0).get()),
              nullptr);
    task.task_type = 99;
    EXPECT_EQ(list.make_action_for_task(&task, target, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(list.make_action_for_task(nullptr, target, 0, 0, 0, 0), nullptr);
}

// An action whose update answers a fixed result and may run a step on its list first.
struct Scripted : VOK_Action {
    Scripted(VOK_Static_Object* u, uint8_t r, std::vector<int>* log, int tag)
        : VOK_Action(u, 101, nullptr, 0, 0, 0), result(r), log(log), tag(tag) {}
    uint8_t update() override {
        log->push_back(tag);
        if (step) step();
        return result;
    }
    void activate(int flag) override { log->push_back(100 + flag); }
    uint8_t result;
    std::vector<int>* log;
    int tag;
    std::function<void()> step;
};

TEST(MorakActionList, UpdateAllRunsEveryActionAndRemovesTheEnded) {
    Fixture f;
    std::vector<int> log;
    {
        MORAK_Action_List list(f.unit);
        EXPECT_EQ(list.update_all(), 0);
        for (int tag : {1, 2, 3})
            list.append(std::make_unique<Scripted>(f.unit, tag == 2 ? 3 : 0, &log, tag));
        log.clear();
        EXPECT_EQ(list.update_all(), 2);
        EXPECT_EQ(log, (std::vector<int>{1, 2, 3})); // head first; nobody told to resume
        EXPECT_EQ(static_cast<Scripted*>(list.at(0))->tag, 1);
        EXPECT_EQ(static_cast<Scripted*>(list.at(1))->tag, 3);
    }
    {
        // A chain longer than the walk's fixed buffer: every other action ends.
        MORAK_Action_List list(f.unit);
        std::vector<int> order;
        for (int tag = 1; tag <= 40; ++tag) {
            list.append(std::make_unique<Scripted>(f.unit, tag % 2 ? 1 : 0, &log, tag));
            order.push_back(tag);
        }
        log.clear();
        EXPECT_EQ(list.update_all(), 20);
        EXPECT_EQ(log, order);
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(static_cast<Scripted*>(list.at(i))->tag, 2 * (i + 1));
    }
    {
        // Actions that change their own list: the head clears it, then a survivor would run.
        MORAK_Action_List list(f.unit);
        for (int tag : {1, 2, 3})
            list.append(std::make_unique<Scripted>(f.unit, 1, &log, tag));
        auto* head = static_cast<Scripted*>(list.at(0));
        head->step = [&] { list.clear(); };
        log.clear();
        EXPECT_EQ(list.update_all(), 0);
        EXPECT_EQ(log.front(), 1);
        EXPECT_EQ(std::count(log.begin(), log.end(), 2), 0);
    }
    {
        // One that pushes a new action and ends: the new one waits for the next walk.
        MORAK_Action_List list(f.unit);
        list.append(std::make_unique<Scripted>(f.unit, 0, &log, 1));
        auto* a = static_cast<Scripted*>(list.at(0));
        a->result = 1;
        a->step = [&] { list.push(std::make_unique<Scripted>(f.unit, 0, &log, 9)); };
        log.clear();
        EXPECT_EQ(list.update_all(), 1);
        EXPECT_EQ(static_cast<Scripted*>(list.at(0))->tag, 9);
        EXPECT_EQ(std::count(log.begin(), log.end(), 9), 0);
    }
}

} // namespace morak_action_list_tests
