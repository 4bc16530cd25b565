/*
 * Tests the lists of tasks that decide what a unit does to a target: loading them from text and
 * from the data form, writing them back, the owner rules in matches, and the search in
 * find_task_for_target. Tests that need filled lists or players build a World, which parses
 * lists_text into a set and supplies the types and owners for live objects. The matching tests
 * then change one field of a task or object at a time and ask again. Terrain comes through a
 * static hook, so the test that sets it also clears it.
 */
#include "Engine/behaviour/unit_ai_module.h"
#include "Engine/data/data_test_support.h"
#include "Engine/data/master_static_object.h"
#include "Engine/data/task_list.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"

#include <gtest/gtest.h>

using data_test::bytes_of;
using data_test::Tables;
using data_test::Text_File;

namespace {

// Slot 4: a gather task (the default) on type 66 that needs a resource, and an attack task on class 10.
// Slot 9: a point task on terrain 2. The other slots are empty.
const char* const lists_text =
    "12 2\n"
    "4 0\n2\n"
    "1 0 1 5 0 66 -1 0 -1 0 -1 0.5 0.0 1.0 0 0.0 0 0 0 0 3 1 0 1 2 -1 -1 1 0\n"
    "1 1 0 7 10 0 -1 -1 -1 -1 -1 1.0 0.0 5.0 0 0.0 1 0 0 0 2 0 0 -1 -1 -1 -1 -1 -1\n"
    "9 0\n1\n"
    "1 5 0 21 0 0 2 -1 -1 -1 -1 0.0 0.0 0.0 0 0.0 0 0 0 0 0 0 0 -1 -1 -1 -1 -1 -1\n";

// The three ids are set alike, so a match gives the same answer whichever of them it reads; the
// class serves tasks that name a class instead of a type.
std::unique_ptr<VOK_Master_Static_Object> type_of(int16_t id, int16_t cls) {
    auto t = std::make_unique<VOK_Master_Static_Object>();
    t->id = t->base_id = t->current_id = id;
    t->object_class = cls;
    t->hit_points = 10;
    return t;
}

// Accepts whatever target it is given, so the result of an attack task depends on the task and on
// whether the actor has a unit AI at all.
struct Any_Target : UnitAIModule {
    Any_Target() : UnitAIModule(nullptr, 10) {}
    int can_attack(const VOK_Static_Object*) const override { return 1; }
};

// Members are destroyed in reverse order, so the tables in t outlive the set, whose tasks point at
// their sprites and sounds.
struct World {
    Tables t{4, 4};
    VOK_Task_List_Set set;
    VOK_Player nature{nullptr, 0, 0}, me{nullptr, 1, 1}, ally{nullptr, 2, 1}, enemy{nullptr, 3, 2};
    std::unique_ptr<VOK_Master_Static_Object> tree = type_of(66, 15), soldier = type_of(83, 10);

    World() {
        Text_File f(lists_text);
        VOK_Text_In in(f.get());
        // EXPECT and not ASSERT: the ASSERT macros return from the function, which a constructor
        // does not allow. A failed load is reported and the test runs on.
        EXPECT_TRUE(set.load_text(in, t.tables)) << set.error;
        // The stance is set in both directions because rule 4 asks for mutual allies.
        me.set_diplomacy_stance(2, 0);
        ally.set_diplomacy_stance(1, 0);
    }
};

// A 10 by 10 map with terrain 2 in each cell and -1 outside it: (3, 4) gives 2, (40, 4) gives -1.
int terrain_two(const VOK_Static_Object*, int x, int y) {
    return x >= 0 && y >= 0 && x < 10 && y < 10 ? 2 : -1;
}

} // namespace

