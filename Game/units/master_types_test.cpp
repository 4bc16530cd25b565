/*
 * Checks the game's unit and building types (codes 70 and 80) from text row to saved record and
 * back. Types are built from text rows against the shared tables, and whole types are compared by
 * the bytes they save, so a field lost on the way shows up as a different record. Other tests
 * change attributes on a live type, carry a type through a civilization's save and load, and check
 * which task list class a type creates. The category test installs a static hook on the engine's
 * type class and has to take it out again.
 */
#include "Engine/data/data_test_support.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/player.h"
#include "Game/units/master_types.h"
#include "Game/units/morak_civilization.h"
#include "Game/units/morak_task_list.h"
#include "Game/units/unit_class_group.h"
#include "Game/units/units_test_support.h"

#include <gtest/gtest.h>

#include <array>

using data_test::bytes_of;
using data_test::Tables;
using data_test::Text_File;

namespace {

using units_test::building_row;
using units_test::engine_rows;
using units_test::text_type;
using units_test::unit_row;

// Equality of two types is judged on these bytes, so only fields that reach the saved record are
// compared. The first byte is the type code.
std::vector<uint8_t> record_of(const VOK_Master_Static_Object& t) {
    return bytes_of([&](VOK_Data_Out& out) { t.save(out); });
}

} // namespace

TEST(GameMasterTypes, UnitsAndBuildingsRoundTripInEveryForm) {
    Tables t;
    for (uint8_t code : {70, 80}) {
        SCOPED_TRACE(static_cast<int>(code));
        auto type = text_type(code, t);
        const std::vector<uint8_t> record = record_of(*type);
        // The first byte is the code that selects the class. The constructors expect it to be
        // consumed already, so reading starts at the second byte.
        Byte_Reader r(record.data() + 1, record.size() - 1);
        VOK_Memory_In in(r);
        std::unique_ptr<VOK_Master_Static_Object> back;
        if (code == 70)
            back = std::make_unique<MORAK_Master_Combat_Object>(in, t.tables);
        else
            back = std::make_unique<MORAK_Master_Building_Object>(in, t.tables);
        ASSERT_FALSE(in.failed());
        // Nothing may be left over: a constructor that read too little would leave the next record
        // in a real stream misaligned.
        EXPECT_EQ(in.remaining(), 0u);
        EXPECT_EQ(record_of(*back), record);
        EXPECT_EQ(record_of(*back->duplicate()), record);
        // Compact over the civilization's type.
        auto mine = back->duplicate();
        // The edits go to a duplicate so that back stays as it was and can serve as the base. For
        // the building, attribute 105 changes nothing because its matching cost entry is unused;
        // attribute 101, the training time, makes the difference.
        mine->set_attribute(250, 105);
        mine->add_attribute(5, 101);
        const std::vector<uint8_t> compact = bytes_of([&](VOK_Data_Out& out) { mine->save_compact(out); });
        VOK_Master_Static_Object* slots[10] = {};
        // The table has ten slots and only the last one is filled, so the compact record has to be
        // resolved against the type in slot 9.
        slots[9] = back.get();
        Byte_Reader cr(compact.data() + 1, compact.size() - 1);
        VOK_Memory_In cin(cr);
        auto loaded = morak_load_compact_master(cin, compact[0], VOK_Master_Type_Table{slots, 10}, t.tables);
        ASSERT_TRUE(loaded);
        EXPECT_FALSE(cin.failed());
        EXPECT_EQ(cr.remaining(), 0u);
        // The full records are compared, so both the values stored in the compact form and those
        // taken over from the base must be right.
        EXPECT_EQ(record_of(*loaded), record_of(*mine));
    }
}

TEST(GameMasterTypes, TextRulesOfTheUnitLevel) {
    Tables t;
    auto type = text_type(80, t);
    // A cast to a reference throws if the type is of another class, so a wrong class fails the
    // test here rather than at a later field.
    const auto& b = dynamic_cast<const MORAK_Master_Building_Object&>(*type);
    EXPECT_EQ(b.work_overlay_mode, 0); // the record's value 2 is not kept
    EXPECT_EQ(b.regenerates, 1);
    EXPECT_EQ(b.displayed_armor_class3, 6); // the largest class-3 armour
    EXPECT_EQ(b.displayed_armor, 5);        // the largest class-4 armour
    EXPECT_EQ(b.extra_projectile_max, 3);
    EXPECT_EQ(b.costs[2].cost_type, 3);
    // The row gives a sprite number; the type holds the pointer found at that index of the tables.
    EXPECT_EQ(b.construction_sprite, t.sprite_ptrs[5]);
    EXPECT_EQ(b.annex_type_id[0], 12);
    EXPECT_FLOAT_EQ(b.annex_x[0], 1.5f);
    EXPECT_EQ(b.garrison_kinds, 24);
    EXPECT_EQ(b.type_code, 80);
}

