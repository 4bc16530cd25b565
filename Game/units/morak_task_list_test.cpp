#include "Engine/data/data_test_support.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_task_list.h"

#include <gtest/gtest.h>

using data_test::Tables;

namespace {

// A type of class T read from a record of zeros, then given its id, class and code.
template <typename T> std::unique_ptr<T> blank(const Tables& t, int16_t id, int16_t cls) {
    static const std::vector<uint8_t> zeros(2048, 0);
    Byte_Reader r(zeros.data(), zeros.size());
    VOK_Memory_In in(r);
    auto type = std::make_unique<T>(in, t.tables);
    type->id = type->base_id = type->current_id = id;
    type->object_class = cls;
    type->hit_points = 100;
    return type;
}

VOK_Task* add(VOK_Task_List& list, int16_t type, int16_t target_class = 0, int16_t target_id = 0,
              int16_t resource_in = -1) {
    auto task = list.create_task(1, list.task_count());
    task->task_type = type;
    task->target_class = target_class;
    task->target_type_id = target_id;
    task->resource_in = resource_in;
    list.tasks.push_back(std::move(task));
    return list.tasks.back().get();
}

struct Scene {
    Tables t{2, 2};
    VOK_Player nature{nullptr, 0, 0}, me{nullptr, 1, 1}, ally{nullptr, 2, 1}, enemy{nullptr, 3, 2};
    std::unique_ptr<MORAK_Master_Combat_Object> villager = blank<MORAK_Master_Combat_Object>(t, 83, 4);
    std::unique_ptr<MORAK_Master_Combat_Object> infantry = blank<MORAK_Master_Combat_Object>(t, 74, 1);
    std::unique_ptr<MORAK_Master_Combat_Object> monk = blank<MORAK_Master_Combat_Object>(t, 125, 50);
    std::unique_ptr<MORAK_Master_Building_Object> tower = blank<MORAK_Master_Building_Object>(t, 319, 52);
    std::unique_ptr<MORAK_Master_Building_Object> mill = blank<MORAK_Master_Building_Object>(t, 562, 3);
    MORAK_Task_List list;

    Scene() {
        me.set_diplomacy_stance(2, 0);
        ally.set_diplomacy_stance(1, 0);
        tower->garrison_capacity = 5;
        tower->garrison_kinds = 16;
        tower->placement_byte = 1; // enterable
        mill->abilities = 0x20;    // repairable
    }
};

} // namespace

TEST(GameTaskLookup, EmptyListFindsNothingEvenWhenHolding) {
    Scene s;
    VOK_Static_Object actor(s.infantry.get(), &s.me, 0, 0, 0, 1);
    VOK_Static_Object tower(s.tower.get(), &s.me, 0, 0, 0, 1);
    tower.type_code = 80; // the building level's code
    tower.state = 2;
    for (int mode : {0, 1})
        for (int filter : {-1, 3})
            EXPECT_EQ(s.list.find_task_for_target(&actor, s.infantry.get(), &tower, -1, -1, 0, filter, mode),
                      nullptr);
}

TEST(GameTaskLookup, ClassOneUnitsEnterTowersThroughTheHoldingRule) {
    Scene s;
    VOK_Task* garrison = add(s.list, 3, 18);
    add(s.list, 3, 52);
    VOK_Static_Object actor(s.infantry.get(), &s.me, 0, 0, 0, 1);
    VOK_Static_Object tower(s.tower.get(), &s.me, 0, 0, 0, 1);
    tower.type_code = 80; // the building level's code
    tower.state = 2;
    // No filter 3 and mode 0, yet the holding rule answers for class 1 at type 319.
    EXPECT_EQ(s.list.find_task_for_target(&actor, s.infantry.get(), &tower, -1, -1, 0, -1, 0), garrison);
    // Without the class bit in the holding bits, the enter rule answers with the task of the tower's class.
    s.tower->garrison_kinds = 2;
    EXPECT_EQ(s.list.find_task_for_target(&actor, s.infantry.get(), &tower, -1, -1, 0, -1, 0),
              s.list.get_task(1));
    // An enemy tower is not held.
    s.tower->garrison_kinds = 16;
    VOK_Static_Object enemy_tower(s.tower.get(), &s.enemy, 0, 0, 0, 1);
    enemy_tower.type_code = 80; // the building level's code
    enemy_tower.state = 2;
    EXPECT_NE(s.list.find_task_for_target(&actor, s.infantry.get(), &enemy_tower, -1, -1, 0, -1, 0),
              garrison);
}