TEST(TaskList, TextAndDataFormsRoundTrip) {
    World w;
    ASSERT_EQ(w.set.slot_count(), 12);
    // A slot that the text does not name stays null.
    EXPECT_EQ(w.set.get(7), nullptr);
    const VOK_Task_List* list = w.set.get(4);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->task_count(), 2);
    const VOK_Task& gather = *list->get_task(0);
    EXPECT_EQ(gather.task_type, 5);
    EXPECT_EQ(gather.target_type_id, 66);
    EXPECT_EQ(gather.owner_rule, 3);
    EXPECT_EQ(gather.needs_resource, 1);
    // The sprite and sound numbers in the text become pointers into the tables during loading, so
    // sprite 1 must be the very entry 1, not a copy.
    EXPECT_EQ(gather.move_sprite, w.t.sprite_ptrs[1]);
    EXPECT_EQ(gather.work_sprite, w.t.sprite_ptrs[2]);
    EXPECT_EQ(gather.work_sound, w.t.sound_ptrs[1]);
    EXPECT_EQ(list->default_task_index(), 0);
    EXPECT_EQ(list->get_task(2), nullptr);
    EXPECT_EQ(list->get_task(-1), nullptr);

    const std::vector<uint8_t> first = bytes_of([&](VOK_Data_Out& out) { w.set.save(out); });
    // 4 bytes for the slot count, one byte for each of the 12 slots, then for each filled slot a
    // 2-byte task count and its records: two for slot 4, one for slot 9.
    EXPECT_EQ(first.size(), 4u + 12 + 2 + 2 * VOK_Task::record_size + 2 + VOK_Task::record_size);
    Byte_Reader r(first.data(), first.size());
    VOK_Memory_In in(r);
    VOK_Task_List_Set back;
    ASSERT_TRUE(back.load(in, w.t.tables)) << back.error;
    // Comparing bytes also covers the fields that are not checked by name above.
    EXPECT_EQ(bytes_of([&](VOK_Data_Out& out) { back.save(out); }), first);

    // Each shorter prefix, from no bytes at all to one byte missing, must be refused and must
    // leave no slots behind.
    for (size_t n = 0; n < first.size(); ++n) {
        Byte_Reader cut(first.data(), n);
        VOK_Memory_In cin(cut);
        VOK_Task_List_Set refused;
        EXPECT_FALSE(refused.load(cin, w.t.tables)) << n;
        EXPECT_EQ(refused.slot_count(), 0);
    }
    std::vector<uint8_t> bad = first;
    // Offset 11: 4 bytes of slot count, 5 bytes for slots 0 to 4, and 2 bytes of task count come
    // before the first record.
    bad[4 + 5 + 2] = 3; // slot 4 (its byte, then the count): its first task gets kind 3
    Byte_Reader br(bad.data(), bad.size());
    VOK_Memory_In bin(br);
    VOK_Task_List_Set refused;
    EXPECT_FALSE(refused.load(bin, w.t.tables));
}

TEST(TaskList, BadTextIsRefused) {
    Tables t{4, 4};
    // The sprite 9 case is the gather record from lists_text with one number changed, so its
    // refusal comes from the sprite and not from the shape of the line.
    const char* cases[] = {
        "3 1\n5 0\n0\n",                       // slot outside the table
        "3 1\n1 0\n1\n2 0 0 5\n",              // a kind other than 1
        "3 1\n1 0\n1\n1 0 0 5 0 66 -1 0 -1\n", // cut short
        "3 1\n1 0\n1\n1 0 1 5 0 66 -1 0 -1 0 -1 0.5 0.0 1.0 0 0.0 0 0 0 0 3 1 0 9 2 -1 -1 1 0\n", // sprite 9
        "x\n",
    };
    for (const char* text : cases) {
        Text_File f(text);
        VOK_Text_In in(f.get());
        VOK_Task_List_Set set;
        EXPECT_FALSE(set.load_text(in, t.tables)) << text;
        EXPECT_FALSE(set.error.empty());
    }
}

TEST(TaskList, OwnerRules) {
    // Declared first so that its types and players outlive the objects below that point to them.
    World w;
    VOK_Task task(0);
    task.task_type = 5;
    VOK_Task_List list;
    VOK_Static_Object actor(w.soldier.get(), &w.me, 0, 0, 0, 1);
    VOK_Static_Object own(w.soldier.get(), &w.me, 0, 0, 0, 1);
    VOK_Static_Object allied(w.soldier.get(), &w.ally, 0, 0, 0, 1);
    VOK_Static_Object hostile(w.soldier.get(), &w.enemy, 0, 0, 0, 1);
    VOK_Static_Object wild(w.tree.get(), &w.nature, 0, 0, 0, 1);
    const VOK_Static_Object* targets[] = {&actor, &own, &allied, &hostile, &wild};
    // Expected answers per rule for: itself, own, ally, enemy, nature.
    const bool expected[8][5] = {
        {false, true, true, true, true},    // 0: anything but itself
        {false, true, false, false, false}, // 1: own only
        {false, false, false, true, false}, // 2: other non-nature players not allied
        {false, false, false, false, true}, // 3: nature only
        {true, true, true, false, true},    // 4: same owner (itself too), mutual allies, nature
        {false, false, false, true, false}, // 5: nature only with the special-target byte
        {false, false, true, true, true},   // 6: any other owner
        {false, true, true, true, true},    // 7: as 0
    };
    for (int rule = 0; rule < 8; ++rule) {
        task.owner_rule = static_cast<uint8_t>(rule);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(list.matches(&task, &actor, targets[i]), expected[rule][i])
                << "rule " << rule << " target " << i;
    }
    task.owner_rule = 5;
    w.soldier->spare_byte_2 = 1; // the special-target byte
    // The wild target has the tree type, so the byte that changes the answer is read from the
    // actor's type.
    EXPECT_TRUE(list.matches(&task, &actor, &wild));
    // Resource, enter, repair and attack rules.
    task.owner_rule = 0;
    task.needs_resource = 1;
    EXPECT_FALSE(list.matches(&task, &actor, &wild));
    wild.resource_type = 2;
    wild.resource_amount = 10.0f;
    EXPECT_TRUE(list.matches(&task, &actor, &wild));
    // Switched off again, or the resource rule could refuse the next targets and hide the answer
    // of the rule under test.
    task.needs_resource = 0;
    task.task_type = 3;
    EXPECT_FALSE(list.matches(&task, &actor, &own));
    task.task_type = 106;
    EXPECT_FALSE(list.matches(&task, &actor, &own));
    task.task_type = 7;
    EXPECT_FALSE(list.matches(&task, &actor, &hostile)); // no unit AI accepts it
    actor.set_unit_ai(std::make_unique<Any_Target>());
    EXPECT_TRUE(list.matches(&task, &actor, &hostile));
}