TEST(GameMasterTypes, CostAndBuildingAttributes) {
    Tables t;
    auto type = text_type(80, t);
    auto& b = dynamic_cast<MORAK_Master_Building_Object&>(*type);
    // costs: (0, 50, used), (1, 20, used), (3, 7, unused)
    struct Case {
        // 0 sets, 1 adds and 2 multiplies.
        int op;
        uint8_t attribute;
        float value;
        int16_t c0, c1, c2;
    } cases[] = {
        {0, 105, 250, 50, 20, 7},   // attribute 3 entries that count: the third does not
        {0, 103, 99.9f, 99, 20, 7}, // attribute 0
        {1, 104, 5, 50, 25, 7},     // attribute 1
        {2, 100, 1.5f, 75, 30, 7},  // every counting entry, rounded
        {2, 106, 3, 50, 20, 7},     // attribute 2: none
    };
    for (const Case& c : cases) {
        // All cases share one type, so the amounts are put back first; otherwise each case would
        // start from the result of the one before.
        for (int i = 0; i < 3; ++i)
            b.costs[i].cost_amount = std::array<int16_t, 3>{50, 20, 7}[i];
        if (c.op == 0) b.set_attribute(c.value, c.attribute);
        if (c.op == 1) b.add_attribute(c.value, c.attribute);
        if (c.op == 2) b.multiply_attribute(c.value, c.attribute);
        EXPECT_EQ(b.costs[0].cost_amount, c.c0) << int(c.attribute);
        EXPECT_EQ(b.costs[1].cost_amount, c.c1) << int(c.attribute);
        EXPECT_EQ(b.costs[2].cost_amount, c.c2) << int(c.attribute);
    }
    // A set value is cut, not rounded: 4.7 gives 4, as 99.9 gives 99 for a cost.
    b.set_attribute(4.7f, 17);
    EXPECT_EQ(b.fixed_frame, 4);
    b.multiply_attribute(3, 17);
    EXPECT_EQ(b.fixed_frame, 4); // no multiply for the frame
    b.multiply_attribute(2, 108);
    EXPECT_FLOAT_EQ(b.garrison_heal_rate, 4.0f);
    b.multiply_attribute(1.5f, 101);
    // Multiplying rounds: 25 times 1.5 is 37.5, which is stored as 38.
    EXPECT_EQ(b.train_time, 38);
    b.set_attribute(7, 15); // passes to the engine combat level
    EXPECT_EQ(b.default_armor, 7);
}

TEST(GameMasterTypes, CivilizationOfKindOneMakesGameTypes) {
    Tables t;
    Text_File f("Islanders None -1 -1 -1 -1 -1 -1 0 0 3\n");
    VOK_Text_In in(f.get());
    MORAK_Civilization civ(in);
    EXPECT_EQ(civ.kind, 1);
    // The slots must exist before a type is made; index 2 below lies inside the four reserved
    // here.
    civ.set_master_type_count(4);
    std::string row = std::string(engine_rows) + unit_row;
    Text_File rf(row);
    VOK_Text_In rin(rf.get());
    ASSERT_NE(civ.make_master_type_from_text(rin, 70, t.tables, 2), nullptr);
    const std::vector<uint8_t> record = bytes_of([&](VOK_Data_Out& out) { civ.save(out); });
    EXPECT_EQ(record[0], 1);
    // The leading byte is the civilization's kind, checked above. It is skipped because the
    // constructor starts with the data after it.
    Byte_Reader r(record.data() + 1, record.size() - 1);
    VOK_Memory_In min(r);
    MORAK_Civilization back(min);
    // The types follow the civilization's own fields in the same stream, so this must come after
    // the constructor and use the same input.
    back.load_master_types(min, t.tables);
    ASSERT_FALSE(min.failed()) << min.message();
    EXPECT_EQ(back.kind, 1);
    ASSERT_NE(back.get_master_type(2), nullptr);
    EXPECT_NE(dynamic_cast<MORAK_Master_Combat_Object*>(back.get_master_type(2)), nullptr);
    EXPECT_EQ(bytes_of([&](VOK_Data_Out& out) { back.save(out); }), record);
    // The engine civilization does not know code 70.
    Byte_Reader r2(record.data() + 1, record.size() - 1);
    VOK_Memory_In min2(r2);
    VOK_Civilization engine(min2);
    engine.load_master_types(min2, t.tables);
    // The failure is reported through the input, so a caller has to check it after loading the
    // types.
    EXPECT_TRUE(min2.failed());
}

TEST(GameMasterTypes, GameTypesMakeTheirTaskListClass) {
    Tables t;
    auto unit = text_type(70, t);
    auto list = dynamic_cast<VOK_Master_Action_Object&>(*unit).create_task_list();
    EXPECT_NE(dynamic_cast<MORAK_Task_List*>(list.get()), nullptr);
    // An engine type copied from the same unit: the data is the same, so the difference in the
    // list comes from the class alone.
    VOK_Master_Action_Object engine_type(dynamic_cast<VOK_Master_Action_Object&>(*unit), true);
    EXPECT_EQ(dynamic_cast<MORAK_Task_List*>(engine_type.create_task_list().get()), nullptr);
}

TEST(GameMasterTypes, CategoryTestByUnitClassGroups) {
    Tables t;
    auto type = text_type(70, t);
    VOK_Master_Static_Object::unit_class_group = morak_unit_class_group;
    // Category 0 accepts even class 99, which category 1 refuses. Class 58 belongs to category 8
    // but not to 4.
    const struct {
        int16_t cls;
        int category;
        bool expected;
    } cases[] = {{58, 8, true}, {58, 0, true}, {58, 4, false}, {18, 9, true}, {33, 4, true},
                 {50, 1, true}, {62, 6, true}, {99, 0, true},  {99, 1, false}};
    for (const auto& c : cases) {
        type->object_class = c.cls;
        EXPECT_EQ(type->is_in_category(c.category), c.expected) << c.cls << " " << c.category;
    }
    // The hook is static and would stay set for later tests. The checks above do not leave the
    // test when they fail, so this line is still reached.
    VOK_Master_Static_Object::unit_class_group = nullptr;
}