TEST(GameTaskLookup, CarriedResourceGoesToItsDropSiteOrNowhere) {
    Scene s;
    add(s.list, 101);    // build
    add(s.list, 106, 0); // repair
    VOK_Task* drop = add(s.list, 110, 0, 0, 1);
    VOK_Static_Object actor(s.villager.get(), &s.me, 0, 0, 0, 1);
    VOK_Static_Object mill(s.mill.get(), &s.me, 0, 0, 0, 1);
    mill.type_code = 80; // the building level's code
    mill.state = 2;
    mill.hit_points = 10; // damaged: the repair rule would apply
    actor.resource_type = 1;
    actor.resource_amount = 10.0f;
    EXPECT_EQ(s.list.find_task_for_target(&actor, s.villager.get(), &mill, -1, -1, 0, -1, 0), drop);
    s.list.tasks.pop_back();
    EXPECT_EQ(s.list.find_task_for_target(&actor, s.villager.get(), &mill, -1, -1, 0, -1, 0), nullptr);
    // Carrying another resource the mill is no drop site: the repair rule answers.
    actor.resource_type = 2;
    EXPECT_EQ(s.list.find_task_for_target(&actor, s.villager.get(), &mill, -1, -1, 0, -1, 0),
              s.list.get_task(1));
}

TEST(GameTaskLookup, FriendlyTasksAndConversionFollowTheFilter) {
    Scene s;
    VOK_Task* friendly = add(s.list, 13);
    VOK_Task* convert = add(s.list, 104, 4);
    VOK_Static_Object actor(s.monk.get(), &s.me, 0, 0, 0, 1);
    VOK_Static_Object own(s.villager.get(), &s.me, 0, 0, 0, 1);
    VOK_Static_Object foe(s.villager.get(), &s.enemy, 0, 0, 0, 1);
    own.state = 2;
    foe.state = 2;
    EXPECT_EQ(s.list.find_task_for_target(&actor, s.monk.get(), &own, -1, -1, 0, -1, 0), nullptr);
    EXPECT_EQ(s.list.find_task_for_target(&actor, s.monk.get(), &own, -1, -1, 0, 13, 0), friendly);
    EXPECT_EQ(s.list.find_task_for_target(&actor, s.monk.get(), &foe, -1, -1, 0, 104, 0), convert);
    // With filter -1 the conversion rule does not apply: the final engine lookup decides, by class,
    // with no filter at all.
    EXPECT_EQ(s.list.find_task_for_target(&actor, s.monk.get(), &foe, -1, -1, 0, -1, 0), convert);
    EXPECT_EQ(s.list.find_task_for_target(&actor, s.monk.get(), &foe, -1, -1, 0, 7, 0), convert);
}

TEST(GameTaskLookup, BuildRuleAndModeTwo) {
    Scene s;
    VOK_Task* build = add(s.list, 101);
    VOK_Static_Object actor(s.villager.get(), &s.me, 0, 0, 0, 1);
    VOK_Static_Object site(s.mill.get(), &s.me, 0, 0, 0, 1);
    site.type_code = 80; // the building level's code
    site.state = 0;
    EXPECT_EQ(s.list.find_task_for_target(&actor, s.villager.get(), &site, -1, -1, 0, -1, 0), build);
    EXPECT_EQ(s.list.find_task_for_target(&actor, s.villager.get(), &site, -1, -1, 0, -1, 2), nullptr);
    VOK_Static_Object foreign_site(s.mill.get(), &s.ally, 0, 0, 0, 1);
    foreign_site.type_code = 80; // the building level's code
    EXPECT_EQ(s.list.find_task_for_target(&actor, s.villager.get(), &foreign_site, -1, -1, 0, -1, 0),
              nullptr);
}