TEST(TaskList, EngineLookupPasses) {
    World w;
    VOK_Task_List* list = w.set.get(4);
    VOK_Static_Object actor(w.soldier.get(), &w.me, 0, 0, 0, 1);
    VOK_Static_Object tree(w.tree.get(), &w.nature, 0, 0, 0, 1);
    VOK_Static_Object hostile(w.soldier.get(), &w.enemy, 0, 0, 0, 1);
    // Without a unit AI the attack task in slot 4 would match nothing, as OwnerRules shows.
    actor.set_unit_ai(std::make_unique<Any_Target>());
    tree.resource_type = 0;
    tree.resource_amount = 100.0f;
    // By type id, then by class; the filter picks the action type.
    EXPECT_EQ(list->find_task_for_target(&actor, w.soldier.get(), &tree, -1, -1, 0, -1, 0),
              list->get_task(0));
    EXPECT_EQ(list->find_task_for_target(&actor, w.soldier.get(), &hostile, -1, -1, 0, -1, 0),
              list->get_task(1));
    // The filter 5 leaves the gather task, which wants type 66, so the soldier finds nothing.
    EXPECT_EQ(list->find_task_for_target(&actor, w.soldier.get(), &hostile, -1, -1, 0, 5, 0), nullptr);
    EXPECT_EQ(list->find_task_for_target(&actor, w.soldier.get(), &tree, -1, -1, 0, -1, 2),
              nullptr); // mode 2
    // A contained target is not found by its class.
    tree.add_content(&hostile);
    EXPECT_EQ(list->find_task_for_target(&actor, w.soldier.get(), &hostile, -1, -1, 0, -1, 0), nullptr);
    // Point tasks by terrain, not at -1.
    VOK_Task_List* points = w.set.get(9);
    VOK_Task_List::terrain_at = terrain_two;
    // The fractional point falls in cell (3, 4), whose terrain 2 is the one the task names.
    EXPECT_EQ(points->find_task_for_target(&actor, w.soldier.get(), nullptr, 3.7f, 4.2f, 0, -1, 0),
              points->get_task(0));
    EXPECT_EQ(points->find_task_for_target(&actor, w.soldier.get(), nullptr, -1.0f, 4.0f, 0, -1, 0), nullptr);
    EXPECT_EQ(points->find_task_for_target(&actor, w.soldier.get(), nullptr, 4.0f, -1.0f, 0, -1, 0), nullptr);
    EXPECT_EQ(points->find_task_for_target(&actor, w.soldier.get(), nullptr, 40.0f, 4.0f, 0, -1, 0), nullptr);
    // A float this large does not fit an int, and converting it would be undefined, so the lookup
    // has to reject it before the terrain hook gets cell numbers.
    EXPECT_EQ(points->find_task_for_target(&actor, w.soldier.get(), nullptr, 1e30f, 4.0f, 0, -1, 0), nullptr);
    // The hook is static and would otherwise stay set for tests that run later in the same
    // process.
    VOK_Task_List::terrain_at = nullptr;
    // An empty list finds nothing.
    VOK_Task_List empty;
    EXPECT_EQ(empty.find_task_for_target(&actor, w.soldier.get(), &tree, 1, 1, 0, -1, 0), nullptr);
}
